// Opening a large record file in the data viewer, under Xvfb with real input:
// the file is read on a worker thread while a small window shows a gauge and
// Cancel; Cancel clicked, and Escape, end the open with no viewer and no
// message, and the main window goes on answering (it opens a small file next).
// Screenshot: viewer_opening.png.
#include "MainWindowFixture.h"
#include "ViewerFixture.h"

#include "DataViewer.h"
#include "OpenProgress.h"
#include "RecordGenerator.h"
#include "UiScript.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <wx/button.h>
#include <wx/gauge.h>

namespace fs = std::filesystem;

namespace {

using tq60::DataViewer;
using tq60::OpenProgress;
using tq60test::UiScript;
using Steps = std::vector<UiScript::Step>;

DataViewer* viewer() { return tq60test::shownViewer(); }

OpenProgress* opening() {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* d = dynamic_cast<OpenProgress*>(w);
        if (d && d->IsShownOnScreen() && d->IsModal()) return d;
    }
    return nullptr;
}

class ViewerOpen : public tq60test::ViewerWindowTest {};

}  // namespace

TEST_F(ViewerOpen, CancelAndEscapeEndASlowOpenAndTheMainWindowGoesOn) {
    // 1,500,000 record lines (about 130 MB): seconds of reading.
    const auto lines = tq60sim::generateRecords(30000);
    {
        std::ofstream out(path("large.raw"), std::ios::binary);
        for (int i = 0; i < 50; ++i)
            for (const auto& l : lines) out << l << '\n';
    }
    tq60::GenOutputTable(lines, path("small.csv"));

    using Clock = std::chrono::steady_clock;
    Clock::time_point cancelledAt, closedAt;
    int gaugeSeen = 0;
    Steps steps;
    auto openLarge = [&](Steps& s) {
        s.push_back([&] {
            chosen = path("large.raw");
            return tq60test::focusWindow("TQ-60 Utility");
        });
        s.push_back(tq60test::pause(0.3));
        tq60test::addKey(s, 'O', wxMOD_CONTROL);
        // The small window comes, and its gauge moves.
        s.push_back([] { return opening() != nullptr; });
        s.push_back([&] {
            gaugeSeen = opening()->gauge->GetValue();
            return gaugeSeen > 0;
        });
    };
    auto closed = [&](Steps& s) {
        s.push_back([&] {
            if (opening()) return false;
            closedAt = Clock::now();
            return true;
        });
    };
    // Cancel clicked.
    openLarge(steps);
    steps.push_back([] {
        EXPECT_TRUE(tq60test::saveWindowShot(opening(), "viewer_opening.png"));
        return true;
    });
    tq60test::addClick(steps, [] { return opening() ? opening()->cancelButton : nullptr; });
    steps.push_back([&] {
        cancelledAt = Clock::now();
        return true;
    });
    closed(steps);
    steps.push_back([&] {
        EXPECT_LT(closedAt - cancelledAt, std::chrono::seconds(2));
        EXPECT_EQ(viewer(), nullptr);
        return true;
    });
    // Escape.
    openLarge(steps);
    steps.push_back([&] {
        cancelledAt = Clock::now();
        return true;
    });
    tq60test::addKey(steps, WXK_ESCAPE);
    closed(steps);
    steps.push_back([&] {
        EXPECT_LT(closedAt - cancelledAt, std::chrono::seconds(2));
        EXPECT_EQ(viewer(), nullptr);
        return true;
    });
    // The main window answers: a small file opens at once.
    steps.push_back([&] {
        chosen = path("small.csv");
        return tq60test::focusWindow("TQ-60 Utility");
    });
    steps.push_back(tq60test::pause(0.3));
    tq60test::addKey(steps, 'O', wxMOD_CONTROL);
    steps.push_back([] { return viewer() != nullptr; });
    UiScript script(steps, 90);
    ASSERT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, 100));

    EXPECT_GT(gaugeSeen, 0);
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(viewer()->GetTitle(), "small.csv - TQ-60 Data Viewer");
    EXPECT_TRUE(win->recordedBoxes.empty()) << win->recordedBoxes[0].message;  // a cancel says nothing
    EXPECT_TRUE(win->IsEnabled());
}
