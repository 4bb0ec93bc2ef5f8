/*
 * Implements the shared test helpers: whole-file reads and writes, a deterministic byte pattern,
 * scratch folders per program and per test, environment overrides, and child processes started
 * with posix_spawn whose standard streams are redirected to files. ScratchHomeTest layers a
 * ScopedEnv on top of TempDirTest. Setup creates the folder and then changes the environment, and
 * teardown restores the environment before removing the folder. ChildProcess kills and reaps a
 * child that is still running when the object is destroyed, and wait reads the captured output
 * only after reaping.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& p, const std::string& bytes) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    // The temporary stream is flushed and closed at the end of this statement.
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string binaryBytes(size_t n) {
    std::string s(n, '\0');
    // 131 is odd, so each block of 256 consecutive bytes holds every value once, and i / 256
    // shifts each block by one. Example: i = 1 gives 131, and i = 256 gives (33536 + 1) & 0xff =
    // 1, where block 0 has 0.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 256) & 0xff);
    return s;
}

void ScratchHome::SetUp() {
    // The pid keeps separate test programs apart, and remove_all clears whatever a run with the
    // same pid left behind.
    root_ = fs::temp_directory_path() / ("tq60_home_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data");
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
}

void ScratchHome::TearDown() {
    std::error_code ec;
    // Uses the error_code overload so that a failed removal does not throw out of teardown.
    fs::remove_all(root_, ec);
}

fs::path ScratchHome::utilityDataDir() {
    const char* data = ::getenv("XDG_DATA_HOME");
    // If XDG_DATA_HOME is unset, the result is a relative path.
    return fs::path(data ? data : "") / "Orvane" / "TQ-60 Utility";
}

void TempDirTest::SetUp() {
    dir_ = fs::temp_directory_path() / ("tq60_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

void TempDirTest::TearDown() { fs::remove_all(dir_); }

ChildProcess::ChildProcess(const std::string& program, std::vector<std::string> args, const fs::path& captureDir,
                           const std::string& stdinPath, const std::vector<std::string>& dropEnv)
    : outPath_(captureDir / "stdout.txt"), errPath_(captureDir / "stderr.txt") {
    // argv[0] is the program path. The argv pointers point into `args`, which outlives the
    // posix_spawn call.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, stdinPath.c_str(), O_RDWR | O_NOCTTY, 0);
    // Both capture files are truncated at each start, so a run in a reused folder replaces the
    // earlier output.
    posix_spawn_file_actions_addopen(&fa, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool dropped = false;
        // Matches "NAME=" as a prefix, so dropping DISPLAY does not also drop a variable such as
        // DISPLAY2.
        for (const auto& name : dropEnv) dropped = dropped || entry.rfind(name + "=", 0) == 0;
        if (!dropped) env.push_back(*e);
    }
    env.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

ProcessRun ChildProcess::wait() {
    ProcessRun r;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_)
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Clearing pid_ means a second wait or the destructor does not wait again, but the capture
    // files are still read.
    pid_ = -1;
    r.out = slurp(outPath_);
    r.err = slurp(errPath_);
    return r;
}

ScopedEnv::ScopedEnv(const std::vector<Var>& vars) {
    for (const auto& [name, value] : vars) {
        const char* old = std::getenv(name.c_str());
        // Saves the value from before this change. With a name given twice, the reverse restore in
        // the destructor ends with the original value.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

ScopedEnv::~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
}

void ScratchHomeTest::SetUp() {
    TempDirTest::SetUp();
    env_ = std::make_unique<ScopedEnv>(std::vector<ScopedEnv::Var>{
        {"HOME", (dir_ / "home").string()}, {"XDG_DATA_HOME", (dir_ / "home" / "data").string()}, {"LC_ALL", "C"}});
}

void ScratchHomeTest::TearDown() {
    // The environment is restored before the folder that HOME pointed into is removed.
    env_.reset();
    TempDirTest::TearDown();
}

ProcessRun runProgram(const std::string& program, std::vector<std::string> args, const fs::path& captureDir) {
    return ChildProcess(program, std::move(args), captureDir).wait();
}

}  // namespace testsupport
