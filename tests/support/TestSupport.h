// Helpers shared by the test programs: a scratch folder per test, whole-file
// reads, and running one of our command-line programs as a child process.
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

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes `bytes` to `p`, making its folders first.
inline void writeFile(const fs::path& p, const std::string& bytes) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// `n` bytes of every value, in a pattern that does not repeat every 256 bytes.
inline std::string binaryBytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 256) & 0xff);
    return s;
}

// A scratch home and data folder (HOME, XDG_DATA_HOME) for the whole test
// program and the programs it starts, so that nothing reaches the user's own
// data folder (downloads keep a copy of their records there). Register once
// per program: static auto* home = ::testing::AddGlobalTestEnvironment(new
// testsupport::ScratchHome);
class ScratchHome : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("tq60_home_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "data");
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // The utility's data folder under the scratch home.
    static fs::path utilityDataDir() {
        const char* data = ::getenv("XDG_DATA_HOME");
        return fs::path(data ? data : "") / "Orvane" / "TQ-60 Utility";
    }

private:
    fs::path root_;
};

// A fresh, empty folder for each test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tq60_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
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
                 const std::string& stdinPath = "/dev/null", const std::vector<std::string>& dropEnv = {})
        : outPath_(captureDir / "stdout.txt"), errPath_(captureDir / "stderr.txt") {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, stdinPath.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool dropped = false;
            for (const auto& name : dropEnv) dropped = dropped || entry.rfind(name + "=", 0) == 0;
            if (!dropped) env.push_back(*e);
        }
        env.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), env.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // What the child has written to its standard error so far.
    std::string errSoFar() const { return slurp(errPath_); }
    void signal(int sig) { ::kill(pid_, sig); }

    ProcessRun wait() {
        ProcessRun r;
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_)
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        r.out = slurp(outPath_);
        r.err = slurp(errPath_);
        return r;
    }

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
    explicit ScopedEnv(const std::vector<Var>& vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }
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
    void SetUp() override {
        TempDirTest::SetUp();
        env_ = std::make_unique<ScopedEnv>(std::vector<ScopedEnv::Var>{
            {"HOME", (dir_ / "home").string()}, {"XDG_DATA_HOME", (dir_ / "home" / "data").string()}, {"LC_ALL", "C"}});
    }
    void TearDown() override {
        env_.reset();
        TempDirTest::TearDown();
    }

private:
    std::unique_ptr<ScopedEnv> env_;
};

inline ProcessRun runProgram(const std::string& program, std::vector<std::string> args,
                             const fs::path& captureDir) {
    return ChildProcess(program, std::move(args), captureDir).wait();
}

}  // namespace testsupport
