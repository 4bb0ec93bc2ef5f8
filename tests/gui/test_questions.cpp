// Every question the main window asks, answered with real keys and clicks
// under Xvfb: Escape, the close box and (where Yes cannot be taken back)
// Return change nothing; Yes still does what it says. Among them the question
// that quitting during a download (the close box or Ctrl+Q) and closing the
// data viewer during an export ask. Against the simulated
// TQ-60, our support server on loopback and the toolkit's own file chooser.
#include "MainWindowFixture.h"

#include "BrowserLog.h"
#include "DataViewer.h"
#include "DownloadFile.h"
#include "FileChooserInput.h"
#include "PreferencesGUI.h"
#include "RawCopy.h"
#include "RecordGenerator.h"
#include "SupportServer.h"
#include "TestSupport.h"
#include "UiScript.h"
#include "UtilityPrefs.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <wx/msgdlg.h>  // before the generic dialog, which builds on it

#include <wx/checkbox.h>
#include <wx/generic/msgdlgg.h>
#include <wx/notebook.h>
#include <wx/weakref.h>

namespace fs = std::filesystem;

namespace {

using testsupport::slurp;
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
const Way kEveryWay[] = {Way::Escape, Way::Return, Way::CloseBox, Way::Yes};

// A message box (a question) on the screen with this title, modal or not.
wxDialog* questionBox(const wxString& title) {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* d = dynamic_cast<wxDialog*>(w);
        if (d && d->GetTitle() == title && d->IsShownOnScreen()) return d;
    }
    return nullptr;
}

// Steps: wait for the question `title`, keep a screenshot as `shot` (unless
// empty), check that Return would give `enterId`, and answer it by `way`.
void addAnswer(Steps& steps, const wxString& title, Way way, int enterId, const std::string& shot = "") {
    const std::string t(title.utf8_str());
    steps.push_back([title] { return questionBox(title) != nullptr; });
    steps.push_back(tq60test::pause(0.3));
    // As a window manager does with a new window: it gets the keyboard.
    steps.push_back([t] { return tq60test::focusWindow(t); });
    steps.push_back(tq60test::pause(0.2));
    steps.push_back([title, enterId, shot] {
        wxDialog* d = questionBox(title);
        // The default button has the keyboard focus: Return presses it.
        wxWindow* focus = wxWindow::FindFocus();
        EXPECT_TRUE(focus && focus->GetId() == enterId)
            << title << ": the focus is on " << (focus ? focus->GetId() : 0) << ", not " << enterId;
        if (!shot.empty()) {
            EXPECT_TRUE(tq60test::saveWindowShot(d, shot));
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

// Quitting while a task runs (test_questions below): the utility asked to
// close by its close box or by Ctrl+Q (given the keyboard first unless
// `focused`).
enum class Quit { CloseBox, CtrlQ };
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

std::set<std::string> rawCopiesNow() {
    const std::vector<std::string> copies = tq60::rawCopies(tq60::rawCopyFolder());
    return {copies.begin(), copies.end()};
}

// Waits for the window to go (quit); true when it went.
bool windowGone(wxWeakRef<tq60::TQ60MainGUI>& alive) {
    return tq60test::yieldUntil(
        [&] {
            wxTheApp->ProcessIdle();
            return !alive;
        },
        10);
}

// Steps: the information box `title` closed with Return.
void addOk(Steps& steps, const wxString& title) { addAnswer(steps, title, Way::Return, wxID_OK); }

class Questions : public tq60test::MainWindowTest {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tq60_questions_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "docs");
        fs::create_directories(dir_ / "out");
        server_ = std::make_unique<testsupport::SupportServerProcess>(
            dir_, std::vector<std::string>{"--documents", (dir_ / "docs").string()});
        serverUrl = server_->base();
        MainWindowTest::SetUp();
        win->testing = false;  // real boxes, answered by real input
        records_ = tq60sim::generateSets(3);
        sim->setRecords(records_);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        server_.reset();
        fs::remove_all(dir_);
    }

    // Runs `start` (a command that asks) with the script running inside it.
    void run(Steps steps, const std::function<void()>& start, double limit = 40) {
        UiScript script(std::move(steps), limit);
        start();
        EXPECT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, limit)) << "the script did not end";
        EXPECT_TRUE(tq60test::yieldUntil([&] { return idle(); }, 10));
    }

    void publish(const std::string& name, const std::string& body) {
        std::ofstream(dir_ / "docs" / name, std::ios::binary) << body;
    }
    std::string out(const std::string& name) const { return (dir_ / "out" / name).string(); }

    fs::path dir_;
    std::unique_ptr<testsupport::SupportServerProcess> server_;
    std::vector<std::string> records_;
    tq60test::BrowserLog browser;
};

