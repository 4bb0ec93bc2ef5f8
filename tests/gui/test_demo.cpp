// The demo under Xvfb, ended by a signal: its temporary folder (the support
// server's documents and feedback database) goes as on a normal exit.
#include "TestPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(Demo, TemporaryFolderGoesWhenASignalEndsIt) {
    const fs::path scratch = fs::temp_directory_path() / ("tq60_demo_test_" + std::to_string(::getpid()));
    fs::create_directories(scratch / "data");
    ::setenv("HOME", scratch.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        testsupport::ChildProcess demo(testpaths::kUtilityDemo, {}, scratch);
        const fs::path folder = fs::temp_directory_path() / ("tq60-demo-server-" + std::to_string(demo.pid()));
        // The server has published its documents and opened its database.
        ASSERT_TRUE(waitFor(
            [&] { return fs::exists(folder / "docs" / "TQ60Utility.txt") && fs::exists(folder / "feedback.db"); }, 30))
            << demo.errSoFar();
        ASSERT_TRUE(waitFor([&] { return demo.errSoFar().find("simulated TQ-60 on") != std::string::npos; }, 30));
        demo.signal(sig);
        const testsupport::ProcessRun ended = demo.wait();
        (void)ended;
        EXPECT_TRUE(waitFor([&] { return !fs::exists(folder); }, 10)) << folder;
    }
    fs::remove_all(scratch);
}

}  // namespace
