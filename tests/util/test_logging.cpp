// The log file: log objects and their lines, time stamps in local wall-clock
// time, rotation, the level filter, log-line functions, call wrappers, and a
// release-mode start that sends the standard streams (also of libraries and
// child processes) into "default.log". Starts run in child processes, so that
// this program's own streams stay as they are; every data folder is scratch.
#include "orvaLogging.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::slurp;

namespace {

const char kApp[] = "Log Test";

// Seconds since the epoch of a UTC date and time.
std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A scratch home and data folder, a fixed clock, level 0, developer mode.
class LogTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char* name : {"HOME", "XDG_DATA_HOME", "TZ"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("HOME", path("home").c_str(), 1);
        setenv("XDG_DATA_HOME", path("home/.local/share").c_str(), 1);
        fs::create_directories(path("home"));
        orva::setLogClock([] { return kNow; });
        orva::setLogLevel(0);
        orva::setReleaseMode(false);
    }
    void TearDown() override {
        orva::setLogClock({});
        orva::setLogLevel(0);
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        tzset();
        TempDirTest::TearDown();
    }

    std::string dataDir() const { return path("home/.local/share/Orvane/" + std::string(kApp)); }
    std::string stamp() const { return orva::logTimeStamp(); }

    static constexpr std::time_t kNow = 1331000645;  // 2012-03-06 02:24:05 UTC

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(LogTest, LogObjectWritesOnePrefixedAsciiLinePerText) {
    const std::string file = path("app.log");
    orva::LogFileObject log = orva::getLogFile("::", 0, file);
    log.write("\n");
    log.write(" ");
    EXPECT_EQ(slurp(file), "");  // reached the file at once: nothing to flush
    log.write("ok");
    EXPECT_EQ(slurp(file), stamp() + "::0::ok\n");
    log.write("Tau [\xCE\xA4]");
    log.write("two\nlines");
    EXPECT_EQ(slurp(file), stamp() + "::0::ok\n" + stamp() + "::0::Tau []\n" + stamp() + "::0::two\nlines\n");

    // A separator and a level of its own; above the global level nothing is written.
    orva::LogFileObject detailed = orva::getLogFile(" | ", 2, file);
    detailed.write("hidden");
    orva::setLogLevel(2);
    detailed.write("shown");
    EXPECT_EQ(linesOf(slurp(file)).back(), stamp() + " | 2 | shown");

    // No file, or one that cannot be opened: the general log (the dead log at start).
    orva::LogFileObject nowhere = orva::getLogFile("::", 0, path("no/such/folder/x.log"));
    nowhere.write("lost");
    EXPECT_FALSE(fs::exists(path("no")));
    EXPECT_EQ(orva::cleanUnicode(std::string("caf\xC3\xA9 \xCE\xA4")), "caf ");
    EXPECT_EQ(orva::cleanUnicode(42), "42");
}

TEST_F(LogTest, StampIsLocalWallClockTimeInSummerAndWinter) {
    // Pacific time: UTC-8, and UTC-7 while daylight saving time is in force.
    setenv("TZ", "PST8PDT,M3.2.0,M11.1.0", 1);
    tzset();
    struct Case {
        std::time_t at;
        const char* stamp;
    };
    const Case cases[] = {
        {utc(2012, 7, 4, 18, 30, 0), "[11:30:00AM, 04 Jul 2012]"},  // summer: 11:30 on the wall clock
        {utc(2012, 1, 4, 19, 30, 0), "[11:30:00AM, 04 Jan 2012]"},  // winter
        {utc(2012, 3, 5, 23, 4, 5), "[03:04:05PM, 05 Mar 2012]"},
        {utc(2012, 3, 5, 8, 4, 5), "[12:04:05AM, 05 Mar 2012]"},
        {utc(2012, 11, 4, 20, 0, 0), "[12:00:00PM, 04 Nov 2012]"},  // the day daylight saving time ends
    };
    for (const Case& c : cases) {
        orva::setLogClock([at = c.at] { return at; });
        EXPECT_EQ(orva::logTimeStamp(), c.stamp);
    }
}

TEST_F(LogTest, TrimLogMovesALogOfOneMillionBytesAside) {
    fs::create_directories(dataDir());
    const std::string log = dataDir() + "/default.log";
    std::ofstream(log) << std::string(999999, 'a');
    EXPECT_FALSE(orva::trimLog(kApp));
    EXPECT_TRUE(fs::exists(log));
    EXPECT_FALSE(fs::exists(log + ".backup"));

    std::ofstream(log + ".backup") << "older backup";
    std::ofstream(log) << std::string(1000000, 'b');
    EXPECT_TRUE(orva::trimLog(kApp));
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(fs::file_size(log + ".backup"), 1000000u);  // the older backup replaced

    EXPECT_FALSE(orva::trimLog(kApp, "missing.log"));
}

TEST_F(LogTest, LevelTakesOnlyIntegersFromZeroUp) {
    EXPECT_TRUE(orva::setLogLevel(3));
    try {
        orva::setLogLevel(-1);
        FAIL() << "no error";
    } catch (const orva::LogTypeError& e) {
        EXPECT_STREQ(e.what(), "Value Must Be An Integer Greater Than or Equal to Zero(0)");
    }
    EXPECT_EQ(orva::logLevel(), 3);
    try {
        orva::setLogLevel(1.5);
        FAIL() << "no error";
    } catch (const orva::LogTypeError& e) {
        EXPECT_STREQ(e.what(), "Value Passed Must Be An Integer");
    }
    EXPECT_EQ(orva::logLevel(), 3);
    EXPECT_THROW(orva::setDefaultLocation(12), orva::LogTypeError);
}

TEST_F(LogTest, LogLineFunction) {
    const std::string file = path("lines.log");
    orva::LogLine line = orva::getLogLine("::", 0, file);
    EXPECT_TRUE(line("  padded text \n"));
    EXPECT_TRUE(line(std::vector<std::string>{" a", "b ", "c"}));
    EXPECT_EQ(slurp(file), stamp() + "::0::padded text\n" + stamp() + "::0::a::b::c\n");
    try {
        line(3.5);
        FAIL() << "no error";
    } catch (const orva::LogTypeError& e) {
        EXPECT_STREQ(e.what(), "input must be either a string or list");
    }

    // Above the global level: false, also for an input that is neither a text nor a list.
    orva::LogLine detailed = orva::getLogLine("::", 1, file);
    const std::string before = slurp(file);
    EXPECT_FALSE(detailed("not now"));
    EXPECT_FALSE(detailed(3.5));
    EXPECT_EQ(slurp(file), before);
    orva::setLogLevel(1);
    EXPECT_TRUE(detailed("now"));  // the level is read at each call
    EXPECT_EQ(linesOf(slurp(file)).back(), stamp() + "::1::now");
}

struct ProbeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST_F(LogTest, WrappedOperationLogsCallsAndPassesFailuresOn) {
    const std::string file = path("calls.log");
    orva::LogDecorator local = orva::getLogDecorator("::", true, true, 0, file);
    auto add = local.wrap("add", [](int a, int b) { return a + b; });
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(slurp(file), stamp() + "::0::add::2::0\n");

