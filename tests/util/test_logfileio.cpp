// Re-routing standard output and standard error to the error file. Each case
// runs in a child process, whose descriptors 1 and 2 start on files of the
// test; the parent reads what reached each file.
#include "DataDir.h"
#include "FileReplace.h"
#include "LogFileIO.h"
#include "TestSupport.h"
#include "orvaLogging.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::slurp;

// Names the application folder under the data directory; the error file lives in that folder.
const char kTitle[] = "Log Utility";

// Points XDG_DATA_HOME at the scratch folder for each test, so the error file is written under
// dir_/data and never in the user's real data folder.
class LogFileIOTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The old value is kept so TearDown can put it back, or unset the variable if it was
        // absent.
        const char* v = std::getenv("XDG_DATA_HOME");
        savedXdg_ = v ? std::optional<std::string>(v) : std::nullopt;
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    void TearDown() override {
        if (savedXdg_) {
            ::setenv("XDG_DATA_HOME", savedXdg_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        TempDirTest::TearDown();
    }

    // Built as XDG_DATA_HOME/Orvane/<title>/..., the place where the checks expect setLogFileIO
    // and updateLogFileIO to write.
    fs::path errorFile() const { return dir_ / "data" / "Orvane" / kTitle / "Log Utility.error.txt"; }
    fs::path out() const { return dir_ / "out.txt"; }
    fs::path err() const { return dir_ / "err.txt"; }

    // Runs `body` in a child whose standard output and error are out.txt and
    // err.txt. The child reports a failed check as a nonzero exit with the
    // reason in report.txt.
    void inChild(const std::function<std::string()>& body) {
        // Flushing before fork keeps text that is still buffered in the parent from being written
        // a second time by the child.
        std::cout.flush();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Opened with O_TRUNC, so out.txt and err.txt start empty in every child, also when a
            // test calls inChild in a loop.
            const int o = ::open(out().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::close(o);
            ::close(e);
            // An empty string means the body passed; a thrown exception becomes the failure text.
            std::string failure;
            try {
                failure = body();
            } catch (const std::exception& ex) {
                failure = std::string("threw: ") + ex.what();
            }
            // _exit runs no exit handlers and flushes no stdio buffers, so everything is flushed
            // here first.
            std::fflush(nullptr);
            std::ofstream(dir_ / "report.txt") << failure;
            ::_exit(failure.empty() ? 0 : 1);
        }
        // A child killed by a signal, or one that reports a failure, fails the test; the reason is
        // read back from report.txt.
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "child ended by a signal";
        EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(dir_ / "report.txt");
    }

    // Creates the folders first, since writing the text fails silently when the folder is missing.
    void seedErrorFile(const std::string& text) {
        fs::create_directories(errorFile().parent_path());
        std::ofstream(errorFile(), std::ios::binary) << text;
    }

    std::optional<std::string> savedXdg_;
};

// How many of this process's descriptors are open on `path`.
int descriptorsOn(const fs::path& path) {
    int n = 0;
    // Each entry under /proc/self/fd is a link to the file that descriptor has open; with the
    // error_code overload a link that cannot be read gives an empty path instead of throwing.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == path) ++n;
    }
    return n;
}

// stdout is flushed before anything goes to std::cerr, so when both streams share one file their
// lines land in the order written.
void writeBoth(const char* out, const char* err) {
    std::printf("%s", out);
    std::fflush(stdout);
    std::cerr << err;
}

TEST_F(LogFileIOTest, SetEmptiesTheFileAndTakesStderrAndWithDetailStdout) {
    // Run once per detail level: with detail, standard output also goes to the error file.
    for (bool detailed : {false, true}) {
        SCOPED_TRACE(detailed);
        // The seeded "old text" is absent from every expected result, which shows that set empties
        // the file first.
        seedErrorFile("old text\n");
        inChild([&] {
            orva::setLogFileIO(detailed, kTitle);
            writeBoth("to stdout\n", "to stderr\n");
            return std::string();
        });
        if (detailed) {
            EXPECT_EQ(slurp(errorFile()), "Started Log (stdout)\nStarted Log (stderr)\nto stdout\nto stderr\n");
            EXPECT_EQ(slurp(out()), "");
        } else {
            EXPECT_EQ(slurp(errorFile()), "Started Log (stderr)\nto stderr\n");
            EXPECT_EQ(slurp(out()), "Started Log (stdout)\nto stdout\n");
        }
        EXPECT_EQ(slurp(err()), "");
    }
}

