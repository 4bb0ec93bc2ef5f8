// The keep-alive timer of a device connection as a one-shot wxTimer: the
// window that keeps a connection open owns one and lends it to the link
// through the link's hooks.
//
//   orva::KeepAliveTimer timer([this] { if (link) link->doPing(); });
//   options.hooks.restartTimer = timer.restartHook();
//   options.hooks.stopTimer = timer.stopHook();
#pragma once

#include <functional>

#include <wx/timer.h>

namespace orva {

class KeepAliveTimer {
public:
    // `onExpiry` runs on the GUI thread when the timer expires.
    explicit KeepAliveTimer(std::function<void()> onExpiry);
    ~KeepAliveTimer();
    KeepAliveTimer(const KeepAliveTimer&) = delete;
    KeepAliveTimer& operator=(const KeepAliveTimer&) = delete;

    // Stops the timer and starts it as a one-shot of `milliseconds`.
    void restart(int milliseconds);
    void stop();
    bool isRunning() const { return timer_.IsRunning(); }

    // The hooks of a device connection (LinkHooks::restartTimer, stopTimer).
    std::function<void(int)> restartHook() {
        return [this](int ms) { restart(ms); };
    }
    std::function<void()> stopHook() {
        return [this] { stop(); };
    }

private:
    wxTimer timer_;
    std::function<void()> onExpiry_;
};

}  // namespace orva
