// tq60-cli against the simulated TQ-60: results, exit codes, and that a failed
// or cancelled download leaves no file behind.
#include "SerialPort.h"
#include "SimulatedTQ60.h"
#include "TestPaths.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tq60sim::SimOptions;
using tq60sim::SimulatedTQ60;

namespace {

// Downloads keep a copy of their records in the data folder: a scratch one.
auto* const kScratchHome = ::testing::AddGlobalTestEnvironment(new testsupport::ScratchHome);

using testsupport::ChildProcess;
using testsupport::ProcessRun;
using testsupport::slurp;

// Each test runs tq60-cli as a child process in its own temporary folder (dir_). HOME is set to a
// sibling folder and XDG_DATA_HOME to a folder inside it, so the preferences the program reads
// start empty. The variables stay set while env_ lives and are put back in TearDown before that
// folder is removed.
class Cli : public testsupport::TempDirTest {
protected:
    // tq60-cli reads the preferences of the user it runs for: a scratch home.
    void SetUp() override {
        TempDirTest::SetUp();
        // A sibling of dir_, not a child, so leftovers() never lists it.
        home_ = dir_.string() + "_home";
        fs::create_directories(home_);
        env_ = std::make_unique<testsupport::ScopedEnv>(std::vector<testsupport::ScopedEnv::Var>{
            {"HOME", home_.string()}, {"XDG_DATA_HOME", (home_ / "data").string()}});
    }
    void TearDown() override {
        // Restores the earlier variables first, then removes the scratch home, then lets the base
        // class clean dir_.
        env_.reset();
        fs::remove_all(home_);
        TempDirTest::TearDown();
    }

    // start returns the running child, so a test can signal it or read its standard error before
    // it ends. cli runs the command to its end and returns code, output and error.
    std::unique_ptr<ChildProcess> start(std::vector<std::string> args) {
        return std::make_unique<ChildProcess>(testpaths::kCli, std::move(args), dir_);
    }
    ProcessRun cli(std::vector<std::string> args) { return start(std::move(args))->wait(); }

    // Files in the test folder besides the captured output.
    std::vector<std::string> leftovers() {
        // The child's captured output files sit in dir_ too and are skipped. What remains is what
        // the program created or the test put there. Directory order is unspecified, so only empty
        // and one-name results are compared exactly.
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir_)) {
            if (!ChildProcess::isCaptureFile(e.path())) names.push_back(e.path().filename());
        }
        return names;
    }

    static std::vector<std::string> fast(const SimulatedTQ60& sim) {
        // The simulator's port, a 1 s read time-out and a 0.1 s probe, so tests that expect a
        // failure end within seconds. with() appends the command after these options.
        return {"--port", sim.devicePath(), "--timeout", "1", "--probe-timeout", "0.1"};
    }
    static std::vector<std::string> with(std::vector<std::string> a, std::initializer_list<std::string> more) {
        // Takes a by value, so the caller's list is left as it was.
        a.insert(a.end(), more);
        return a;
    }

    // The scratch home of this test. env_ holds the HOME and XDG_DATA_HOME settings for its
    // lifetime.
    fs::path home_;
    std::unique_ptr<testsupport::ScopedEnv> env_;
    // Waits until `done` holds; false after `seconds`.
    static bool waitFor(const std::function<bool()>& done, double seconds = 20) {
        // Polls done every 5 ms and returns false only when a check fails after the deadline, so
        // done is always checked at least once.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Lines of a file.
    static std::vector<std::string> linesOf(const fs::path& p) {
        // getline drops each '\n', and a final newline adds no empty line, so the result compares
        // directly with sim.records().
        std::vector<std::string> lines;
        std::istringstream in(slurp(p));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// A terminal (pseudo-terminal) for tq60-cli's standard input; what is typed
// before the program starts is kept for it.
class Terminal {
public:
    // Opens a pseudo-terminal pair. The master end is where the test types; the slave end, named
    // by ptsname, becomes the child's standard input. ptsname returns a shared buffer, so its text
    // is copied into path_ at once.
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(::grantpt(master_), 0);
        EXPECT_EQ(::unlockpt(master_), 0);
        path_ = ::ptsname(master_);
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);  // held open so the typing is kept
        EXPECT_GE(slave_, 0);
    }
    ~Terminal() {
        ::close(slave_);
        ::close(master_);
    }
    // Bytes written to the master become input on the slave side and wait there for the child to
    // read them, as long as slave_ stays open.
    void type(const std::string& text) {
        EXPECT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    const std::string& path() const { return path_; }

private:
    // Both descriptors stay open for the object's lifetime and are closed by the destructor.
    int master_ = -1, slave_ = -1;
    std::string path_;
};

// Types first and starts the child second. terminal is destroyed only after wait() returns, so the
// typed input stays readable for the whole run. The fourth ChildProcess argument is the path
// opened as standard input.
ProcessRun runOnTerminal(std::vector<std::string> args, const std::string& typed, const fs::path& dir) {
    Terminal terminal;
    terminal.type(typed);
    return ChildProcess(testpaths::kCli, std::move(args), dir, terminal.path()).wait();
}

SimOptions at9600() {
    SimOptions o;
    // Device seconds counted from 1 Jan 2000: 322304984 is 3730 days and 32984 s, that is 19 Mar
    // 2010 09:09:44, the time the info test expects.
    o.clock = 322304984;
    return o;
}

}  // namespace

// A .raw target gets the record lines exactly as the instrument sent them, each ending in '\n',
// and nothing else appears in dir_. Afterwards the simulator is back at 9600 baud.
TEST_F(Cli, DownloadWritesEveryRecordLine) {
    SimulatedTQ60 sim(at9600());
    sim.generateSets(6);
    const fs::path file = dir_ / "records.raw";  // .xls, .txt and .csv get converted files
    ProcessRun r = cli(with(fast(sim), {"download", file.string()}));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string expected;
    for (const auto& l : sim.records()) expected += l + "\n";
    EXPECT_EQ(slurp(file), expected);
    EXPECT_EQ(leftovers(), std::vector<std::string>{"records.raw"});
    EXPECT_EQ(sim.baud(), 9600);
}

