// The main window's test with a scratch folder of the test's own, for the
// tests of the data viewer: the viewer shown, and every viewer destroyed when
// the test ends.
#pragma once

#include "DataViewer.h"
#include "MainWindowFixture.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include <wx/toplevel.h>

namespace tq60test {

// The data viewer on the screen, or nullptr.
inline tq60::DataViewer* shownViewer() {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* v = dynamic_cast<tq60::DataViewer*>(w);
        if (v && v->IsShownOnScreen() && !v->IsBeingDeleted()) return v;
    }
    return nullptr;
}

class ViewerWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("tq60_viewer_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        while (tq60::DataViewer* v = shownViewer()) destroyNow(v);
        MainWindowTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

}  // namespace tq60test
