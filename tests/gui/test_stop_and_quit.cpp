// Closing a window while a long task runs in it, with real keys and clicks
// under Xvfb: the close box or Ctrl+Q during a download from the simulated
// TQ-60 at 9600 baud, and the close box of the data viewer (or Ctrl+Q of the
// main window) during an export. Escape, Return and the question's close box
// let the task finish; Yes stops it cleanly and then closes.
// Screenshots: question_stop_download.png, question_stop_export.png.
#include "MainWindowFixture.h"

#include "DataViewer.h"
#include "RawCopy.h"
#include "RecordGenerator.h"
#include "TestSupport.h"
#include "UiScript.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <wx/weakref.h>

namespace fs = std::filesystem;

namespace {

using tq60test::UiScript;
using Steps = std::vector<UiScript::Step>;

enum class Way { Escape, Return, CloseBox, Yes };
const char* wayName(Way w) {
    switch (w) {
    case Way::Escape: return "Escape";
    case Way::Return: return "Return";
    case Way::CloseBox: return "close box";
    case Way::Yes: return "Yes";
    }
    return "";
}

enum class Quit { CloseBox, CtrlQ };

wxDialog* questionBox(const wxString& title) {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* d = dynamic_cast<wxDialog*>(w);
        if (d && d->GetTitle() == title && d->IsShownOnScreen()) return d;
    }
    return nullptr;
}

// Steps: the window `title` asked to close, by its close box or by Ctrl+Q
// (given the keyboard first unless `focused`).
void addQuit(Steps& steps, const std::string& title, Quit quit, bool focused = false) {
    if (quit == Quit::CloseBox) {
        steps.push_back([title] { return tq60test::sendCloseBox(title); });
        return;
    }
    if (!focused) {
        steps.push_back([title] { return tq60test::focusWindow(title); });
        steps.push_back(tq60test::pause(0.2));
    }
    tq60test::addKey(steps, 'Q', wxMOD_CONTROL);
}

// Steps: the question `title` answered by `way`, after checking that No has
// the keyboard (Return keeps the task) and keeping a screenshot as `shot`.
void addAnswer(Steps& steps, const wxString& title, Way way, const std::string& shot = "") {
    const std::string t(title.utf8_str());
    steps.push_back([title] { return questionBox(title) != nullptr; });
    steps.push_back(tq60test::pause(0.3));
    steps.push_back([t] { return tq60test::focusWindow(t); });
    steps.push_back(tq60test::pause(0.2));
    steps.push_back([title, shot] {
        wxWindow* focus = wxWindow::FindFocus();
        EXPECT_TRUE(focus && focus->GetId() == wxID_NO) << title << ": Return would not answer No";
        if (!shot.empty()) {
            EXPECT_TRUE(tq60test::saveWindowShot(questionBox(title), shot));
        }
        return true;
    });
    switch (way) {
    case Way::Escape:
    case Way::Return: tq60test::addKey(steps, way == Way::Escape ? WXK_ESCAPE : WXK_RETURN); break;
    case Way::CloseBox: steps.push_back([t] { return tq60test::sendCloseBox(t); }); break;
    case Way::Yes:
        tq60test::addClick(steps, [title]() -> wxWindow* {
            wxDialog* d = questionBox(title);
            return d ? d->FindWindow(wxID_YES) : nullptr;
        });
        break;
    }
    steps.push_back([title] { return questionBox(title) == nullptr; });
}

std::set<std::string> rawCopiesNow() {
    const std::vector<std::string> copies = tq60::rawCopies(tq60::rawCopyFolder());
    return {copies.begin(), copies.end()};
}