TEST_F(Questions, EraseFromTheButton) {
    for (Way way : kEveryWay) {
        SCOPED_TRACE(wayName(way));
        sim->setRecords(records_);
        Steps steps;
        addAnswer(steps, "Confirm Erase", way, wxID_NO, way == Way::Escape ? "question_confirm_erase.png" : "");
        if (way == Way::Yes) addOk(steps, "Erase Complete");
        run(std::move(steps), [&] { clickButton(win->erasebtn); });
        EXPECT_EQ(sim->records().empty(), way == Way::Yes);
    }
}

TEST_F(Questions, EraseOfferedAfterADownload) {
    for (Way way : kEveryWay) {
        SCOPED_TRACE(wayName(way));
        sim->setRecords(records_);
        chosen = out(std::string("records ") + wayName(way) + ".txt");
        chosenType = 1;
        Steps steps;
        addAnswer(steps, "Erase", way, wxID_NO, way == Way::Escape ? "question_erase_after_download.png" : "");
        if (way == Way::Yes) addOk(steps, "Erase Complete");
        run(std::move(steps), [&] { clickButton(win->downloadbtn); });
        EXPECT_TRUE(fs::exists(chosen));
        EXPECT_EQ(sim->records().empty(), way == Way::Yes);
    }
}

TEST_F(Questions, ViewDataNeverHidesTheEraseQuestion) {
    chosen = out("records.csv");
    chosenType = 2;
    wxWeakRef<wxWindow> viewer;
    Steps steps;
    steps.push_back([] { return questionBox("Erase") != nullptr; });
    steps.push_back(tq60test::pause(0.3));
    tq60test::addClick(steps, []() -> wxWindow* {
        wxDialog* box = questionBox("Erase");
        return box ? box->FindWindow(orva::kBoxActionId) : nullptr;
    });
    const std::string viewerTitle = "records.csv - TQ-60 Data Viewer";
    steps.push_back([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (w->GetLabel() == viewerTitle && w->IsShownOnScreen()) viewer = w;
        return viewer.get() != nullptr;
    });
    steps.push_back(tq60test::pause(0.5));
    steps.push_back([&] {
        // The box is above the viewer, and the window system keeps it there.
        const std::vector<tq60test::ShownWindow> shown = tq60test::shownWindows();
        const auto at = [&](const std::string& t) {
            return std::find_if(shown.begin(), shown.end(), [&](const auto& w) { return w.title == t; }) -
                   shown.begin();
        };
        const auto box = at("Erase"), viewerAt = at(viewerTitle);
        EXPECT_GT(box, viewerAt);
        EXPECT_LT(viewerAt, static_cast<std::ptrdiff_t>(shown.size())) << "no viewer on the screen";
        if (box < static_cast<std::ptrdiff_t>(shown.size())) {
            EXPECT_EQ(shown[static_cast<size_t>(box)].transientFor, viewerTitle);
        }
        EXPECT_TRUE(tq60test::saveWindowShot(questionBox("Erase"), "question_erase_over_viewer.png"));
        return true;
    });
    addAnswer(steps, "Erase", Way::Escape, wxID_NO);
    run(std::move(steps), [&] { clickButton(win->downloadbtn); });
    EXPECT_EQ(sim->records(), records_);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->IsShown());  // the viewer stays for as long as the user wants it
    tq60test::destroyNow(viewer.get());
}

