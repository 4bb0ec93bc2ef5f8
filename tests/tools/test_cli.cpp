// tq60-cli against the simulated TQ-60: results, exit codes, and that a failed
// or cancelled download leaves no file behind.
#include "SerialPort.h"
#include "SimulatedTQ60.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using tq60sim::SimOptions;
using tq60sim::SimulatedTQ60;

namespace {

struct CliRun {
    int code = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tq60-cli-test-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    pid_t start(std::vector<std::string> args) {
        args.insert(args.begin(), TQ60_CLI);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, TQ60_CLI, &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        return pid;
    }
    CliRun finish(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        CliRun r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(dir / "out");
        r.err = slurp(dir / "err");
        return r;
    }
    CliRun cli(std::vector<std::string> args) { return finish(start(std::move(args))); }

    // Files in the test folder besides the captured output.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) {
            std::string n = e.path().filename();
            if (n != "out" && n != "err") names.push_back(n);
        }
        return names;
    }

    static std::vector<std::string> fast(const SimulatedTQ60& sim) {
        return {"--port", sim.devicePath(), "--timeout", "1", "--probe-timeout", "0.1"};
    }
    static std::vector<std::string> with(std::vector<std::string> a, std::initializer_list<std::string> more) {
        a.insert(a.end(), more);
        return a;
    }

    fs::path dir;
};

SimOptions at9600() {
    SimOptions o;
    o.clock = 322304984;
    return o;
}

}  // namespace

TEST_F(Cli, DownloadWritesEveryRecordLine) {
    SimulatedTQ60 sim(at9600());
    sim.generateSets(6);
    const fs::path file = dir / "records.txt";
    CliRun r = cli(with(fast(sim), {"download", file.string()}));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string expected;
    for (const auto& l : sim.records()) expected += l + "\n";
    EXPECT_EQ(slurp(file), expected);
    EXPECT_EQ(leftovers(), std::vector<std::string>{"records.txt"});
    EXPECT_EQ(sim.baud(), 9600);
}

TEST_F(Cli, FailedDownloadLeavesNoFile) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(80);
    tq60sim::Faults f;
    f.silenceAfterBytes = 3000;  // the cable is pulled during the download
    sim.setFaults(f);
    const fs::path file = dir / "records.txt";
    CliRun r = cli(with(fast(sim), {"download", file.string()}));
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.err.find("lost connection"), std::string::npos) << r.err;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Cli, CancelledDownloadLeavesNoFile) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(400);
    const fs::path file = dir / "records.txt";
    // Packets of 30 records take 0.45 s at 57600: the read time-out must cover one.
    pid_t pid = start({"--port", sim.devicePath(), "--timeout", "3", "--max-baud", "57600", "download", file.string()});
    for (int i = 0; i < 500 && sim.commandCount("ack") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGINT);
    CliRun r = finish(pid);
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Cli, InfoSetTimeAndErase) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(1);
    sim.setSerialNumber("");
    CliRun info = cli(with(fast(sim), {"info"}));
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("Serial Number:        <not assigned>"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Stored Measurements:  1 measurement\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("TQ-60 Date/time:      19 Mar 2010 09:09 AM"), std::string::npos) << info.out;

    CliRun setTime = cli(with(fast(sim), {"set-time"}));
    EXPECT_EQ(setTime.code, 0) << setTime.err;
    EXPECT_GT(sim.deviceSeconds(), 322304984 + 86400);

    CliRun refused = cli(with(fast(sim), {"erase"}));  // not on a terminal, no --yes
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(sim.records().size(), 1u);
    CliRun erased = cli(with(fast(sim), {"erase", "--yes"}));
    EXPECT_EQ(erased.code, 0) << erased.err;
    EXPECT_TRUE(sim.records().empty());

    CliRun empty = cli(with(fast(sim), {"download", (dir / "none.txt").string()}));
    EXPECT_EQ(empty.code, 8);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Cli, ExitCodesOfFailures) {
    SimulatedTQ60 sim(at9600());
    {
        auto holder = orva::openSerialPort(sim.devicePath(), 9600, 1);
        CliRun busy = cli(with(fast(sim), {"info"}));
        EXPECT_EQ(busy.code, 3);
        EXPECT_NE(busy.err.find("Access is denied"), std::string::npos) << busy.err;
    }
    CliRun missing = cli({"--port", "/dev/tq60-no-such-port", "info"});
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;

    tq60sim::Faults silent;
    silent.silenceAfterBytes = 0;
    sim.setFaults(silent);
    CliRun none = cli(with(fast(sim), {"info"}));
    EXPECT_EQ(none.code, 4);
    EXPECT_NE(none.err.find("No device was found on " + sim.devicePath()), std::string::npos) << none.err;

    for (auto args : std::vector<std::vector<std::string>>{
             {"info"}, {"--port", "1", "frobnicate"}, {"--retries", "0", "info"}, {"--max-baud", "4800", "info"},
             {"--port", "1", "download"}}) {
        CliRun usage = cli(args);
        EXPECT_EQ(usage.code, 2) << usage.err;
    }
    CliRun unwritable = cli(with(fast(sim), {"download", "/nonexistent-dir/x.txt"}));
    EXPECT_EQ(unwritable.code, 7);
    EXPECT_EQ(cli({"--help"}).code, 0);
}