    auto probe = local.wrap("readProbe", [](const std::string& segment) -> double {
        throw ProbeFailure("segment " + segment + " did not answer");
    });
    EXPECT_THROW(probe("3"), ProbeFailure);  // the caller still receives the failure
    std::vector<std::string> lines = linesOf(slurp(file));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], stamp() + "::0::readProbe::1::0");
    EXPECT_EQ(lines[2], stamp() + "::ERROR::readProbe::(anonymous namespace)::ProbeFailure::segment 3 did not answer");
    EXPECT_EQ(lines[3], "*****Begin Stack Trace*****");
    EXPECT_EQ(lines.back(), "***** End Stack Trace *****");
    EXPECT_GT(lines.size(), 5u);  // frames between the banners

    // Above the level the entry line is left out, the failure never; a wrapper
    // without logging writes nothing. Failures of any type are passed on.
    const std::string quiet = path("quiet.log");
    orva::LogDecorator detailed = orva::getLogDecorator("::", true, true, 1, quiet);
    auto fails = detailed.wrap("fails", [] { throw 7; });
    EXPECT_THROW(fails(), int);
    lines = linesOf(slurp(quiet));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], stamp() + "::ERROR::fails::int::");
    orva::LogDecorator off = orva::getLogDecorator("::", false, true, 0, path("off.log"));
    auto plain = off.wrap("plain", [] { throw ProbeFailure("x"); });
    EXPECT_THROW(plain(), ProbeFailure);
    EXPECT_FALSE(fs::exists(path("off.log")));

    // The global wrapper writes to the general log as it is at each call.
    orva::setReleaseMode(true);
    orva::setDefaultLocation(path("general.log"));
    EXPECT_EQ(orva::defaultLocation(), path("general.log"));
    auto global = orva::getLogDecorator().wrap("tick", [] {});
    global();
    EXPECT_EQ(slurp(path("general.log")), stamp() + "::0::tick\n");
    // A location that cannot be opened: the fallback file in the user's folder.
    orva::setDefaultLocation(path("no/such/folder/general.log"));
    global();
    EXPECT_EQ(slurp(path("home/orvane_vantrel_default.log")), stamp() + "::0::tick\n");
    orva::setReleaseMode(false);
    orva::setDefaultLocation("ignored in developer mode");  // standard error
    EXPECT_EQ(orva::generalLog(), orva::stderrLog());
}

