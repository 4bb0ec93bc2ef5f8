// The TQ-60 Utility with a simulated TQ-60 inside it: the simulator runs on a
// pseudo-terminal that the port list shows as "COM256 TQ-60 Simulator", holding
// a memory of measurement sets, so every command can be tried without an
// instrument. Feedback goes to the support server on loopback.
#include "PortScan.h"
#include "PortTable.h"
#include "SimulatedTQ60.h"
#include "TQ60UtilityApp.h"
#include "orvaLogging.h"
#include "version.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The maker's support server on loopback, receiving the demo's feedback.
struct DemoFeedbackServer {
    pid_t pid = -1;
    int output = -1;  // its standard output, open while it runs
    std::string base, db;

    ~DemoFeedbackServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (output >= 0) ::close(output);
    }
};

// Starts tq60-support-server with its feedback database in a new temporary
// folder and points the utility's maker settings at it, so that Help, Send
// Feedback can be tried end to end. Must run before the settings are first
// read. Without the server, feedback goes to the maker's own address.
void startFeedbackServer(DemoFeedbackServer& server) {
    std::string folder = (std::filesystem::temp_directory_path() / "tq60-demo-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::cerr << "tq60-utility-demo: no temporary folder for the feedback database\n";
        return;
    }
    server.db = folder + "/feedback.db";
    const std::string program = TQ60_SUPPORT_SERVER, log = folder + "/server.log";
    std::vector<std::string> args = {program, "--db", server.db, "--port", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = ::posix_spawn(&server.pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    server.output = out[0];
    if (rc != 0) {
        server.pid = -1;
        std::cerr << "tq60-utility-demo: could not start " << program << "\n";
        return;
    }
    // The first line it prints is the address it serves.
    char c;
    while (::read(server.output, &c, 1) == 1 && c != '\n') server.base += c;
    if (server.base.empty()) {
        std::cerr << "tq60-utility-demo: the support server did not start (see " << log << ")\n";
        return;
    }
    ::setenv("TQ60_SERVER_URL", server.base.c_str(), 1);
    std::cout << "demo: feedback goes to the support server at " << server.base << "; read it with\n"
              << "  " << program << " feedback list --db '" << server.db << "'" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    if (tq60::answerVersion(argc, argv, "tq60-utility-demo")) return 0;
    // The demo is run from the development tree: its output stays on the console.
    orva::setReleaseMode(false);
    orva::startLogging(tq60::TQ60MainGUI::appIdentity().title);
    DemoFeedbackServer feedbackServer;
    startFeedbackServer(feedbackServer);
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