// The simulator goes silent after 3000 bytes. The command exits 5 with "lost the connection", and
// no partial file remains in dir_.
TEST_F(Cli, FailedDownloadLeavesNoFile) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(80);
    tq60sim::Faults f;
    f.silenceAfterBytes = 3000;  // the cable is pulled during the download
    sim.setFaults(f);
    const fs::path file = dir_ / "records.txt";
    ProcessRun r = cli(with(fast(sim), {"download", file.string()}));
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.err.find("lost the connection"), std::string::npos) << r.err;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Cli, CancelledDownloadLeavesNoFile) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(400);
    const fs::path file = dir_ / "records.txt";
    // Packets of 30 records take 0.45 s at 57600: the read time-out must cover one.
    auto child =
        start({"--port", sim.devicePath(), "--timeout", "3", "--max-baud", "57600", "download", file.string()});
    // Waits up to 5 s (500 × 10 ms) for the first "ack", which marks a transfer in progress, then
    // interrupts. Exit 6 means cancelled.
    for (int i = 0; i < 500 && sim.commandCount("ack") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    child->signal(SIGINT);
    ProcessRun r = child->wait();
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Cli, InfoSetTimeAndErase) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(1);
    // An empty serial number is shown as "<not assigned>", and one record is counted in the
    // singular.
    sim.setSerialNumber("");
    ProcessRun info = cli(with(fast(sim), {"info"}));
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("Serial Number:        <not assigned>"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Stored Records:       1 record\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("TQ-60 Date/time:      19 Mar 2010 09:09 AM"), std::string::npos) << info.out;

    ProcessRun setTime = cli(with(fast(sim), {"set-time"}));
    EXPECT_EQ(setTime.code, 0) << setTime.err;
    // set-time writes the computer's time, which is more than a day past the simulator's 2010
    // start.
    EXPECT_GT(sim.deviceSeconds(), 322304984 + 86400);

    ProcessRun refused = cli(with(fast(sim), {"erase"}));  // not on a terminal, no --yes
    // Exit 2, the same code as a bad command line, and the record stays.
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(sim.records().size(), 1u);
    ProcessRun erased = cli(with(fast(sim), {"erase", "--yes"}));
    EXPECT_EQ(erased.code, 0) << erased.err;
    EXPECT_TRUE(sim.records().empty());

    // After the erase the instrument holds nothing: exit 8, and no file is created.
    ProcessRun empty = cli(with(fast(sim), {"download", (dir_ / "none.txt").string()}));
    EXPECT_EQ(empty.code, 8);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Cli, DownloadsThatAreNotWholeSaySo) {
    // A packet still bad after every retry: the file holds what arrived, and the
    // exit code and message tell that it is not a verified copy.
    SimulatedTQ60 sim(at9600());
    // Packet 1 fails its checksum on every attempt. The command keeps the file with what arrived,
    // but exits 9 and names the checksum so the file is not taken for a verified copy. All 70
    // records stay on the instrument.
    sim.generateRecords(70);
    tq60sim::Faults damaged;
    damaged.badChecksumPacket = 1;
    damaged.badChecksumAlways = true;
    sim.setFaults(damaged);
    ProcessRun r = cli(with(fast(sim), {"download", (dir_ / "records.csv").string()}));
    EXPECT_EQ(r.code, 9) << r.err;
    EXPECT_NE(r.err.find("checksum"), std::string::npos) << r.err;
    EXPECT_EQ(leftovers(), std::vector<std::string>{"records.csv"});
    EXPECT_EQ(sim.records().size(), 70u);

    // No line converts: as the window says, no valid records.
    sim.setFaults({});
    // A single line that yields no converted record: exit 8, with the same words the window shows.
    sim.setRecords({"1,ABV,323952597,4.30"});
    ProcessRun none = cli(with(fast(sim), {"download", (dir_ / "none.csv").string()}));
    EXPECT_EQ(none.code, 8) << none.err;
    EXPECT_NE(none.err.find("No valid records were found on the TQ-60."), std::string::npos) << none.err;
}

