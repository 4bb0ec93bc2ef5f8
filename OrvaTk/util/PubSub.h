// In-process publish/subscribe bus ("BringToFront", "DoQuit", ...).
//
// Subscriptions are tokens: a subscription ends when its token is destroyed,
// so an object that subscribes a member stops hearing the topic with its death.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orva {

using Message = std::string;
using Listener = std::function<void(const Message&)>;

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<void> handle) : handle_(std::move(handle)) {}
    void reset() { handle_.reset(); }
    explicit operator bool() const { return static_cast<bool>(handle_); }

private:
    std::shared_ptr<void> handle_;
};

// Subscribes a listener to a topic; keep the returned token for as long as it should listen.
[[nodiscard]] Subscription subscribe(const std::string& topic, Listener listener);

// Calls every live listener of the topic, in subscription order.
void publish(const std::string& topic, const Message& message = {});

}  // namespace orva