// The download's file chooser itself: the proposed name takes the ending of
// the type chosen, and the replace question comes once, about that file, only
// when it exists.
TEST_F(Questions, ReplaceQuestionFromTheRealChooser) {
    orva::setFileChooserHook({});
    tq60::rememberDownloadFolder(win->identity().title, out("any"));
    const std::string proposed = tq60::proposedDownloadName(tq60sim::SimOptions().serialNumber, std::time(nullptr));
    const std::string csvName = proposed.substr(0, proposed.rfind('.')) + ".csv";
    const std::string csv = out(csvName);
    struct Case {
        std::optional<Way> way;  // none: no file there, nothing to ask
        bool written;
    };
    const Case cases[] = {
        {std::nullopt, true}, {Way::Escape, false}, {Way::Return, false}, {Way::CloseBox, false}, {Way::Yes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way ? wayName(*c.way) : "no file there");
        fs::remove(csv);
        if (c.way) std::ofstream(csv, std::ios::binary) << "old bytes";
        sim->setRecords(records_);
        Steps steps;
        tq60test::addFileTypePick(steps, "Save file as", 2);
        steps.push_back([&] {
            EXPECT_EQ(tq60test::chooserName(tq60test::fileChooser("Save file as")), csvName);
            if (!c.way) {
                EXPECT_TRUE(tq60test::saveChooserShot("Save file as", "chooser_csv_chosen.png"));
            }
            return true;
        });
        tq60test::addChooserAccept(steps, "Save file as");
        if (c.way) {
            steps.push_back([&] {
                auto* box = dynamic_cast<wxGenericMessageDialog*>(questionBox("Save file as"));
                if (!box) return false;
                EXPECT_EQ(std::string(box->GetMessage().utf8_str()),
                          "The file " + csv + " already exists.\nDo you want to replace it?");
                return true;
            });
            addAnswer(steps, "Save file as", *c.way, wxID_NO, *c.way == Way::Escape ? "question_replace_file.png" : "");
        }
        if (c.written) addAnswer(steps, "Erase", Way::Escape, wxID_NO);
        run(std::move(steps), [&] { clickButton(win->downloadbtn); });
        EXPECT_EQ(slurp(csv) == "old bytes", !c.written);
        EXPECT_EQ(sim->records(), records_);
        // Only the file of the type chosen: no .xls beside it.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "out")) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{csvName});
    }
}

TEST_F(Questions, SoftwareUpdateQuestionAtStartAndFromTheHelpMenu) {
    publish("TQ60Utility.txt", "1.5 " + server_->base() + "/download\n");
    for (Way way : {Way::Escape, Way::Return, Way::CloseBox}) {
        SCOPED_TRACE(wayName(way));
        // At start (the check is on by default).
        Steps steps;
        addAnswer(steps, "Software Status", way, wxID_NO, way == Way::Escape ? "question_update.png" : "");
        UiScript script(std::move(steps));
        tq60::CommSeams seams;
        seams.portList = [] { return std::vector<std::string>{}; };
        seams.serverUrl = server_->base();
        auto* other = new tq60::TQ60MainGUI(seams);
        wxWeakRef<tq60::TQ60MainGUI> alive(other);
        other->Show();
        ASSERT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, 15));
        tq60test::settle(0.3);
        wxTheApp->ProcessIdle();
        EXPECT_TRUE(alive) << "the utility closed";
        if (alive) tq60test::destroyNow(alive.get());

        // From the Help menu.
        Steps again;
        addAnswer(again, "Software Status", way, wxID_NO);
        run(std::move(again), [&] { chooseMenu("Help", "Check for Software Updates"); });
        wxTheApp->ProcessIdle();
        EXPECT_TRUE(win->IsShown());
        EXPECT_TRUE(browser.opened.empty());
    }
}

TEST_F(Questions, FirmwareQuestion) {
    publish("TQ60Firmware.txt", "1.60 " + server_->base() + "/download\n");
    // Yes opens the download page: only a click on it does.
    const std::pair<Way, bool> cases[] = {
        {Way::Escape, false}, {Way::CloseBox, false}, {Way::Return, false}, {Way::Yes, true}};
    for (const auto& [way, opens] : cases) {
        SCOPED_TRACE(wayName(way));
        browser.opened.clear();
        Steps steps;
        addAnswer(steps, "Firmware Status", way, wxID_NO, way == Way::Escape ? "question_firmware.png" : "");
        run(std::move(steps), [&] { chooseMenu("Help", "Check for Firmware Updates"); });
        EXPECT_EQ(browser.opened.size(), opens ? 1u : 0u);
    }
}

TEST_F(Questions, PreferencesClosedWithEscapeOrTheCloseBoxChangeNothing) {
    // Values the dialog can show as they are (the fixture's one retry is below its range).
    win->prefs = tq60::defaultPreferences();
    const orva::PrefsMap before = win->prefs;
    const auto headers = [] {
        auto* d = tq60test::modalDialog("TQ-60 Utility Preferences");
        auto* nb = d ? dynamic_cast<wxNotebook*>(d->GetChildren().GetFirst()->GetData()) : nullptr;
        auto* page = nb ? dynamic_cast<tq60::wxDataFileTab*>(nb->GetPage(0)) : nullptr;
        return page ? page->headersCB : nullptr;
    };
    for (Way way : {Way::Escape, Way::CloseBox}) {
        SCOPED_TRACE(wayName(way));
        const char* title = "TQ-60 Utility Preferences";
        Steps steps;
        steps.push_back([title] { return tq60test::modalDialog(title) != nullptr; });
        steps.push_back(tq60test::pause(0.3));
        // A change made in it, then left.
        tq60test::addClick(steps, [&] { return headers(); });
        steps.push_back([&] { return headers() && !headers()->GetValue(); });
        if (way == Way::Escape) {
            steps.push_back([title] { return tq60test::focusWindow(title); });
            tq60test::addKey(steps, WXK_ESCAPE);
        } else {
            steps.push_back([title] { return tq60test::sendCloseBox(title); });
        }
        steps.push_back([title] { return tq60test::modalDialog(title) == nullptr; });
        run(std::move(steps), [&] {
            ASSERT_TRUE(tq60test::focusWindow("TQ-60 Utility"));
            tq60test::settle(0.1);
            wxUIActionSimulator().Char('K', wxMOD_CONTROL);
        });
        EXPECT_EQ(win->prefs, before);
        EXPECT_TRUE(win->IsShown());
    }
}

