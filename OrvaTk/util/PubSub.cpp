/*
 * Keeps, per topic, weak references to listener entries whose only strong owner is the
 * Subscription token that subscribe returns, so dropping the token ends the listening. publish
 * locks each reference, prunes the expired ones and then calls the survivors in subscription
 * order.
 */
#include "PubSub.h"

#include <map>
#include <vector>

namespace orva {
namespace {

struct Entry {
    Listener listener;
};

std::map<std::string, std::vector<std::weak_ptr<Entry>>>& topics() {
    static std::map<std::string, std::vector<std::weak_ptr<Entry>>> t;
    return t;
}

}  // namespace

Subscription subscribe(const std::string& topic, Listener listener) {
    auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
    topics()[topic].push_back(entry);
    return Subscription(entry);
}

void publish(const std::string& topic, const Message& message) {
    auto it = topics().find(topic);
    if (it == topics().end()) return;
    // Take strong references first: a listener may subscribe or unsubscribe.
    std::vector<std::shared_ptr<Entry>> live;
    auto& list = it->second;
    for (auto w = list.begin(); w != list.end();) {
        if (auto e = w->lock()) {
            live.push_back(std::move(e));
            ++w;
        } else {
            // Expired entries are removed only here, when their topic is published.
            w = list.erase(w);
        }
    }
    for (auto& e : live) e->listener(message);
}

}  // namespace orva
