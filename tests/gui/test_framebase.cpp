// The frame base: construction order and hooks, the menu bar built from menu
// rows, the software update check, and the progress status bar.
#include "WxTestEnv.h"

#include "BrowserLog.h"
#include "DataDir.h"
#include "MainGUI.h"
#include "Preferences.h"
#include "orvaLogging.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/accel.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>

namespace {

// A lookup that the test lets answer when it chooses (it runs off the GUI thread).
class HeldLookup {
public:
    // Blocks the calling worker thread until release() is called. It first marks started so the
    // test can see that the lookup is under way. Once released, it answers version 1.5, which is
    // newer than the frame's 1.4.
    orva::LatestVersion wait() {
        std::unique_lock<std::mutex> lock(m_);
        started_ = true;
        cv_.wait(lock, [this] { return released_; });
        return {{1, 5}, "https://example.invalid/held"};
    }
    // Sets the flag under the mutex before notifying, so a waiter checking the predicate cannot
    // miss the release. notify_all wakes every waiting lookup.
    void release() {
        std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
    }
    // Read under the same mutex that wait() holds, since wait() sets the flag on the worker thread
    // while the test polls here on the GUI thread.
    bool started() {
        std::lock_guard<std::mutex> lock(m_);
        return started_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    // Neither flag is ever reset, so one HeldLookup serves one round of waiting and releasing.
    bool started_ = false, released_ = false;
};

// Each SampleFrame takes a copy of these settings. The defaults give a frame with no update check
// at start, an all-zero latest version and an empty menu.
struct FrameSetup {
    // An empty name leaves the frame's defaultIcon not OK, as the first test checks.
    std::string iconName = "tq60.ico";
    bool checkUpdates = false;
    // Returned by the stubbed lookup. The all-zero value yields the "Unable to check" message, or
    // silence for the quiet check.
    std::vector<int> latest{0, 0, 0};
    // When empty, answerBox is left as the base class sets it.
    std::optional<int> answer;  // to the out-of-date question
    orva::MenuData menu;
    HeldLookup* held = nullptr;  // answers when released instead of at once
};

using tq60test::BrowserLog;

class SampleFrame : public orva::MainGUI {
public:
    // Hooks, answerBox and the lookup are installed before construct(), because construct() calls
    // the overrides and may start a lookup. The title passed to the base is not the one the frame
    // ends up with; the test expects the identity's title.
    SampleFrame(const FrameSetup& s, std::vector<std::string>& calls)
        : orva::MainGUI(identity(s), nullptr, wxID_ANY, "ignored title"), setup_(s), calls_(calls) {
        testing = true;
        // Answers each question box with the setup's fixed button id instead of showing a dialog.
        if (s.answer) answerBox = [a = *s.answer](const orva::RecordedBox&) { return std::optional<int>(a); };
        // Called on a worker thread: it touches nothing but its own copies.
        latestUtilityVersion = [latest = s.latest, held = s.held, lookups = lookups]() -> orva::LatestVersion {
            // Counted before any waiting, so a held lookup already shows as one lookup while it is
            // blocked.
            ++*lookups;
            if (held) return held->wait();
            return {latest, "https://example.invalid/installer"};
        };
        construct();
    }
    // Declared before setup_ and calls_, so it is already initialised when the constructor body
    // copies it into the lookup closure.
    std::shared_ptr<std::atomic<int>> lookups = std::make_shared<std::atomic<int>>(0);
    // Static because it is evaluated in the base-class initializer, before setup_ exists. Every
    // expected message quotes version 1.4.
    static orva::AppIdentity identity(const FrameSetup& s) {
        orva::AppIdentity id;
        id.title = "Sample Utility";
        id.short_name = "Sample";
        id.icon_name = s.iconName;
        id.version = {1, 4};
        return id;
    }
    // Adds to the base defaults instead of replacing them. detailed_log therefore keeps its base
    // value of true, while check_updates follows the setup.
    orva::PrefsMap getDefaultPrefs() override {
        calls_.push_back("getDefaultPrefs");
        auto prefs = orva::MainGUI::getDefaultPrefs();
        prefs["Application"]["check_updates"] = setup_.checkUpdates;
        // The LL suffix stores a long long, which intPref later reads back as 3.
        prefs["Communications"]["command_retries"] = 3LL;
        return prefs;
    }
    orva::MenuData getMenuText() override {
        calls_.push_back("getMenuText");
        return setup_.menu;
    }
    // Like each hook override, it records its name before delegating, which builds the call order
    // the first test compares.
    void CreateStatusBar() override {
        calls_.push_back("CreateStatusBar");
        orva::MainGUI::CreateStatusBar();
    }
    // A plain child panel is enough, because the tests only need buttonPanel to be non-null.
    wxPanel* createButtonPanel(wxPanel* mainPanel) override {
        calls_.push_back("createButtonPanel");
        return new wxPanel(mainPanel);
    }
    // The button panel is added to the same sizer before this call, so a count of 2 here also
    // checks that order.
    void OnAddWidgets(wxPanel* panel, wxBoxSizer* sizer) override {
        calls_.push_back("OnAddWidgets");
        sizer->Add(new wxStaticText(panel, wxID_ANY, "content"));
        EXPECT_EQ(sizer->GetItemCount(), 2u);  // the button panel came first
    }
    // Nothing but the record; it is expected last in the construction order.
    void InitWindows() override { calls_.push_back("InitWindows"); }

private:
    // Held by value, so a temporary FrameSetup{} may be passed. calls_, by contrast, refers to the
    // test's vector, which must outlive the frame.
    FrameSetup setup_;
    std::vector<std::string>& calls_;
};

}  // namespace

TEST(FrameBase, ConstructionOrderIconAndTitle) {
    std::vector<std::string> calls;
    auto* frame = new SampleFrame(FrameSetup{}, calls);
    std::vector<std::string> expected{"getDefaultPrefs",   "getMenuText",  "CreateStatusBar",
                                      "createButtonPanel", "OnAddWidgets", "InitWindows"};
    // Preferences come before the menu, the status bar before the button panel, and the content
    // before InitWindows.
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(*frame->lookups, 0);  // check_updates false: no lookup
    EXPECT_EQ(frame->GetTitle(), "Sample Utility");
    EXPECT_FALSE(frame->IsShown());
    EXPECT_TRUE(frame->defaultIcon.IsOk());
    // The icon is expected at 16 pixels wide.
    EXPECT_EQ(frame->defaultIcon.GetWidth(), 16);
    EXPECT_NE(frame->buttonPanel, nullptr);
    EXPECT_NE(frame->GetStatusBar(), nullptr);
    EXPECT_TRUE(orva::prefBool(frame->prefs, "Application", "detailed_log"));
    tq60test::destroyNow(frame);

    FrameSetup noIcon;
    // An empty name means no icon is loaded; construction still succeeds.
    noIcon.iconName = "";
    calls.clear();
    frame = new SampleFrame(noIcon, calls);
    EXPECT_FALSE(frame->defaultIcon.IsOk());
    tq60test::destroyNow(frame);
}

TEST(FrameBase, MenuRowsBecomeTheMenuBar) {
    int handled = 0;
    FrameSetup s;
    auto handler = [&](wxCommandEvent&) { ++handled; };
    s.menu = {
        {{"&File"}, {}},
        {{"&Open\tCtrl+O", "opens"}, handler},
        {{}, {}},
        {{"&Recent", "", "cascade"}, {}},
        {{"One", ""}, handler},
        {{"Two", "", "end"}, handler},
        {{"&More", "", "cascade"}, {}},
        {{"Three", ""}, handler},
        {{}, {}},
        orva::MenuRow{{"end"}, {}, false, true},  // a submenu that ends itself after a separator
        {{"E&xit\tCtrl+Q", ""}, handler},
        {{"&Help"}, {}},
        {{"Later", ""}, {}, true},
    };
    // A row with one string and no handler opens a top-level menu, and an empty row is a
    // separator. A third string "cascade" opens a submenu, and "end" closes it after adding that
    // row's own item. The bare end row closes More, leaving Three and the separator in it, so Exit
    // lands back in File. The row with a true third field becomes the disabled placeholder.
    std::vector<std::string> calls;
    auto* frame = new SampleFrame(s, calls);
    wxMenuBar* bar = frame->GetMenuBar();
    // The built bar is both installed on the frame and kept in mainmenu.
    ASSERT_EQ(bar, frame->mainmenu);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    wxMenu* file = bar->GetMenu(0);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    ASSERT_EQ(file->GetMenuItemCount(), 5u);  // Open, separator, Recent, More, Exit
    EXPECT_TRUE(file->FindItemByPosition(1)->IsSeparator());
    wxMenuItem* recent = file->FindItemByPosition(2);
    ASSERT_TRUE(recent->IsSubMenu());
    EXPECT_EQ(recent->GetSubMenu()->GetMenuItemCount(), 2u);                       // "end" row still in the submenu
    EXPECT_EQ(file->FindItemByPosition(3)->GetSubMenu()->GetMenuItemCount(), 2u);  // Three and the separator
    EXPECT_EQ(file->FindItemByPosition(4)->GetItemLabelText(), "Exit");
    EXPECT_EQ(file->FindItemByPosition(0)->GetHelp(), "opens");
    const std::unique_ptr<wxAcceleratorEntry> accel(file->FindItemByPosition(0)->GetAccel());  // a new entry, ours
    // Non-null because the label's tab part names a key combination.
    EXPECT_TRUE(accel != nullptr);
    EXPECT_FALSE(bar->GetMenu(1)->FindItemByPosition(0)->IsEnabled());  // the placeholder

    // Choosing an item runs its handler.
    wxCommandEvent pick(wxEVT_MENU, recent->GetSubMenu()->FindItemByPosition(1)->GetId());
    frame->ProcessWindowEvent(pick);
    EXPECT_EQ(handled, 1);
    tq60test::destroyNow(frame);
}

TEST(FrameBase, SoftwareUpdateCheck) {
    struct Case {
        std::vector<int> latest;
        bool asked;           // menu entry (with an event) or the quiet check
        std::string message;  // "" = no box
    };
    // {1, 4, 0} counts as newer than 1.4: the longer list is reported as out of date and shown as
    // 1.4.0.
    const std::string outOfDate =
        "This software (version 1.4) is out of date.\nVersion 1.4.0 is available online.\n\nOpen the download "
        "page? The utility closes, so that the new installer can replace it.";
    // A check from the menu reports every outcome. The quiet check speaks only when the installed
    // version is out of date, and stays silent on an equal version and on an all-zero one.
    std::vector<Case> cases{
        {{1, 4}, true, "This software (version 1.4) is the latest available."},
        {{1, 4}, false, ""},
        {{1, 4, 0}, true, outOfDate},
        {{1, 4, 0}, false, outOfDate},
        {{1, 3, 9}, true, "This software (version 1.4) is newer than latest publicly available."},
        {{0, 0, 0},
         true,
         "Unable to check for a newer version of the Utility.\nThe latest published version is not known: try again "
         "later."},
        {{0, 0, 0}, false, ""},
    };
    // Collects any address the frame opens across all the cases.
    BrowserLog browser;
    for (const Case& c : cases) {
        FrameSetup s;
        s.latest = c.latest;
        std::vector<std::string> calls;
        auto* frame = new SampleFrame(s, calls);
        orva::LogCapture log;
        // A default event stands for the menu entry, and nullptr selects the quiet check.
        wxCommandEvent e;
        frame->OnCheckSoftwareUpdates(c.asked ? &e : nullptr);
        // The quiet check answers once its lookup is back on the GUI thread.
        ASSERT_TRUE(tq60test::yieldUntil([&] { return log.contains("software update check: running 1.4"); }));
        if (c.message.empty()) {
            EXPECT_TRUE(frame->recordedBoxes.empty());
        } else {
            ASSERT_EQ(frame->recordedBoxes.size(), 1u) << c.message;
            EXPECT_EQ(frame->recordedBoxes[0].title, "Software Status");
            EXPECT_EQ(frame->recordedBoxes[0].message, c.message);
        }
        // One lookup per check and none from construction, since check_updates defaults to false
        // here.
        EXPECT_EQ(*frame->lookups, 1);
        EXPECT_TRUE(browser.opened.empty());  // No (test mode): nothing else happens
        tq60test::destroyNow(frame);
    }
}

TEST(FrameBase, OutOfDateAtStartAndYesDownloads) {
    BrowserLog browser;
    FrameSetup s;
    s.checkUpdates = true;
    s.latest = {1, 5};
    std::vector<std::string> calls;
    // check_updates is true, so the constructor starts the lookup itself.
    auto* frame = new SampleFrame(s, calls);
    // Construction completes; the answer comes once events are served.
    EXPECT_EQ(calls.size(), 6u);
    EXPECT_TRUE(frame->recordedBoxes.empty());
    std::vector<std::string> asked;
    // Installing the answer after construction works only because the question is raised later
    // from the event loop, as the empty recordedBoxes shows.
    frame->answerBox = [&](const orva::RecordedBox& box) {
        asked.push_back(box.message);
        return std::optional<int>(wxID_YES);
    };
    // The weak reference becomes null once the frame is deleted, which tells deletion apart from
    // deletion that is merely scheduled.
    wxWeakRef<SampleFrame> alive(frame);
    ASSERT_TRUE(tq60test::yieldUntil([&] { return !browser.opened.empty(); }));
    EXPECT_EQ(browser.opened, std::vector<std::string>{"https://example.invalid/installer"});
    EXPECT_EQ(asked, std::vector<std::string>{"This software (version 1.4) is out of date.\nVersion 1.5 is available "
                                              "online.\n\nOpen the download page? The utility closes, so that "
                                              "the new installer can replace it."});
    // The frame closed itself before the installer's address was opened.
    EXPECT_TRUE(!alive || wxTheApp->IsScheduledForDestruction(alive.get()));
    // Runs the pending destruction, after which the weak reference must be null.
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(alive);
}

TEST(FrameBase, TheQuietCheckNeverHoldsTheWindowBack) {
    BrowserLog browser;
    HeldLookup held;
    FrameSetup s;
    s.checkUpdates = true;
    // The lookup blocks until released, so the window can be watched while the answer is still
    // outstanding.
    s.held = &held;
    // No is given, so the out-of-date box is recorded but nothing is opened and the frame stays.
    s.answer = wxID_NO;
    std::vector<std::string> calls;
    auto* frame = new SampleFrame(s, calls);
    // Built and shown while the lookup is still waiting for its answer.
    frame->Show();
    ASSERT_TRUE(tq60test::yieldUntil([&] { return frame->IsShownOnScreen() && held.started(); }));
    // A 20 ms timer that ticks at least three times shows that the event loop keeps running while
    // the lookup waits.
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.Start(20);
    EXPECT_TRUE(tq60test::yieldUntil([&] { return ticks >= 3; }));
    EXPECT_TRUE(frame->recordedBoxes.empty());
    // The lookup now answers 1.5, and its box appears once the GUI thread serves the result.
    held.release();
    ASSERT_TRUE(tq60test::yieldUntil([&] { return !frame->recordedBoxes.empty(); }));
    EXPECT_EQ(frame->recordedBoxes[0].title, "Software Status");
    EXPECT_TRUE(browser.opened.empty());  // No
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(frame));
    tq60test::destroyNow(frame);