TEST_F(Questions, QuittingDuringADownloadAsksFirst) {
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
        chosen = out(std::string("records ") + wayName(c.way) + ".csv");
        sim->clearLog();
        const std::set<std::string> copiesBefore = rawCopiesNow();
        wxWeakRef<tq60::TQ60MainGUI> alive(win);
        Steps steps;
        steps.push_back([&] { return sim->commandCount("ack") > 0; });  // the transfer is under way
        addQuit(steps, "TQ-60 Utility", c.quit);
        addAnswer(steps, "Download Running", c.way, wxID_NO, c.way == Way::Escape ? "question_stop_download.png" : "");
        if (c.way != Way::Yes) addAnswer(steps, "Erase", Way::Escape, wxID_NO);  // the download ended as usual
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
        EXPECT_TRUE(windowGone(alive)) << "the utility did not quit";
        win = nullptr;
    }
}

TEST_F(Questions, QuittingDuringASearchAsksFirst) {
    // No port answers: the search asks each port at every rate for a while.
    tq60sim::Faults silent;
    silent.silenceAfterBytes = 0;
    sim->setFaults(silent);
    for (const Way way : {Way::Escape, Way::Yes}) {
        SCOPED_TRACE(wayName(way));
        wxWeakRef<tq60::TQ60MainGUI> alive(win);
        Steps steps;
        steps.push_back([&] { return !win->findbtn->IsEnabled(); });  // the search is under way
        addQuit(steps, "TQ-60 Utility", way == Way::Yes ? Quit::CtrlQ : Quit::CloseBox);
        addAnswer(steps, "Search Running", way, wxID_NO);
        // No: the search goes on and ends with its box.
        if (way != Way::Yes) addOk(steps, "Find the TQ-60");
        UiScript script(std::move(steps), 60);
        chooseMenu("Actions", "Find the TQ-60...");
        EXPECT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, 60)) << "the script did not end";
        EXPECT_EQ(cable.open, 0);
        if (way != Way::Yes) {
            tq60test::settle(0.3);
            wxTheApp->ProcessIdle();
            ASSERT_TRUE(alive) << "the utility quit";
            EXPECT_TRUE(idle());
            continue;
        }
        EXPECT_TRUE(windowGone(alive)) << "the utility did not quit";
        win = nullptr;
    }
}

TEST_F(Questions, ClosingDuringAnExportAsksFirst) {
    // A viewer of records enough for an export that takes a while.
    const tq60::OutputTables tables = tq60::buildOutputTables(tq60sim::generateSets(60000), tq60::kTimeFormat24h, true);
    struct Case {
        bool fromMainWindow;  // Ctrl+Q of the utility, else the viewer's close box
        Way way;
    };
    const Case cases[] = {{false, Way::Escape}, {false, Way::Return}, {false, Way::Yes}, {true, Way::Yes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fromMainWindow ? "Ctrl+Q, " : "viewer's close box, ") + wayName(c.way));
        tq60::RecordFile file;
        file.tables = tables;
        auto* viewer = new tq60::DataViewer(win, out("records.csv"), file, tq60::kTimeFormat24h);
        wxWeakRef<tq60::DataViewer> viewerAlive(viewer);
        wxWeakRef<tq60::TQ60MainGUI> alive(win);
        viewer->Show();
        const std::string title(viewer->GetTitle().utf8_str());
        chosen = out(std::string("export ") + wayName(c.way) + (c.fromMainWindow ? " main" : "") + ".csv");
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
        addAnswer(steps, "Export Running", c.way, wxID_NO, c.way == Way::Escape ? "question_stop_export.png" : "");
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
        for (const auto& e : fs::directory_iterator(dir_ / "out"))
            EXPECT_EQ(e.path().filename().string().find("Yes"), std::string::npos) << e.path();
        if (c.fromMainWindow) {
            EXPECT_TRUE(windowGone(alive)) << "the utility did not quit";
            win = nullptr;
        }
    }
}

}  // namespace