class StopAndQuit : public tq60test::MainWindowTest {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tq60_stop_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        MainWindowTest::SetUp();
        win->testing = false;  // real boxes, answered by real input
    }
    void TearDown() override {
        for (wxWindow* w : std::vector<wxWindow*>(wxTopLevelWindows.begin(), wxTopLevelWindows.end()))
            if (auto* v = dynamic_cast<tq60::DataViewer*>(w); v && !v->IsBeingDeleted()) tq60test::destroyNow(v);
        MainWindowTest::TearDown();
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Waits for the main window to go (Yes); true when it went.
    bool windowClosed(wxWeakRef<tq60::TQ60MainGUI>& alive) {
        const bool gone = tq60test::yieldUntil(
            [&] {
                wxTheApp->ProcessIdle();
                return !alive;
            },
            10);
        if (gone) win = nullptr;
        return gone;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(StopAndQuit, QuittingDuringADownloadAsksFirst) {
    // A download at 9600 baud that takes seconds.
    tq60sim::SimOptions paced;
    paced.baud = 9600;
    useSim(paced);
    sim->generateRecords(90);
    const std::vector<std::string> records = sim->records();
    win->prefs["Communications"]["max_baud"] = 9600LL;
    chosenType = 2;
    struct Case {
        Quit quit;
        Way way;
    };
    const Case cases[] = {{Quit::CloseBox, Way::Escape},
                          {Quit::CtrlQ, Way::Return},
                          {Quit::CtrlQ, Way::CloseBox},
                          {Quit::CloseBox, Way::Yes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quit == Quit::CtrlQ ? "Ctrl+Q, " : "close box, ") + wayName(c.way));
        chosen = path(std::string("records ") + wayName(c.way) + ".csv");
        sim->clearLog();
        const std::set<std::string> copiesBefore = rawCopiesNow();
        wxWeakRef<tq60::TQ60MainGUI> alive(win);
        Steps steps;
        steps.push_back([&] { return sim->commandCount("ack") > 0; });  // the transfer is under way
        addQuit(steps, "TQ-60 Utility", c.quit);
        addAnswer(steps, "Download Running", c.way, c.way == Way::Escape ? "question_stop_download.png" : "");
        if (c.way != Way::Yes) addAnswer(steps, "Erase", Way::Escape);  // the download ended as usual
        UiScript script(std::move(steps), 60);
        clickButton(win->downloadbtn);
        EXPECT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, 60)) << "the script did not end";
        EXPECT_EQ(cable.open, 0);  // the port is released
        EXPECT_EQ(sim->records(), records);
        if (c.way != Way::Yes) {
            // The download went on to its end, and the utility stays.
            EXPECT_EQ(testsupport::slurp(chosen).substr(0, 11), "Record Type");
            tq60test::settle(0.3);
            wxTheApp->ProcessIdle();
            ASSERT_TRUE(alive) << "the utility quit";
            EXPECT_TRUE(win->IsShown());
            EXPECT_TRUE(idle());
            continue;
        }
        // Yes: stopped, no file, what arrived kept in the data folder, then the utility quits.
        EXPECT_FALSE(fs::exists(chosen));
        std::vector<std::string> added;
        for (const std::string& copy : rawCopiesNow())
            if (!copiesBefore.count(copy)) added.push_back(copy);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_NE(added[0].find("-partial.raw"), std::string::npos) << added[0];
        std::vector<std::string> kept;
        std::istringstream in(testsupport::slurp(added[0]));
        for (std::string line; std::getline(in, line);) kept.push_back(line);
        ASSERT_FALSE(kept.empty());
        ASSERT_LT(kept.size(), records.size());
        EXPECT_EQ(kept, std::vector<std::string>(records.begin(), records.begin() + long(kept.size())));
        EXPECT_TRUE(windowClosed(alive)) << "the utility did not quit";
    }
}

TEST_F(StopAndQuit, ClosingDuringAnExportAsksFirst) {
    // A viewer of records enough for an export that takes a while.
    const tq60::OutputTables tables = tq60::buildOutputTables(tq60sim::generateSets(12000), tq60::kTimeFormat24h, true);
    struct Case {
        bool fromMainWindow;  // Ctrl+Q of the utility, else the viewer's close box
        Way way;
    };
    const Case cases[] = {{false, Way::Escape}, {false, Way::Return}, {false, Way::Yes}, {true, Way::Yes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fromMainWindow ? "Ctrl+Q, " : "viewer's close box, ") + wayName(c.way));
        tq60::RecordFile file;
        file.tables = tables;
        auto* viewer = new tq60::DataViewer(win, path("records.csv"), file, tq60::kTimeFormat24h);
        wxWeakRef<tq60::DataViewer> viewerAlive(viewer);
        wxWeakRef<tq60::TQ60MainGUI> alive(win);
        viewer->Show();
        const std::string title(viewer->GetTitle().utf8_str());
        chosen = path(std::string("export ") + wayName(c.way) + (c.fromMainWindow ? " main" : "") + ".csv");
        chosenType = 2;
        Steps steps;
        steps.push_back([viewer] { return viewer->IsShownOnScreen(); });
        // The keyboard where the quit comes from, then File, Export... of
        // the viewer: the quit follows at once.
        steps.push_back([&] { return tq60test::focusWindow(c.fromMainWindow ? "TQ-60 Utility" : title); });
        steps.push_back(tq60test::pause(0.3));
        steps.push_back([viewer] {
            const int id = viewer->GetMenuBar()->FindMenuItem("File", "Export...");
            wxQueueEvent(viewer, new wxCommandEvent(wxEVT_MENU, id));
            return true;
        });
        steps.push_back([&] { return viewerAlive && viewerAlive->exporting(); });
        addQuit(steps, c.fromMainWindow ? "TQ-60 Utility" : title, c.fromMainWindow ? Quit::CtrlQ : Quit::CloseBox,
                true);
        addAnswer(steps, "Export Running", c.way, c.way == Way::Escape ? "question_stop_export.png" : "");
        UiScript script(std::move(steps), 60);
        EXPECT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, 60)) << "the script did not end";
        EXPECT_TRUE(tq60test::yieldUntil([&] { return !viewerAlive || !viewerAlive->exporting(); }, 30));
        if (c.way != Way::Yes) {
            // The export went on to its end; the viewer stays.
            EXPECT_EQ(testsupport::slurp(chosen).substr(0, 11), "Record Type");
            tq60test::settle(0.3);
            ASSERT_TRUE(viewerAlive);
            EXPECT_TRUE(viewerAlive->IsShown());
            tq60test::destroyNow(viewerAlive.get());
            continue;
        }
        // Yes: the export stopped, no file (nor its temporary), and the window closed.
        tq60test::yieldUntil(
            [&] {
                wxTheApp->ProcessIdle();
                return !viewerAlive;
            },
            10);
        EXPECT_FALSE(viewerAlive) << "the viewer stayed";
        EXPECT_FALSE(fs::exists(chosen));
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_EQ(e.path().filename().string().find("Yes"), std::string::npos) << e.path();
        if (c.fromMainWindow) {
            EXPECT_TRUE(windowClosed(alive)) << "the utility did not quit";
        }
    }
}
