// The TQ-60 Utility with a simulated TQ-60 inside it: the simulator runs on a
// pseudo-terminal that the port list shows as "COM256 TQ-60 Simulator", holding
// a memory of measurement sets, so every command can be tried without an
// instrument.
#include "PortScan.h"
#include "PortTable.h"
#include "SimulatedTQ60.h"
#include "TQ60UtilityApp.h"
#include "orvaLogging.h"
#include "version.h"

#include <algorithm>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (tq60::answerVersion(argc, argv, "tq60-utility-demo")) return 0;
    // The demo is run from the development tree: its output stays on the console.
    orva::setReleaseMode(false);
    orva::startLogging(tq60::TQ60MainGUI::appIdentity().title);
    constexpr int kSimPort = orva::kMaxPortNumber;  // COM256
    std::unique_ptr<tq60sim::SimulatedTQ60> sim;
    try {
        tq60sim::SimOptions options;
        options.baud = 9600;
        sim = std::make_unique<tq60sim::SimulatedTQ60>(options);
        sim->generateSets(40);
    } catch (const std::exception& e) {
        std::cerr << "tq60-utility-demo: could not start the simulated TQ-60: " << e.what() << '\n';
        return 1;
    }
    orva::registerPort(kSimPort, sim->devicePath(), "TQ-60 Simulator");
    orva::logLine("demo: simulated TQ-60 on " + sim->devicePath() + " as " + orva::portName(kSimPort) + " with " +
                  std::to_string(sim->records().size()) + " records");
    // The real port list, with the simulator's entry first so that it is the
    // one selected at start.
    tq60::CommSeams seams;
    seams.portList = [] {
        std::vector<std::string> ports = orva::portList();
        auto sim = std::find_if(ports.begin(), ports.end(), [](const std::string& entry) {
            return entry.rfind(orva::portName(kSimPort) + " ", 0) == 0;
        });
        if (sim != ports.end()) std::rotate(ports.begin(), sim, sim + 1);
        return ports;
    };
    int rc = tq60::runUtility(argc, argv, "tq60-utility-demo", seams);
    orva::unregisterPort(kSimPort);
    sim->stop();
    return rc;
}
