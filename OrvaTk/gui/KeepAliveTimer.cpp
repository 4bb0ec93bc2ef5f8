/*
 * Wraps a one-shot wxTimer that calls the stored callback when it expires; restart replaces any
 * pending shot, and the destructor stops it.
 */
#include "KeepAliveTimer.h"

namespace orva {

KeepAliveTimer::KeepAliveTimer(std::function<void()> onExpiry) : onExpiry_(std::move(onExpiry)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (onExpiry_) onExpiry_();
    });
}

KeepAliveTimer::~KeepAliveTimer() { timer_.Stop(); }

void KeepAliveTimer::restart(int milliseconds) {
    timer_.Stop();
    // A zero or negative delay becomes 1 ms.
    timer_.StartOnce(milliseconds > 0 ? milliseconds : 1);
}

void KeepAliveTimer::stop() { timer_.Stop(); }

}  // namespace orva