    // A frame that goes before the answer comes is not asked.
    HeldLookup late;
    s.held = &late;
    frame = new SampleFrame(s, calls);
    ASSERT_TRUE(tq60test::yieldUntil([&] { return late.started(); }));
    // The release comes 200 ms later from another thread, so the frame is destroyed while its
    // lookup is still blocked.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        late.release();
    });
    frame->Destroy();
    wxTheApp->ProcessIdle();  // waits for the lookup
    releaser.join();
    // Gives any late answer time to arrive; with the frame gone, nothing may be opened.
    tq60test::settle(0.2);
    EXPECT_TRUE(browser.opened.empty());
}

TEST(FrameBase, StoredPreferencesAreLoadedOverTheDefaults) {
    const std::string title = "Sample Utility";
    // An older file: "Application" without check_updates, "Communications" empty.
    orva::savePrefs(
        {{"Application", orva::PrefsSection{{"detailed_log", false}}}, {"Communications", orva::PrefsSection{}}},
        title);
    std::vector<std::string> calls;
    auto* frame = new SampleFrame(FrameSetup{}, calls);
    // The loaded section replaces the default one whole, without merging. Yet boolPref and intPref
    // still find keys missing from it, such as check_updates and command_retries, in the defaults.
    EXPECT_EQ(frame->prefs.at("Application"), (orva::PrefsSection{{"detailed_log", false}}));
    EXPECT_FALSE(frame->boolPref("Application", "detailed_log"));
    EXPECT_FALSE(frame->boolPref("Application", "check_updates"));  // from the defaults
    EXPECT_EQ(frame->intPref("Communications", "command_retries"), 3);
    // defaultPrefs keeps the base value of true, untouched by the load.
    EXPECT_EQ(frame->defaultPrefs.at("Application").at("detailed_log"), orva::PrefValue(true));

    // Saving: the map loads back; a folder that cannot be written is told.
    frame->prefs["Communications"]["command_retries"] = 6LL;
    EXPECT_TRUE(frame->storePrefs());
    // Loading with empty defaults gives back exactly the map that was saved.
    EXPECT_EQ(orva::loadPrefs(title, {}), frame->prefs);
    const std::string dataHome = std::getenv("XDG_DATA_HOME");
    // A data folder placed below a plain file cannot be created, so the next save fails.
    const std::string plainFile = dataHome + "/plainfile";
    std::ofstream(plainFile) << "x";
    ::setenv("XDG_DATA_HOME", (plainFile + "/data").c_str(), 1);
    EXPECT_FALSE(frame->storePrefs());
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    ASSERT_EQ(frame->recordedBoxes.size(), 1u);
    EXPECT_EQ(frame->recordedBoxes[0].title, "Preferences");
    EXPECT_EQ(frame->recordedBoxes[0].style & wxICON_ERROR, wxICON_ERROR);
    // rfind at position 0 checks that the message starts with this text; the rest names the
    // folder.
    EXPECT_EQ(frame->recordedBoxes[0].message.rfind("Your preferences could not be saved.\n\nCould not create", 0), 0u);
    tq60test::destroyNow(frame);
    std::filesystem::remove(plainFile);
    // Removes the stored file so later tests start from the defaults.
    orva::deletePrefs(title);
}

