// Starts wxWidgets once for a GUI test program (under Xvfb) and offers helpers
// that drive the event loop.
//
// The program's windows read and write the user's data folder (preferences,
// settings): a test program gets a scratch home and data folder of its own,
// set before anything starts and removed at the end. Its version lookups go to
// a closed loopback port.
#pragma once

#include "WxAssertFails.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/window.h>

namespace tq60test {

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        scratchHome_ = std::filesystem::temp_directory_path() / ("tq60_gui_home_" + std::to_string(::getpid()));
        std::filesystem::remove_all(scratchHome_);
        std::filesystem::create_directories(scratchHome_ / "data");
        ::setenv("HOME", scratchHome_.c_str(), 1);
        // Run from the development tree: the standard streams stay those of the test.
        orva::setReleaseMode(false);
        ::setenv("XDG_DATA_HOME", (scratchHome_ / "data").c_str(), 1);
        // No window of a test reaches the maker's real server: lookups go to a
        // closed loopback port unless the test names a server of its own.
        ::setenv("TQ60_SERVER_URL", "http://127.0.0.1:1", 0);

        wxApp::SetInstance(new wxApp());
        static int argc = 1;
        static char name[] = "tq60-gui-test";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "wxWidgets could not start (no display?)";
        wxTheApp->CallOnInit();
        // A failed wx assertion fails the test instead of opening a dialog.
        failOnWxAssertions();
        wxInitAllImageHandlers();
    }
    void TearDown() override {
        wxEntryCleanup();
        std::error_code ec;
        std::filesystem::remove_all(scratchHome_, ec);
    }

private:
    std::filesystem::path scratchHome_;
};

// Serves the event loop until `done` holds or `seconds` pass; returns done().
inline bool yieldUntil(const std::function<bool()>& done, double seconds = 5.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

// Serves the event loop for a while.
inline void settle(double seconds = 0.2) {
    yieldUntil([] { return false; }, seconds);
}

// Destroys a top-level window and deletes it now (wxYield alone does not run
// the idle-time deletion).
inline void destroyNow(wxWindow* w) {
    w->Destroy();
    wxTheApp->ProcessIdle();
    settle(0.05);
}

}  // namespace tq60test

// Registers the environment in every test program that includes this header.
inline ::testing::Environment* const tq60WxEnvironment =
    ::testing::AddGlobalTestEnvironment(new tq60test::WxEnvironment());