TEST(StreamLines, CompleteLinesAreOnePieceEachAndAnOpenLineWaitsForQuiet) {
    std::vector<std::string> pieces;
    orva::StreamLines lines([&](const std::string& p) { pieces.push_back(p); });
    lines.feed("one\ntw", 6);
    lines.feed("o\n\n thr", 7);
    EXPECT_EQ(pieces, (std::vector<std::string>{"one", "two"}));  // the empty line adds nothing
    lines.idle();
    lines.feed("ee\n", 3);
    lines.finish();
    EXPECT_EQ(pieces, (std::vector<std::string>{"one", "two", " thr", "ee"}));
}

TEST(StreamLines, ALongLineIsWrittenOnceShortenedWithItsLength) {
    std::vector<std::string> pieces;
    orva::StreamLines lines([&](const std::string& p) { pieces.push_back(p); });
    const std::string chunk(100000, 'x');
    for (int i = 0; i < 50; ++i) lines.feed(chunk.data(), chunk.size());  // 5 MB of one line
    lines.feed("\nnext\n", 6);
    lines.feed(chunk.data(), chunk.size());  // a long line still open when the stream goes quiet
    lines.idle();
    lines.feed(chunk.data(), chunk.size());
    lines.feed("\nlast\n", 6);
    const std::string head(orva::kLongestLogLine, 'x');
    EXPECT_EQ(pieces, (std::vector<std::string>{head + "... [shortened: 5000000 bytes in all]", "next",
                                                head + "... [shortened: 100000 bytes so far]", "last"}));
    EXPECT_EQ(orva::shortenedForLog("short"), "short");
    EXPECT_EQ(orva::shortenedForLog(std::string(orva::kLongestLogLine + 1, 'y')),
              std::string(orva::kLongestLogLine, 'y') + "... [shortened: 4097 bytes in all]");
}

// ---- starts in a child process ----

