// Helpers shared by the test programs: a scratch folder per test, whole-file
// reads, and running one of our command-line programs as a child process.
// Compiled once into the library tq60_testsupport (TestSupport.cpp).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p);

// Writes `bytes` to `p`, making its folders first.
void writeFile(const fs::path& p, const std::string& bytes);

// `n` bytes of every value, in a pattern that does not repeat every 256 bytes.
std::string binaryBytes(size_t n);

// A scratch home and data folder (HOME, XDG_DATA_HOME) for the whole test
// program and the programs it starts, so that nothing reaches the user's own
// data folder (downloads keep a copy of their records there). Register once
// per program: static auto* home = ::testing::AddGlobalTestEnvironment(new
// testsupport::ScratchHome);
class ScratchHome : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    // The utility's data folder under the scratch home.
    static fs::path utilityDataDir();

private:
    fs::path root_;
};

// A fresh, empty folder for each test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

struct ProcessRun {
    int code = -1;  // exit code, or 128 + signal
    std::string out, err;
};

// A child process with standard input from `stdinPath` (/dev/null unless
// given, e.g. a terminal) and its output captured in files of the given folder.
class ChildProcess {
public:
    // `dropEnv`: names of environment variables the child does not get (DISPLAY, say).
    ChildProcess(const std::string& program, std::vector<std::string> args, const fs::path& captureDir,
                 const std::string& stdinPath = "/dev/null", const std::vector<std::string>& dropEnv = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // What the child has written to its standard error so far.
    std::string errSoFar() const { return slurp(errPath_); }
    void signal(int sig) { ::kill(pid_, sig); }

    ProcessRun wait();

    // Names of the capture files, to leave out of folder listings.
    static bool isCaptureFile(const fs::path& p) {
        return p.filename() == "stdout.txt" || p.filename() == "stderr.txt";
    }

private:
    fs::path outPath_, errPath_;
    pid_t pid_ = -1;
};

// Sets environment variables (a value of nullopt unsets one) for as long as it
// lives; child processes started meanwhile get them.
class ScopedEnv {
public:
    using Var = std::pair<std::string, std::optional<std::string>>;
    ScopedEnv(std::initializer_list<Var> vars) : ScopedEnv(std::vector<Var>(vars)) {}
    explicit ScopedEnv(const std::vector<Var>& vars);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::vector<Var> saved_;
};

// TempDirTest with a home and a data folder of its own (HOME, XDG_DATA_HOME
// below the test's folder) and the C locale, for the test and every program it
// starts: no preferences (their defaults apply), no regional time format.
class ScratchHomeTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<ScopedEnv> env_;
};

ProcessRun runProgram(const std::string& program, std::vector<std::string> args, const fs::path& captureDir);

}  // namespace testsupport
