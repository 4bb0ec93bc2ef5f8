// Helpers for tests that talk to the simulator through the real serial layer.
#pragma once

#include "SerialComm.h"
#include "SimulatedTQ60.h"

#include <memory>

namespace testing_support {

struct LinkOptions {
    double timeout = 1.0;       // normal read time-out (a packet at 115200 takes 0.25 s)
    double probeTimeout = 0.1;  // baud-search probe time-out
    int retries = 3;
    int maxbaud = 115200;
    orva::GuiCallback progress;
    orva::CancelCheck cancel;
    std::function<bool()> yield;
};

inline std::unique_ptr<orva::SerialComm> connect(const tq60sim::SimulatedTQ60& sim, const LinkOptions& o = {}) {
    orva::LinkHooks hooks;
    hooks.yield = o.yield;
    hooks.probeTimeout = o.probeTimeout;
    return std::make_unique<orva::SerialComm>(orva::PortSpec{sim.devicePath()}, o.progress, o.cancel, o.maxbaud,
                                              o.retries, o.timeout, 5, hooks);
}

}  // namespace testing_support