TEST_F(Cli, ExitCodesOfFailures) {
    SimulatedTQ60 sim(at9600());
    {
        // Holding the port open in this scope makes it busy for the run inside; it is released at
        // the closing brace.
        auto holder = orva::openSerialPort(sim.devicePath(), 9600, 1);
        ProcessRun busy = cli(with(fast(sim), {"info"}));
        EXPECT_EQ(busy.code, 3);
        EXPECT_EQ(busy.err, "tq60-cli: " + sim.devicePath() +
                                " is in use by another program.\nClose the program that holds it (another TQ-60 "
                                "Utility or a terminal program, say), or pick another port, and try again.\n");
    }
    // Ports that are not there, or are no serial port: said so, with where to look.
    const std::string plugIn =
        "Plug the TQ-60's cable or USB adapter in; \"tq60-cli ports\" lists the ports there "
        "are (an adapter plugged in again may have a new number).\n";
    // A regular file, the test folder itself and /dev/null exist but are not serial ports. Names
    // that do not exist at all get the "There is no port" text instead. Both kinds exit 3 and end
    // with the same plug-in advice.
    const fs::path plainFile = dir_ / "not-a-port";
    testsupport::writeFile(plainFile, "x");
    const struct {
        std::string port, text;
    } notThere[] = {
        {"/dev/tq60-no-such-port", "There is no port /dev/tq60-no-such-port on this computer.\n"},
        {"COM200", "There is no port COM200 on this computer.\n"},
        {"/dev/null", "/dev/null is not a serial port.\n"},
        {plainFile.string(), plainFile.string() + " is not a serial port.\n"},
        {dir_.string(), dir_.string() + " is not a serial port.\n"},
    };
    for (const auto& c : notThere) {
        ProcessRun r = cli({"--port", c.port, "--timeout", "1", "info"});
        EXPECT_EQ(r.code, 3) << c.port;
        EXPECT_EQ(r.err, "tq60-cli: " + c.text + plugIn) << c.port;
    }

    tq60sim::Faults silent;
    // Silent from the first byte, the instrument never answered. That is exit 4 with the advice to
    // check power and port, unlike exit 5 when it stops answering later.
    silent.silenceAfterBytes = 0;
    sim.setFaults(silent);
    ProcessRun none = cli(with(fast(sim), {"info"}));
    EXPECT_EQ(none.code, 4);
    EXPECT_EQ(none.err, "tq60-cli: Could not communicate with device on " + sim.devicePath() +
                            ".\nMake sure the TQ-60 is plugged in and switched on, or try another port (\"tq60-cli "
                            "ports\" lists them).\n");

    // Bad command lines, an argument a command does not take among them.
    for (auto args : std::vector<std::vector<std::string>>{{"info"},
                                                           {"--port", "1", "frobnicate"},
                                                           {"--retries", "0", "info"},
                                                           {"--max-baud", "4800", "info"},
                                                           {"--port", "1", "download"},
                                                           {"ports", "extra"},
                                                           {"--port", "1", "info", "extra"},
                                                           {"--port", "1", "set-time", "extra"},
                                                           {"--port", "1", "firmware", "extra"},
                                                           {"prefs", "extra"}}) {
        // Each command line lacks --port, names an unknown command, gives an out-of-range
        // --retries or --max-baud, leaves download without a file, or adds an argument the command
        // does not take. All exit 2 and point to --help.
        ProcessRun usage = cli(args);
        EXPECT_EQ(usage.code, 2) << usage.err;
        EXPECT_NE(usage.err.find("Try 'tq60-cli --help'."), std::string::npos) << usage.err;
    }
    // A folder that does not exist gives exit 7, the code for a file that cannot be written.
    ProcessRun unwritable = cli(with(fast(sim), {"download", "/nonexistent-dir/x.txt"}));
    EXPECT_EQ(unwritable.code, 7);
    EXPECT_EQ(cli({"--help"}).code, 0);
}

// Each case makes the instrument stop answering usefully on one query, either in silence or with
// bytes that never make a reply. The command must first say it is waiting, then give up as a lost
// connection (exit 5) after one 2 s time-out. At one byte a second the line is never idle for 2 s,
// so the time-out has to bound the whole reply, not the gap between bytes.
TEST_F(Cli, AnInstrumentThatStopsTalkingIsALostConnectionAfterOneTimeOutAndIsWaitedForAloud) {
    // Before: firmware "Unknown" refused (exit 10) after numRetries exchanges
    // of numRetries time-outs each, or exit 5 after numRetries time-outs,
    // with nothing said meanwhile.
    const struct {
        const char* what;
        std::string silenceOn, babbleOn;
        double babbleRate;
    } cases[] = {
        {"silent on get -ver", "get -ver", "", 0},
        {"a byte a second on get -ver", "", "get -ver", 1},
        {"endless bytes on get -sn", "", "get -sn", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedTQ60 sim(at9600());
        tq60sim::Faults f;
        f.silenceOn = c.silenceOn;
        f.babbleOn = c.babbleOn;
        f.babbleBytesPerSecond = c.babbleRate;
        sim.setFaults(f);
        const auto start = std::chrono::steady_clock::now();
        ProcessRun r = cli({"--port", sim.devicePath(), "--timeout", "2", "--probe-timeout", "0.1", "info"});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Printed so the measured time shows in the test log.
        std::printf("%s: exit %d after %.2f s\n", c.what, r.code, seconds);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.err, "tq60-cli: Waiting for the TQ-60 on " + sim.devicePath() +
                             "...\ntq60-cli: There was an error communicating with attached device.\n");
        EXPECT_LT(seconds, 2 + 2.0);  // one time-out, the probe, and the program's start
    }
    // --quiet says nothing while waiting.
    SimulatedTQ60 sim(at9600());
    // The same kind of silent instrument with --quiet: only the final error line is written.
    tq60sim::Faults f;
    f.silenceOn = "get -sn";
    sim.setFaults(f);
    ProcessRun quiet = cli({"--port", sim.devicePath(), "--timeout", "2", "--probe-timeout", "0.1", "--quiet", "info"});
    EXPECT_EQ(quiet.code, 5);
    EXPECT_EQ(quiet.err, "tq60-cli: There was an error communicating with attached device.\n");
}