TEST(FrameBase, DamagedPreferencesStartWithDefaultsAndAreToldOnceTheWindowShows) {
    const std::string path = orva::getPrefsFile("Sample Utility");
    // Bytes the preference loader rejects; the test relies only on their being refused and kept
    // unchanged.
    const std::string damaged = "(dp1\nS'Application'\np2\ncos\nsystem\n(S'echo hi'\ntR.";
    std::ofstream(path, std::ios::binary) << damaged;
    orva::LogCapture log;
    std::vector<std::string> calls;
    auto* frame = new SampleFrame(FrameSetup{}, calls);
    // The rejected file is reported in the log at once, and the frame starts from the defaults.
    EXPECT_EQ(frame->prefs, frame->defaultPrefs);
    EXPECT_TRUE(log.contains("could not be used because"));
    tq60test::settle(0.2);
    EXPECT_TRUE(frame->recordedBoxes.empty());  // not before the window is there

    frame->Show();
    ASSERT_TRUE(tq60test::yieldUntil([&] { return !frame->recordedBoxes.empty(); }));
    const orva::RecordedBox& box = frame->recordedBoxes[0];
    EXPECT_EQ(box.title, "Preferences");
    EXPECT_EQ(box.style & wxICON_WARNING, wxICON_WARNING);
    EXPECT_NE(box.message.find("The preferences file of the Sample Utility could not be used because it holds the "
                               "code 'c'"),
              std::string::npos)
        << box.message;
    // The message names where the file was set aside: its own path followed by ".damaged".
    EXPECT_NE(box.message.find(path + ".damaged"), std::string::npos) << box.message;
    EXPECT_TRUE(frame->IsShown());
    // Once: showing the window again tells nothing more.
    frame->Hide();
    frame->Show();
    tq60test::settle(0.3);
    EXPECT_EQ(frame->recordedBoxes.size(), 1u);
    tq60test::destroyNow(frame);

    // The file was kept aside unchanged; the next start is quiet.
    std::ifstream kept(path + ".damaged", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damaged);
    calls.clear();
    // The damaged file no longer sits at the preferences path, so this frame starts without a
    // warning.
    frame = new SampleFrame(FrameSetup{}, calls);
    frame->Show();
    tq60test::settle(0.3);
    EXPECT_TRUE(frame->recordedBoxes.empty());
    tq60test::destroyNow(frame);
    std::filesystem::remove(path + ".damaged");
}

TEST(ProgressStatusBarTest, GaugeStaysInsideTheSecondField) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bar", wxDefaultPosition, wxSize(400, 200));
    auto* bar = new orva::ProgressStatusBar(frame);
    frame->SetStatusBar(bar);
    frame->Show();
    // Widths that grow, then shrink. Each is followed by an idle event, after which the gauge must
    // be placed again and sizeChanged cleared.
    for (int width : {400, 640, 300}) {
        frame->SetSize(width, 200);
        tq60test::settle(0.1);
        wxIdleEvent idle;
        bar->ProcessWindowEvent(idle);
        wxRect field;
        ASSERT_TRUE(bar->GetFieldRect(1, field));
        // The gauge is inset by 2 pixels on every side of field 1. For example, a field at 200,2
        // sized 150 by 20 gives a gauge at 202,4 sized 146 by 16.
        EXPECT_EQ(bar->progressbar->GetRect(), wxRect(field.x + 2, field.y + 2, field.width - 4, field.height - 4))
            << width;
        EXPECT_FALSE(bar->sizeChanged);
    }
    tq60test::destroyNow(frame);
}
