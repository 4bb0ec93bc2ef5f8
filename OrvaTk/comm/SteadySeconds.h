// The device connection's clock for its waits and time limits.
#pragma once

#include <chrono>

namespace orva {

// Seconds on the steady clock (unaffected by changes to the computer's clock).
inline double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace orva