TEST_F(Cli, PortsPrintsEachPortsNumberNameAndDevice) {
    // Whatever ports this computer has: each line gives the number --port
    // takes, which is the COM number less one.
    ProcessRun r = cli({"ports"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    int listed = 0;
    // listed counts every line, "(no serial ports found)" included, so the check passes on a
    // machine without ports and fails only on empty output. For a port line, "0 COM1" passes and
    // "0 COM2" does not.
    for (std::string line; std::getline(lines, line); ++listed) {
        if (line == "(no serial ports found)") continue;
        std::istringstream words(line);
        int number = -1;
        std::string name;
        words >> number >> name;
        EXPECT_EQ(name, "COM" + std::to_string(number + 1)) << line;
    }
    EXPECT_GT(listed, 0);
}

TEST_F(Cli, EraseOnATerminalAsksFirst) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(12);
    // With 12 records on the instrument, the question names 12. It goes to standard error, with a
    // blank line inside it.
    const std::string question =
        "Are you sure you want to erase the data on the device?\n\nThe TQ-60 holds 12 "
        "records; all of them will be lost. [y/N] ";
    // "n" declines: exit 6, "Nothing was erased.", and no "erase -y" reached the instrument.
    ProcessRun no = runOnTerminal(with(fast(sim), {"erase"}), "n\n", dir_);
    EXPECT_EQ(no.code, 6) << no.err;
    EXPECT_NE(no.err.find(question), std::string::npos) << no.err;
    EXPECT_NE(no.err.find("Nothing was erased."), std::string::npos) << no.err;
    EXPECT_EQ(sim.records().size(), 12u);
    EXPECT_EQ(sim.commandCount("erase -y"), 0);

    ProcessRun yes = runOnTerminal(with(fast(sim), {"erase"}), "y\n", dir_);
    EXPECT_EQ(yes.code, 0) << yes.err;
    EXPECT_NE(yes.err.find(question), std::string::npos) << yes.err;
    EXPECT_NE(yes.err.find("Done erasing the data stored in the TQ-60."), std::string::npos) << yes.err;
    EXPECT_TRUE(sim.records().empty());

    // Ctrl-C at the question ends it at once, erasing nothing.
    {
        // Nothing is typed, so the prompt waits. The loop waits up to 5 s for "[y/N]" to show in
        // the error output, then sends SIGINT.
        Terminal terminal;
        ChildProcess asking(testpaths::kCli, with(fast(sim), {"erase"}), dir_, terminal.path());
        for (int i = 0; i < 500 && asking.errSoFar().find("[y/N]") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        asking.signal(SIGINT);
        ProcessRun interrupted = asking.wait();
        EXPECT_EQ(interrupted.code, 6) << interrupted.err;
        EXPECT_NE(interrupted.err.find("Nothing was erased."), std::string::npos) << interrupted.err;
        EXPECT_TRUE(sim.records().empty());
    }

    // --yes does not ask, on a terminal either.
    sim.generateRecords(3);
    // With --yes and nothing typed, the prompt never shows and the erase happens.
    ProcessRun script = runOnTerminal(with(fast(sim), {"erase", "--yes"}), "", dir_);
    EXPECT_EQ(script.code, 0) << script.err;
    EXPECT_EQ(script.err.find("[y/N]"), std::string::npos) << script.err;
    EXPECT_TRUE(sim.records().empty());
}

// The instrument answers the erase with an error: exit 1, no success message, and all 5 records
// remain.
TEST_F(Cli, EraseAnsweredErrorFails) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(5);
    tq60sim::Faults refuses;
    refuses.errorOnErase = true;
    sim.setFaults(refuses);
    ProcessRun r = cli(with(fast(sim), {"erase", "--yes"}));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("did not confirm the erase"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Done erasing"), std::string::npos) << r.err;
    EXPECT_EQ(sim.records().size(), 5u);
}

TEST_F(Cli, CtrlCEndsASilentWaitAtOnceLeavingNoFile) {
    // The instrument hangs in the middle of the status query; with the default
    // 14 s time-out and three attempts the wait would last 42 s.
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(40);
    tq60sim::Faults hangs;
    hangs.silenceOn = "dump -enum -all";
    sim.setFaults(hangs);
    const fs::path file = dir_ / "records.csv";
    // No --timeout, so the default applies; only the probe is shortened.
    auto child = start({"--port", sim.devicePath(), "--probe-timeout", "0.1", "download", file.string()});
    for (int i = 0; i < 500 && sim.commandCount("dump -enum -all") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Exactly one query heard, so the interrupt falls in the first attempt, not a retry.
    ASSERT_EQ(sim.commandCount("dump -enum -all"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the wait
    const auto interrupted = std::chrono::steady_clock::now();
    // Timing starts at the signal, so how long the wait had already run does not count.
    child->signal(SIGINT);
    ProcessRun r = child->wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
    std::printf("tq60-cli ended %.3f s after Ctrl-C\n", seconds);
    EXPECT_LT(seconds, 2.0);  // within 0.5 s on an idle machine
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_NE(r.err.find("Download cancelled; nothing was written."), std::string::npos) << r.err;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Cli, WorksWithoutADisplay) {
    SimulatedTQ60 sim(at9600());
    sim.generateSets(2);
    // Unset in the child so no display is reachable. Standard input is /dev/null, so it is no
    // terminal either.
    const std::vector<std::string> noDisplay{"DISPLAY", "WAYLAND_DISPLAY"};
    ProcessRun info = ChildProcess(testpaths::kCli, with(fast(sim), {"info"}), dir_, "/dev/null", noDisplay).wait();
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("Firmware Version:     TQ60 1.53.4"), std::string::npos) << info.out;
    // An .xls target also converts without a display.
    const fs::path file = dir_ / "records.xls";
    ProcessRun download =
        ChildProcess(testpaths::kCli, with(fast(sim), {"download", file.string()}), dir_, "/dev/null", noDisplay)
            .wait();
    EXPECT_EQ(download.code, 0) << download.err;
    EXPECT_TRUE(fs::exists(file));
}

TEST(CliProgram, LinksNoGuiLibrary) {
    // Lists the shared libraries the program loads, with ldd's errors folded into the same text. A
    // nonzero status from ldd fails the test and prints what it said.
    std::FILE* p = ::popen(("ldd " + std::string(testpaths::kCli) + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string listing;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) listing.append(buf, n);
    ASSERT_EQ(::pclose(p), 0) << listing;
    std::vector<std::string> gui;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // A line is added once for each GUI name it contains.
        for (const char* name : {"libwx_", "libgtk", "libgdk", "libX11"}) {
            if (line.find(name) != std::string::npos) gui.push_back(line);
        }
    }
#ifdef TQ60_TABLE_LINKS_WX
    // In builds with this macro, a link to wxWidgets makes the test skip rather than fail, showing
    // the first such line.
    if (!gui.empty()) GTEST_SKIP() << "the table library still links wxWidgets, and tq60-cli with it:\n" << gui.front();
#endif
    EXPECT_TRUE(gui.empty()) << testing::PrintToString(gui);
}

TEST_F(Cli, EveryProgramAnswersVersion) {
    // Each program must print exactly its name, a space, "1.4" and a newline, and exit 0.
    const std::pair<const char*, const char*> programs[] = {{testpaths::kCli, "tq60-cli"},
                                                            {testpaths::kSim, "tq60-sim"},
                                                            {testpaths::kUtility, "tq60-utility"},
                                                            {testpaths::kUtilityDemo, "tq60-utility-demo"}};
    for (const auto& [program, name] : programs) {
        // Without a display: the window programs answer before starting their toolkit.
        ProcessRun r = ChildProcess(program, {"--version"}, dir_, "/dev/null", {"DISPLAY", "WAYLAND_DISPLAY"}).wait();
        EXPECT_EQ(r.code, 0) << name << r.err;
        EXPECT_EQ(r.out, std::string(name) + " 1.4\n");
    }
}

TEST_F(Cli, StopSignalsEndADownloadCleanlyAndReleaseThePort) {
    // SIGTERM, or Ctrl-C pressed twice, in the middle of a download at 115200:
    // the command ends through its clean-up and the next run opens the port.
    struct Case {
        const char* what;
        std::vector<int> signals;
    };
    // Two SIGINTs stand in for Ctrl-C pressed twice. Either way the command must take its clean-up
    // path: exit 6, the cancelled message, and nothing in dir_.
    for (const Case& c : {Case{"SIGTERM", {SIGTERM}}, Case{"Ctrl-C twice", {SIGINT, SIGINT}}}) {
        SCOPED_TRACE(c.what);
        SimulatedTQ60 sim(at9600());
        sim.generateRecords(300);
        auto child = start(with(fast(sim), {"--timeout", "3", "download", (dir_ / "records.csv").string()}));
        // The signal is sent only once an "ack" shows the transfer has begun; otherwise the test
        // stops and shows what the command wrote.
        ASSERT_TRUE(waitFor([&] { return sim.commandCount("ack") > 0; })) << "no download began; the command wrote:\n"
                                                                          << child->errSoFar();
        for (int sig : c.signals) child->signal(sig);
        ProcessRun r = child->wait();
        EXPECT_EQ(r.code, 6) << r.err;
        EXPECT_NE(r.err.find("Download cancelled; nothing was written."), std::string::npos) << r.err;
        EXPECT_TRUE(leftovers().empty());
        // A normal info on the same simulator afterwards shows the port was let go.
        ProcessRun next = cli(with(fast(sim), {"info"}));
        EXPECT_EQ(next.code, 0) << next.err;
    }
}

TEST_F(Cli, ARunAfterACancelledOrKilledDownloadDownloadsNormally) {
    // The first run ends in the middle of a packet at 115200, whose rest is
    // still coming when the next run starts to look for the instrument.
    for (int sig : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(sig == SIGINT ? "cancelled" : "killed");
        SimulatedTQ60 sim(at9600());
        sim.generateRecords(150);
        // No --probe-timeout here, so the default probe applies to both runs.
        const std::vector<std::string> port{"--port", sim.devicePath(), "--timeout", "3"};
        auto first = start(with(port, {"download", (dir_ / "first.raw").string()}));
        ASSERT_TRUE(waitFor([&] { return sim.commandCount("ack") > 0; })) << "no download began; the command wrote:\n"
                                                                          << first->errSoFar();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));  // inside the next packet
        first->signal(sig);
        // The first run's exit code differs by signal and is not checked, only that it left no
        // file.
        first->wait();
        EXPECT_TRUE(leftovers().empty());

        const auto started = std::chrono::steady_clock::now();
        // The second run starts while the rest of the interrupted packet may still be arriving. It
        // must still deliver every record in order.
        ProcessRun r = cli(with(port, {"download", (dir_ / "records.raw").string()}));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("download after a %s one: %.1f s\n", sig == SIGINT ? "cancelled" : "killed", seconds);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(linesOf(dir_ / "records.raw"), sim.records());
        EXPECT_LT(seconds, 60.0);  // a few seconds; minutes when it stalls
        // Removed so the next pass, which gives no --force, does not find the file already there.
        fs::remove(dir_ / "records.raw");
    }
}

TEST_F(Cli, LowBatteryIsToldAndTheDownloadFinishesWhereTheInstrumentAnswers) {
    struct Case {
        const char* what;
        bool changesRate, silent;
        int code;
        std::string text;
    };
    // Each case sets whether the rate changes after the low-battery answer and whether the
    // instrument falls silent after it, then gives the exit code and words the message must
    // contain.
    const Case cases[] = {
        {"rate kept", false, false, 0, "battery is low. The download finished at 9600 baud"},
        {"rate changed", true, false, 0, "battery is low. The download finished at 115200 baud"},
        {"silent after the answer", false, true, 5, "battery is low and then stopped answering"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedTQ60 sim(at9600());
        sim.generateRecords(40);
        tq60sim::Faults f;
        f.lowBattery = true;
        f.lowBatteryChangesRate = c.changesRate;
        f.lowBatteryThenSilent = c.silent;
        sim.setFaults(f);
        const fs::path file = dir_ / "records.raw";
        // A packet at 9600 takes 2.5 s: the read time-out covers it.
        ProcessRun r = cli(with(fast(sim), {"--timeout", "5", "download", file.string()}));
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        // Even in the silent case the message is about the battery, not a lost connection.
        EXPECT_EQ(r.err.find("lost the connection"), std::string::npos) << r.err;
        if (c.code == 0) {
            EXPECT_EQ(linesOf(file), sim.records());
        }
        // Removed for the next pass, which has no --force.
        fs::remove(file);
    }
}

TEST_F(Cli, AnAckAnsweredErrorIsSentAgainUntilAPacketComes) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(100);
    tq60sim::Faults errors;
    errors.errorOnAck = 12;  // four times the attempts of an exchange
    sim.setFaults(errors);
    const fs::path file = dir_ / "records.raw";
    ProcessRun r = cli(with(fast(sim), {"download", file.string()}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(linesOf(file), sim.records());
    // Four acks for the packets, since 100 records come in packets of up to 30, plus one for each
    // of the 12 error answers. 12 exceeds the attempts of an exchange, so these answers must not
    // count against the retry limit.
    EXPECT_EQ(sim.commandCount("ack"), 4 + 12);
}

TEST_F(Cli, RepeatedRecordsAreDroppedAndSurplusOnesMakeTheDownloadIncomplete) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(100);
    tq60sim::Faults repeats;
    repeats.repeatOnAck = 1;  // the instrument fails to advance once
    sim.setFaults(repeats);
    const fs::path file = dir_ / "records.raw";
    ProcessRun r = cli(with(fast(sim), {"download", file.string()}));
    EXPECT_EQ(r.code, 0) << r.err;
    // The repeated packet's records are dropped, so the file still equals the instrument's records
    // with no line twice.
    EXPECT_EQ(linesOf(file), sim.records());

    tq60sim::Faults surplus;
    // The instrument announces 90 but sends all 100: exit 9 as incomplete, the surplus named in
    // the message, and the file still holds all 100. --force is needed because the first download
    // left the file.
    surplus.announceFewer = 10;
    sim.setFaults(surplus);
    ProcessRun more = cli(with(fast(sim), {"download", file.string(), "--force"}));
    EXPECT_EQ(more.code, 9) << more.err;
    EXPECT_NE(more.err.find("The TQ-60 sent 100 records although it announced 90."), std::string::npos) << more.err;
    EXPECT_EQ(linesOf(file), sim.records());  // the file holds what arrived
}

TEST_F(Cli, OutputTargetsThatAreNotRegularFilesAreRefusedBeforeTheTransfer) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(40);
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
    fs::create_directory(dir_ / "folder");
    std::vector<std::pair<std::string, std::string>> targets{{"pipe", "a named pipe"}, {"folder", "a folder"}};
    // As root: a copy of /dev/full ("download /dev/full" would replace the node itself).
    if (::mknod((dir_ / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) targets.push_back({"full", "a device"});
    for (const auto& [name, kind] : targets) {
        SCOPED_TRACE(name);
        const fs::path target = dir_ / name;
        // The node's type is recorded first and must be the same after the refused run, so nothing
        // was replaced.
        const auto type = fs::symlink_status(target).type();
        // Cleared each pass so commandsHeard() reflects only this run.
        sim.clearLog();
        ProcessRun r = cli(with(fast(sim), {"download", target.string()}));
        EXPECT_EQ(r.code, 7) << r.err;
        EXPECT_NE(
            r.err.find("Could not write the file " + target.string() + ": it is " + kind + ", not a regular file."),
            std::string::npos)
            << r.err;
        EXPECT_TRUE(sim.commandsHeard().empty());  // refused before the port was opened
        EXPECT_EQ(fs::symlink_status(target).type(), type);
    }
}

TEST_F(Cli, ALinkIsWrittenWhereItPointsAndAReplacedFileKeepsItsMode) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(40);
    fs::create_directory(dir_ / "real");
    // An existing file with mode 0640, reached from dir_ through link.raw.
    std::ofstream(dir_ / "real" / "records.raw") << "old\n";
    ASSERT_EQ(::chmod((dir_ / "real" / "records.raw").c_str(), 0640), 0);
    fs::create_symlink(dir_ / "real" / "records.raw", dir_ / "link.raw");
    // Writing through the link must leave link.raw a link and put the records in real/records.raw.
    // The target keeps its 0640 mode rather than a new file's default.
    ProcessRun r = cli(with(fast(sim), {"--force", "download", (dir_ / "link.raw").string()}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.raw"));
    EXPECT_EQ(linesOf(dir_ / "real" / "records.raw"), sim.records());
    EXPECT_EQ(fs::status(dir_ / "real" / "records.raw").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Cli, TextFromTheInstrumentAndFileNamesAreShownEscaped) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(3);
    sim.setSerialNumber("\x1b]0;owned\x07\x1b[2J\x1b[H");  // retitles the terminal and clears the screen
    ProcessRun info = cli(with(fast(sim), {"info"}));
    EXPECT_EQ(info.code, 0) << info.err;
    // The escape and bell bytes come out as the text \x1b and \x07.
    EXPECT_NE(info.out.find("Serial Number:        \\x1b]0;owned\\x07\\x1b[2J\\x1b[H\n"), std::string::npos)
        << info.out;
    // A file name with an escape sequence, in a folder that does not exist. The download fails
    // with exit 7 and shows the name escaped.
    const std::string hostile = (dir_ / "no\x1b[2Jsuch" / "x.txt").string();
    ProcessRun unwritable = cli(with(fast(sim), {"download", hostile}));
    EXPECT_EQ(unwritable.code, 7) << unwritable.err;
    EXPECT_NE(unwritable.err.find("no\\x1b[2Jsuch"), std::string::npos) << unwritable.err;
    // Neither a raw ESC nor a raw BEL appears in any captured output.
    for (const std::string* text : {&info.out, &info.err, &unwritable.err}) {
        EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\x07'), std::string::npos) << *text;
    }
}

TEST_F(Cli, AWorkbookTooSmallForTheRecordsIsToldBeforeTheTransfer) {
    SimOptions o = at9600();
    o.pace = false;
    SimulatedTQ60 sim(o);
    // 65536 records into an .xls are refused with exit 7 and a message naming the sheet's row
    // limit. This happens before any "dump -all 30" is sent, and no file appears.
    sim.setRecords(std::vector<std::string>(65536, "1,ABV,323952597,1,2,3,4,5,6,7,8,9"));
    ProcessRun r = cli(with(fast(sim), {"download", (dir_ / "records.xls").string()}));
    EXPECT_EQ(r.code, 7) << r.err;
    EXPECT_NE(r.err.find("The TQ-60 holds 65536 records: more than the 65,536 rows an Excel 97-2003 sheet can hold. "
                         "Choose an .xlsx, .csv or .txt file to download them; nothing was transferred."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(sim.commandCount("dump -all 30"), 0);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Cli, AFileThatCannotBeWrittenAfterTheTransferCostsNoRecords) {
    // The folder of the file goes away during the transfer (a card pulled):
    // the records are in the kept copy, which convert turns into a file.
    SimulatedTQ60 sim(at9600());
    sim.generateSets(20);
    fs::create_directory(dir_ / "card");
    // The target sits in dir_/card, a folder removed once the first "ack" is heard.
    auto child = start(with(fast(sim), {"download", (dir_ / "card" / "records.csv").string()}));
    ASSERT_TRUE(waitFor([&] { return sim.commandCount("ack") > 0; }));
    fs::remove_all(dir_ / "card");
    ProcessRun r = child->wait();
    // Exit 7: the file could not be written. The message names the kept copy in the data folder's
    // "downloads" folder, which holds every record.
    EXPECT_EQ(r.code, 7) << r.err;
    const std::string kept = "The records of this download are kept in ";
    const size_t at = r.err.find(kept);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The path runs from the end of the prefix to the first ';' after it.
    const std::string copy = r.err.substr(at + kept.size(), r.err.find(';', at) - at - kept.size());
    EXPECT_EQ(fs::path(copy).parent_path(), testsupport::ScratchHome::utilityDataDir() / "downloads");
    EXPECT_EQ(linesOf(copy), sim.records());

    ProcessRun converted = cli({"convert", copy, (dir_ / "records.csv").string()});
    EXPECT_EQ(converted.code, 0) << converted.err;
    // convert writes the .csv from the kept copy: one line per record plus the label row.
    EXPECT_EQ(linesOf(dir_ / "records.csv").size(), sim.records().size() + 1);  // and the label row
}

// The instrument answers the clock set with an error. The command exits 1, the message begins with
// the refusal and the unchanged reading of 19 Mar 2010 09:..., and the simulated clock moves by at
// most 60 s.
TEST_F(Cli, SetTimeFailsWhenTheInstrumentDidNotTakeTheTime) {
    SimulatedTQ60 sim(at9600());
    tq60sim::Faults refuses;
    refuses.errorOnSetClock = true;
    sim.setFaults(refuses);
    ProcessRun r = cli(with(fast(sim), {"set-time"}));
    EXPECT_EQ(r.code, 1) << r.err;
    // rfind from position 0 matches only at the start, so this checks a prefix.
    EXPECT_EQ(r.err.rfind("tq60-cli: The TQ-60 refused the new date and time, so its clock was not changed: it "
                          "reads 19 Mar 2010 09:",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(r.err.find("successfully"), std::string::npos) << r.err;
    EXPECT_LE(sim.deviceSeconds() - 322304984, 60);

    // An instrument that answers as if it took the time, but keeps its clock.
    tq60sim::Faults ignores;
    // The reply looks like success but the clock keeps its time; the command checks the clock and
    // exits 1.
    ignores.clockIgnoresSet = true;
    sim.setFaults(ignores);
    ProcessRun ignored = cli(with(fast(sim), {"set-time"}));
    EXPECT_EQ(ignored.code, 1) << ignored.err;
    EXPECT_NE(ignored.err.find("The TQ-60 did not take the new date and time"), std::string::npos) << ignored.err;

    sim.setFaults({});
    ProcessRun taken = cli(with(fast(sim), {"set-time"}));
    EXPECT_EQ(taken.code, 0) << taken.err;
    // Without faults, standard error holds only the success line.
    EXPECT_EQ(taken.err, "Date and time updated successfully!\n");
}

TEST_F(Cli, SetTimeRefusesAComputerClockTheInstrumentCannotHold) {
    if (!fs::exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed (scripts/setup.sh)";
    SimulatedTQ60 sim(at9600());
    // This computer's clock reads 1999 (or 1970, after a flat clock battery).
    // faketime preloads its library ahead of everything, which a sanitizer
    // build's runtime takes for a fault unless told otherwise.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // FAKETIME_DONT_FAKE_MONOTONIC keeps the monotonic clock real, so time-outs still run on real
    // time. verify_asan_link_order=0 is appended to any ASAN_OPTIONS already set, with a ':' only
    // when they are not empty.
    testsupport::ScopedEnv realTimeOuts{
        {"FAKETIME_DONT_FAKE_MONOTONIC", std::string("1")},
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0"}};
    // Both times fall outside the range the message gives, 1 Jan 2000 to 7 Feb 2136, so set-time
    // must refuse.
    for (const char* when : {"@1999-12-31 23:59:58", "@1970-01-01 00:00:05"}) {
        SCOPED_TRACE(when);
        sim.clearLog();
        // faketime runs the command as its own child, with -f giving the fixed starting time.
        std::vector<std::string> args{"-f", when, testpaths::kCli};
        for (const auto& a : with(fast(sim), {"set-time"})) args.push_back(a);
        ProcessRun r = ChildProcess("/usr/bin/faketime", args, dir_).wait();
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("a time the TQ-60's clock cannot hold (it runs from 1 Jan 2000 to 7 Feb 2136), so its "
                             "date and time were not changed: it reads 19 Mar 2010 09:"),
                  std::string::npos)
            << r.err;
        // The message also shows the computer's time: "@1999…" must read "31 Dec 1999", and the
        // other case "01 Jan 1970".
        EXPECT_NE(
            r.err.find(when[1] == '1' && when[2] == '9' && when[3] == '9' ? "reads 31 Dec 1999" : "reads 01 Jan 1970"),
            std::string::npos)
            << r.err;
        // No "set -sec" command may reach the instrument.
        for (const auto& heard : sim.commandsHeard()) EXPECT_NE(heard.rfind("set -sec", 0), 0u) << heard;
    }
}

TEST_F(Cli, InfoShowsAClockPastTheCalendarAsNoDate) {
    SimOptions o = at9600();
    // The largest signed 64-bit value. info shows "not a valid date" with the raw count instead of
    // failing.
    o.clock = 9223372036854775807;
    SimulatedTQ60 sim(o);
    ProcessRun info = cli(with(fast(sim), {"info"}));
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("TQ-60 Date/time:      not a valid date (9223372036854775807 device seconds)\n"),
              std::string::npos)
        << info.out;
}

TEST_F(Cli, AnExistingFileIsReplacedOnlyWithForce) {
    SimulatedTQ60 sim(at9600());
    sim.generateSets(2);
    const fs::path csv = dir_ / "records.csv";
    testsupport::writeFile(csv, "old");
    const std::string refusal = "tq60-cli: " + csv.string() +
                                " already exists; nothing was written. Give --force to replace it, or choose another "
                                "name.\n";
    // Without --force, an existing file refuses the download before the port is opened: exit 7,
    // the exact message, and the content "old" kept.
    ProcessRun refused = cli(with(fast(sim), {"download", csv.string()}));
    EXPECT_EQ(refused.code, 7);
    EXPECT_EQ(refused.err, refusal);
    EXPECT_TRUE(sim.commandsHeard().empty());  // refused before the port was opened
    EXPECT_EQ(slurp(csv), "old");
    ProcessRun forced = cli(with(fast(sim), {"download", csv.string(), "--force"}));
    EXPECT_EQ(forced.code, 0) << forced.err;
    // With --force, the .csv holds a label row plus one line per record.
    EXPECT_EQ(linesOf(csv).size(), sim.records().size() + 1);

    // convert the same.
    const fs::path raw = dir_ / "records.raw";
    std::string lines;
    for (const auto& l : sim.records()) lines += l + "\n";
    testsupport::writeFile(raw, lines);
    testsupport::writeFile(csv, "old");
    // convert refuses the same way and with the same message. -f is the short form of --force.
    ProcessRun notConverted = cli({"convert", raw.string(), csv.string()});
    EXPECT_EQ(notConverted.code, 7);
    EXPECT_EQ(notConverted.err, refusal);
    EXPECT_EQ(slurp(csv), "old");
    ProcessRun converted = cli({"-f", "convert", raw.string(), csv.string()});
    EXPECT_EQ(converted.code, 0) << converted.err;
    EXPECT_EQ(linesOf(csv).size(), sim.records().size() + 1);
    EXPECT_NE(cli({"--help"}).out.find("--force"), std::string::npos);
}

TEST_F(Cli, ADownloadWhoseCopyCannotBeKeptSaysSo) {
    SimulatedTQ60 sim(at9600());
    sim.generateSets(2);
    // A file where the copies' folder goes: the copy cannot be written.
    const fs::path downloads = testsupport::ScratchHome::utilityDataDir() / "downloads";
    fs::remove_all(downloads);
    fs::create_directories(downloads.parent_path());
    testsupport::writeFile(downloads, "in the way");
    ProcessRun r = cli(with(fast(sim), {"download", (dir_ / "records.txt").string()}));
    // Removed right after the run, since the scratch data folder is shared by the tests that
    // follow.
    fs::remove(downloads);
    EXPECT_EQ(r.code, 0) << r.err;
    // The download still succeeds (exit 0), while the message says the records were not also kept
    // and that the file is their only copy.
    EXPECT_NE(r.err.find("\ntq60-cli: The records could not also be kept in the utility's data folder (Could not "
                         "create the folder "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("so this file is their only copy on this computer.\n"), std::string::npos) << r.err;
    EXPECT_EQ(linesOf(dir_ / "records.txt").size(), sim.records().size() + 1);
}

TEST_F(Cli, ACancelledDownloadKeepsWhatArrived) {
    SimulatedTQ60 sim(at9600());
    sim.generateRecords(400);
    auto child = start({"--port", sim.devicePath(), "--timeout", "3", "--max-baud", "57600", "download",
                        (dir_ / "records.txt").string()});
    // Waits for a second "ack", so at least one packet has arrived before the interrupt.
    ASSERT_TRUE(waitFor([&] { return sim.commandCount("ack") > 1; }));
    child->signal(SIGINT);
    ProcessRun r = child->wait();
    EXPECT_EQ(r.code, 6) << r.err;
    const std::string kept = " records that arrived are kept in ";
    const size_t at = r.err.find(kept);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The path runs from the prefix to the last '.' in the error text, the sentence's full stop.
    const std::string copy = r.err.substr(at + kept.size(), r.err.rfind('.') - at - kept.size());
    EXPECT_NE(copy.find("-partial.raw"), std::string::npos) << copy;
    const std::vector<std::string> lines = linesOf(copy);
    // The partial copy is non-empty, shorter than all records, and exactly their first lines in
    // order; dir_ still holds nothing.
    ASSERT_FALSE(lines.empty());
    const std::vector<std::string> records = sim.records();
    ASSERT_LT(lines.size(), records.size());
    EXPECT_EQ(lines, std::vector<std::string>(records.begin(), records.begin() + lines.size()));
    EXPECT_TRUE(leftovers().empty());
}