class StartTest : public LogTest {
protected:
    // Runs `body` in a child process after startLogging in the given mode, with
    // the child's own standard output and error in files; waits for it.
    int runChild(bool release, const std::function<void()>& body) {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            std::freopen(path("stdout.txt").c_str(), "w", stdout);
            std::freopen(path("stderr.txt").c_str(), "w", stderr);
            orva::setLogClock({});
            orva::setReleaseMode(release);
            orva::startLogging(kApp);
            body();
            std::exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    // The log once it holds `last` (the log process writes it when it has
    // read it from the pipe).
    std::string logWith(const std::string& last) {
        const fs::path file = dataDir() + "/default.log";
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            std::string text = slurp(file);
            if (text.find(last) != std::string::npos) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return slurp(file);
    }
};

// "[hh:mm:ssAM, dd Mon yyyy]::0::" followed by `text`.
::testing::AssertionResult isLogLine(const std::string& line, const std::string& text) {
    const size_t stampLength = std::string("[03:04:05PM, 05 Mar 2012]").size();
    if (line.size() >= stampLength && line[0] == '[' && line[stampLength - 1] == ']' &&
        line.substr(stampLength) == "::0::" + text)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << line << "\" is not the log line of \"" << text << "\"";
}

TEST_F(StartTest, ReleaseModeSendsEveryOutputOfTheProcessToDefaultLog) {
    int status = runChild(true, [] {
        std::printf("printed on standard output\n");
        std::cout << "streamed to std::cout" << std::endl;
        std::cerr << "streamed to std::cerr\n";
        orva::logLine("a diagnostic line");
        // A library writing to the file descriptor itself, and a child process.
        const char raw[] = "library write to descriptor 2\n";
        if (::write(2, raw, sizeof raw - 1) < 0) std::_Exit(3);
        pid_t child;
        char sh[] = "/bin/sh", c[] = "-c", cmd[] = "echo from a child process >&2";
        char* argv[] = {sh, c, cmd, nullptr};
        if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ) == 0) waitpid(child, nullptr, 0);
        std::fputs("an open line at exit", stderr);
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> lines = linesOf(logWith("an open line at exit"));
    ASSERT_EQ(lines.size(), 10u) << slurp(dataDir() + "/default.log");
    EXPECT_TRUE(isLogLine(lines[0], ""));
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Running in release mode...");
    EXPECT_TRUE(isLogLine(lines[3], "printed on standard output"));
    EXPECT_TRUE(isLogLine(lines[4], "streamed to std::cout"));
    EXPECT_TRUE(isLogLine(lines[5], "streamed to std::cerr"));
    EXPECT_TRUE(isLogLine(lines[6], "a diagnostic line"));
    EXPECT_TRUE(isLogLine(lines[7], "library write to descriptor 2"));
    EXPECT_TRUE(isLogLine(lines[8], "from a child process"));
    EXPECT_TRUE(isLogLine(lines[9], "an open line at exit"));
    EXPECT_EQ(slurp(path("stdout.txt")) + slurp(path("stderr.txt")), "");  // nothing left on the console

    // The next start appends to the same log.
    runChild(true, [] { orva::logLine("second run"); });
    lines = linesOf(logWith("second run"));
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[12], "Running in release mode...");
    EXPECT_TRUE(isLogLine(lines[13], "second run"));
}

TEST_F(StartTest, ACrashLosesNothingAlreadyLogged) {
    int status = runChild(true, [] {
        orva::logLine("the last line before the crash");
        std::abort();
    });
    EXPECT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> lines = linesOf(logWith("the last line before the crash"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(isLogLine(lines[3], "the last line before the crash"));
}

TEST_F(StartTest, EveryStartMovesAnOversizedLogAside) {
    fs::create_directories(dataDir());
    std::ofstream(dataDir() + "/default.log") << std::string(1000000, 'x');
    runChild(true, [] { orva::logLine("fresh log"); });
    std::vector<std::string> lines = linesOf(logWith("fresh log"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Running in release mode...");
    EXPECT_EQ(fs::file_size(dataDir() + "/default.log.backup"), 1000000u);
}

TEST_F(StartTest, DeveloperModeLeavesTheStreamsAlone) {
    int status = runChild(false, [] { orva::logLine("on the console"); });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(slurp(path("stdout.txt")), "\n\nRunning in developer mode\n");
    EXPECT_EQ(slurp(path("stderr.txt")), "on the console\n");
    EXPECT_TRUE(fs::is_directory(dataDir()));  // made at start
    EXPECT_FALSE(fs::exists(dataDir() + "/default.log"));
}

}  // namespace
