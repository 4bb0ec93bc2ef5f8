// Work off the GUI thread: network requests must not freeze the window.
//
// The window library stays out of this file; the GUI layer passes in how it
// serves its event loop (`yield`) or how it gets a result back onto its own
// thread (`deliver`, e.g. a CallAfter).
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace orva {

// Runs `work` on a worker thread while the calling thread calls `yield` every
// `interval` (serving its events) until the work is done; returns the work's
// result, or rethrows what it threw. Whatever `yield` runs may re-enter the
// caller, so the caller guards itself as it does for any nested event loop.
template <class Work>
auto runBlockingWithYield(Work work, const std::function<void()>& yield,
                          std::chrono::milliseconds interval = std::chrono::milliseconds(30))
    -> std::invoke_result_t<Work> {
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(interval) != std::future_status::ready) {
        if (yield) yield();
    }
    return result.get();
}

// Runs `work` on a worker thread and passes its result to `deliver`, which is
// called on that worker thread: the GUI layer hands in a `deliver` that posts
// the result to its event loop. The returned future waits for the worker when
// it is destroyed; keep it as long as the objects that `work` uses. `work`
// must not throw: nothing would deliver its failure.
template <class Work, class Deliver>
[[nodiscard]] std::future<void> runAsync(Work work, Deliver deliver) {
    return std::async(std::launch::async,
                      [work = std::move(work), deliver = std::move(deliver)]() mutable { deliver(work()); });
}

}  // namespace orva
