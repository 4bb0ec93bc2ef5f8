// The utility as a program, started with named pipes where it reads its own
// files (preferences, settings, default.log) and with a pipe named on its
// command line: it never waits on them, it starts.
#include "TestPaths.h"
#include "TestSupport.h"
#include "UiScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using testsupport::ChildProcess;
using testsupport::ProcessRun;

// Waits (up to `seconds`) until a window titled `title` is there, and presses its close box.
bool closeWhenShown(const std::string& title, double seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (tq60test::sendCloseBox(title)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class StartFiles : public testsupport::ScratchHomeTest {
protected:
    void SetUp() override {
        ScratchHomeTest::SetUp();
        // Lookups at start go to a closed loopback port.
        env_ = std::make_unique<testsupport::ScopedEnv>(
            std::initializer_list<testsupport::ScopedEnv::Var>{{"TQ60_SERVER_URL", "http://127.0.0.1:9"}});
        fs::create_directories(dataDir());
    }
    void TearDown() override {
        env_.reset();
        ScratchHomeTest::TearDown();
    }
    fs::path dataDir() const { return dir_ / "home" / "data" / "Orvane" / "TQ-60 Utility"; }
    static fs::file_type typeOf(const fs::path& p) { return fs::symlink_status(p).type(); }

private:
    std::unique_ptr<testsupport::ScopedEnv> env_;
};

TEST_F(StartFiles, PipesInPlaceOfItsFilesNeverHoldTheStart) {
    for (const char* name : {"TQ-60 Utility preferences.pickle", "TQ-60 Utility settings.dat", "default.log"})
        ASSERT_EQ(::mkfifo((dataDir() / name).c_str(), 0600), 0) << name;
    ChildProcess program(testpaths::kUtility, {}, dir_);
    // The window comes, with the warning that the preferences file was set aside.
    ASSERT_TRUE(closeWhenShown("Preferences")) << program.errSoFar();
    ASSERT_TRUE(closeWhenShown("TQ-60 Utility")) << program.errSoFar();
    const ProcessRun run = program.wait();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(typeOf(dataDir() / "TQ-60 Utility preferences.pickle.damaged"), fs::file_type::fifo);
    EXPECT_EQ(typeOf(dataDir() / "TQ-60 Utility preferences.pickle"), fs::file_type::not_found);
    // The log's pipe is refused (output stays on the standard streams) and left where it is.
    EXPECT_NE(run.err.find("default.log: it is not a regular file"), std::string::npos) << run.err;
    EXPECT_EQ(typeOf(dataDir() / "default.log"), fs::file_type::fifo);
    EXPECT_EQ(typeOf(dataDir() / "TQ-60 Utility settings.dat"), fs::file_type::fifo);
}

TEST_F(StartFiles, APipeNamedOnTheCommandLineIsRefusedWithAMessage) {
    const fs::path pipe = dir_ / "records.raw";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ChildProcess program(testpaths::kUtility, {pipe.string()}, dir_);
    ASSERT_TRUE(closeWhenShown("Open Record File")) << program.errSoFar();
    const ProcessRun run = program.wait();
    EXPECT_NE(testsupport::slurp(dataDir() / "default.log")
                  .find("Cannot open " + pipe.string() + ": it is not a regular file."),
              std::string::npos);
}

}  // namespace