// Trace: set(true) sends A and B to the error file; update(false) moves stdout back to out.txt and
// appends D; update(true) moves both streams back and appends E and F.
TEST_F(LogFileIOTest, UpdateAppendsRestoresStdoutAndClosesTheOldErrorStream) {
    seedErrorFile("");
    inChild([&] {
        orva::setLogFileIO(true, kTitle);
        writeBoth("A\n", "B\n");
        orva::updateLogFileIO(false, kTitle);  // standard output back to out.txt
        writeBoth("C\n", "D\n");
        // Only descriptor 2 is left on the error file: the stream of the
        // first call was closed.
        if (descriptorsOn(errorFile()) != 1)
            return "descriptors on the error file: " + std::to_string(descriptorsOn(errorFile()));
        // Both streams again go to the error file, and each gets a "Restarted Log" line.
        orva::updateLogFileIO(true, kTitle);
        writeBoth("E\n", "F\n");
        return std::string();
    });
    EXPECT_EQ(slurp(errorFile()),
              "Started Log (stdout)\nStarted Log (stderr)\nA\nB\n"
              "Restarted Log (stderr)\nD\n"
              "Restarted Log (stdout)\nRestarted Log (stderr)\nE\nF\n");
    EXPECT_EQ(slurp(out()), "Restarted Log (stdout)\nC\n");
    EXPECT_EQ(slurp(err()), "");
}

// With no earlier set, the streams start on the run's log. Update moves them away, but the log
// must stay open.
TEST_F(LogFileIOTest, UpdateWithoutSetLeavesTheRunsLogOpen) {
    for (bool detailed : {false, true}) {
        SCOPED_TRACE(detailed);
        seedErrorFile("kept\n");
        const fs::path runLog = dir_ / "default.log";
        fs::remove(runLog);
        inChild([&]() -> std::string {
            // Both streams are the run's log, open nowhere else.
            const int log = ::open(runLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::close(log);
            writeBoth("before\n", "");
            orva::updateLogFileIO(detailed, kTitle);
            writeBoth("after out\n", "after err\n");
            // The run's log must still be open on some descriptor after the update.
            if (descriptorsOn(runLog) == 0) return "the run's log was closed";
            return "";
        });
        // With detail both streams leave the run's log; without it only standard error does, and
        // standard output gets its restart line in the run's log.
        if (detailed) {
            EXPECT_EQ(slurp(runLog), "before\n");
            EXPECT_EQ(slurp(errorFile()),
                      "kept\nRestarted Log (stdout)\nRestarted Log (stderr)\nafter out\nafter err\n");
        } else {
            EXPECT_EQ(slurp(runLog), "before\nRestarted Log (stdout)\nafter out\n");
            EXPECT_EQ(slurp(errorFile()), "kept\nRestarted Log (stderr)\nafter err\n");
        }
    }
}

// In release mode startLogging sends both streams through a pipe to a log process. Update leaves
// them there, so no error file is ever made.
TEST_F(LogFileIOTest, UpdateInReleaseModeKeepsBothStreamsInTheRunsLog) {
    // The log the feedback form sends keeps everything, whatever the detail.
    const fs::path runLog = dir_ / "data" / "Orvane" / kTitle / "default.log";
    for (bool detailed : {false, true}) {
        SCOPED_TRACE(detailed);
        fs::remove(runLog);
        // The last line names the round, so the polling below waits for this round's output and
        // not the previous round's.
        const std::string last = std::string("after err ") + (detailed ? "1" : "0");
        inChild([&] {
            orva::setReleaseMode(true);
            orva::startLogging(kTitle);
            orva::updateLogFileIO(detailed, kTitle);
            writeBoth("after out\n", (last + "\n").c_str());
            return std::string();
        });
        std::string text;
        // Polls for up to 20 seconds, every 20 ms, because the log process writes some time after
        // the child has exited.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (text.find(last) == std::string::npos && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            text = slurp(runLog);  // the log process writes what it read from the pipe
        }
        // The "::0::" prefix means each line was stamped by the log process at level 0.
        for (const char* line :
             {"::0::Restarted Log (stdout)\n", "::0::Restarted Log (stderr)\n", "::0::after out\n"}) {
            EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
        }
        EXPECT_NE(text.find("::0::" + last + "\n"), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(errorFile()));
        EXPECT_EQ(slurp(out()), "");
        EXPECT_EQ(slurp(err()), "");
    }
}

// plainfile is a regular file, so no folder can be made under it, and opening the error file fails
// with "Not a directory".
TEST_F(LogFileIOTest, ErrorFileThatCannotBeOpenedLeavesTheStreams) {
    std::ofstream(dir_ / "plainfile") << "x";
    ::setenv("XDG_DATA_HOME", (dir_ / "plainfile" / "data").c_str(), 1);
    inChild([&]() -> std::string {
        // Each call must throw FileError with that message. No throw, or any other message, is
        // returned as the failure.
        for (auto call : {&orva::setLogFileIO, &orva::updateLogFileIO}) {
            try {
                call(true, kTitle);
                return "no error";
            } catch (const orva::FileError& e) {
                if (std::string(e.what()).find("Not a directory") == std::string::npos) return e.what();
            }
        }
        // After both failures the descriptors must still be on out.txt and err.txt.
        writeBoth("still out\n", "still err\n");
        return "";
    });
    EXPECT_EQ(slurp(out()), "still out\n");
    EXPECT_EQ(slurp(err()), "still err\n");
}

}  // namespace
