// The TQ-60 Utility with a simulated TQ-60 inside it: the simulator runs on a
// pseudo-terminal that the port list shows as "COM256 TQ-60 Simulator", holding
// a memory of measurement sets, so every command can be tried without an
// instrument. A support server of its own on a loopback port publishes a newer
// firmware and a newer utility, so the update messages can be seen too, and
// receives the demo's feedback into a database in a temporary folder, which
// goes when the demo ends, however it ends.
#include "MakerInfo.h"
#include "PortScan.h"
#include "PortTable.h"
#include "SimulatedTQ60.h"
#include "TQ60UtilityApp.h"
#include "Version.h"
#include "orvaLogging.h"
#include "version.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// tq60-support-server running for the demo.
struct DemoServer {
    pid_t pid = -1;
    std::string base;  // e.g. http://127.0.0.1:40123
};

// Starts `program` with `args` and returns its pid and the first line it
// prints (the server's base address); nothing when it cannot be started or
// prints no line within a few seconds. The server ends with the demo, also
// when the demo is killed.
std::optional<DemoServer> spawnServer(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (line.find('\n') == std::string::npos) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    return DemoServer{pid, line.substr(0, line.find('\n'))};
}

// tq60-support-server: the one installed beside the demo, else the one of the
// build tree the demo was built in (TQ60_SUPPORT_SERVER_PATH, relative to the
// demo's folder).
std::string supportServerProgram() {
    std::error_code ec;
    const fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec) return "tq60-support-server";
    const fs::path beside = folder / "tq60-support-server";
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    return (folder / TQ60_SUPPORT_SERVER_PATH).lexically_normal().string();
}

// The support server of the demo, serving the documents in `folder`/docs and
// keeping the feedback it receives in `folder`/feedback.db.
std::optional<DemoServer> startDemoServer(const fs::path& folder) {
    const std::string program = supportServerProgram();
    if (::access(program.c_str(), X_OK) != 0) {
        orva::logLine("demo: no support server at " + program + "; the update checks find nothing");
        return std::nullopt;
    }
    fs::create_directories(folder / "docs");
    auto server = spawnServer(
        program, {"--documents", (folder / "docs").string(), "--db", (folder / "feedback.db").string(), "--port", "0"});
    if (!server) orva::logLine("demo: the support server did not start; the update checks find nothing");
    return server;
}

void stopDemoServer(const DemoServer& server) {
    ::kill(server.pid, SIGTERM);
    ::waitpid(server.pid, nullptr, 0);
}

// Removes `folder` once the demo has ended, however it ends (a normal exit,
// SIGTERM, SIGINT, SIGHUP, even SIGKILL): a process of its own waits for the
// end of a pipe that only the demo holds, lets the support server `server`
// (which the demo's end stops) finish, and removes the folder.
void removeWhenDemoEnds(const fs::path& folder, pid_t server) {
    int alive[2];
    if (::pipe2(alive, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(alive[0]);  // the write end stays open until the demo ends
        if (pid < 0) ::close(alive[1]);
        return;
    }
    ::close(alive[1]);
    // A Ctrl-C or a hang-up of the terminal reaches the whole group: it is
    // the demo's to end, and this process's cue to clean up.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    ::prctl(PR_SET_NAME, "tq60-demo-clean", 0, 0, 0);
    char byte;
    while (::read(alive[0], &byte, 1) < 0 && errno == EINTR) {}
    if (server > 0) {
        ::kill(server, SIGTERM);
        for (int i = 0; i < 60 && ::kill(server, 0) == 0; ++i) ::usleep(50000);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    ::_exit(0);
}

// Announces firmware newer than the simulator's and the utility's next version.
void publishNewerVersions(const fs::path& folder, const std::string& base) {
    std::vector<int> next = tq60::utilityVersion();
    ++next.back();
    std::ofstream(folder / "docs" / "TQ60Firmware.txt") << "1.60 " << base << "/download\n";
    std::ofstream(folder / "docs" / "TQ60Utility.txt") << orva::versionString(next) << " " << base << "/download\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (tq60::answerVersion(argc, argv, "tq60-utility-demo")) return 0;
    // The demo is run from the development tree: its output stays on the console.
    orva::setReleaseMode(false);
    orva::startLogging(tq60::TQ60MainGUI::appIdentity().title);

    // The server address is read once, at the first use of the maker's
    // settings: the demo's server has to be known before.
    std::error_code ec;
    const fs::path serverFolder = fs::temp_directory_path() / ("tq60-demo-server-" + std::to_string(::getpid()));
    std::optional<DemoServer> server = startDemoServer(serverFolder);
    // Before any thread starts: the cleaning process is a plain fork.
    removeWhenDemoEnds(serverFolder, server ? server->pid : -1);
    if (server) {
        publishNewerVersions(serverFolder, server->base);
        ::setenv("TQ60_SERVER_URL", server->base.c_str(), 1);
        orva::logLine("demo: support server at " + orva::maker().serverUrl +
                      " publishes firmware 1.60 and a newer utility");
        std::cout << "demo: feedback goes to the support server at " << server->base << "; read it with\n"
                  << "  " << supportServerProgram() << " feedback list --db '"
                  << (serverFolder / "feedback.db").string() << "'" << std::endl;
    }

    constexpr int kSimPort = orva::kMaxPortNumber;  // COM256
    std::unique_ptr<tq60sim::SimulatedTQ60> sim;
    try {
        tq60sim::SimOptions options;
        options.baud = 9600;
        sim = std::make_unique<tq60sim::SimulatedTQ60>(options);
        sim->generateSets(40);
    } catch (const std::exception& e) {
        std::cerr << "tq60-utility-demo: could not start the simulated TQ-60: " << e.what() << '\n';
        if (server) stopDemoServer(*server);
        fs::remove_all(serverFolder, ec);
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
    if (server) stopDemoServer(*server);
    fs::remove_all(serverFolder, ec);
    return rc;
}
