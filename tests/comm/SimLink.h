// Helpers for tests that talk to the simulator through the real serial layer.
#pragma once

#include "SerialComm.h"
#include "SimulatedTQ60.h"

#include <memory>

namespace testing_support {

// A link to the simulator with time-outs short enough for tests (a packet at
// 115200 takes 0.25 s); the hooks of `o` stay as given.
inline orva::LinkOptions simOptions(const tq60sim::SimulatedTQ60& sim, orva::LinkHooks hooks = {}) {
    orva::LinkOptions o;
    o.port = sim.devicePath();
    o.timeout = 1.0;
    o.probeTimeout = 0.1;
    o.hooks = std::move(hooks);
    return o;
}

inline std::unique_ptr<orva::SerialComm> connect(const orva::LinkOptions& o) {
    return std::make_unique<orva::SerialComm>(o);
}

inline std::unique_ptr<orva::SerialComm> connect(const tq60sim::SimulatedTQ60& sim) { return connect(simOptions(sim)); }

}  // namespace testing_support
