// The firmware check and the update checks in the real main window under
// Xvfb: each tier of firmware that the simulated TQ-60 reports, the reports of
// Help > Check for Firmware Updates and the software-update question, with our
// support server on loopback publishing what each case needs and every box
// answered by a real click. Lookups that stall never hold the window. Nothing
// is opened in a browser: the test's opener keeps the addresses.
#include "MainWindowFixture.h"

#include "BrowserLog.h"
#include "MakerInfo.h"
#include "RawSocketServer.h"
#include "SupportServer.h"
#include "UiScript.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <wx/evtloop.h>
#include <wx/msgdlg.h>  // before the generic dialog, which builds on it

#include <wx/generic/msgdlgg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono;
using testsupport::RawSocketServer;
using tq60test::UiScript;

// The titles are how the script finds a box: firmware tiers and Help > Check for Firmware Updates
// share the first, while the software question and Help > Check for Software Updates use the
// second.
const char* const kFirmwareStatus = "Firmware Status";
const char* const kSoftwareStatus = "Software Status";

// What a message box said.
struct Box {
    // Set only once the box was found and read, so a case that expects no box can check that it
    // stayed false.
    bool shown = false;
    std::string text;
    // Holds the dialog's whole style; the tests mask it down to the icon bits before they compare
    // it.
    long style = 0;
};

// Steps that wait for the box titled `title`, keep what it says (and a
// screenshot as `shot`, unless empty) and answer it with a real click on the
// button `button` (wxID_OK, wxID_YES, wxID_NO).
void addAnswer(std::vector<UiScript::Step>& steps, const wxString& title, int button, Box& seen,
               const std::string& shot = "") {
    // Each step returns whether it is done; this first one holds only once a modal box with this
    // exact title is up.
    steps.push_back([title] { return tq60test::modalDialog(title) != nullptr; });
    // Gives the box a moment on screen before it is read and photographed, so the shot shows it
    // drawn.
    steps.push_back(tq60test::pause(0.3));
    steps.push_back([title, &seen, shot] {
        // Only the generic message dialog is read; any other modal dialog under this title leaves
        // the step not done.
        auto* d = dynamic_cast<wxGenericMessageDialog*>(tq60test::modalDialog(title));
        if (!d) return false;
        seen.shown = true;
        // The text is taken as UTF-8 so that it compares directly with the std::string
        // expectations.
        seen.text = std::string(d->GetMessage().utf8_str());
        seen.style = d->GetMessageDialogStyle();
        if (!shot.empty()) {
            EXPECT_TRUE(tq60test::saveWindowShot(d, shot));
        }
        return true;
    });
    // The button is looked up by its id inside the box at click time; if the box has gone, the
    // lookup gives null.
    tq60test::addClick(steps, [title, button]() -> wxWindow* {
        wxDialog* d = tq60test::modalDialog(title);
        return d ? d->FindWindow(button) : nullptr;
    });
    // The script ends only when the box has closed, so the test never checks results while a box
    // is still modal.
    steps.push_back([title] { return tq60test::modalDialog(title) == nullptr; });
}

// Runs the script while `command` runs (the boxes come inside it).
void runWithScript(std::vector<UiScript::Step> steps, const std::function<void()>& command) {
    // The script is built before the command runs, because the command itself opens the boxes and
    // waits in them until they are answered.
    UiScript script(std::move(steps));
    command();
    // Fails with the message if the steps did not all finish within 10 s, for example when an
    // expected box never came.
    EXPECT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, 10)) << "a box did not come";
}

using tq60test::BrowserLog;

// Runs a support server process serving the files under this test's own directory, and points the
// window at it.
class FirmwareWindow : public tq60test::MainWindowTest {
protected:
    void SetUp() override {
        // The process id and test name keep runs apart, and remove_all clears anything left by an
        // earlier run before the documents folder is made.
        dir_ = fs::temp_directory_path() / ("tq60_fwgui_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "docs");
        server_ = std::make_unique<testsupport::SupportServerProcess>(
            dir_, std::vector<std::string>{"--documents", (dir_ / "docs").string()});
        // The address is set before the base SetUp, whose window is used right after it.
        serverUrl = server_->base();
        MainWindowTest::SetUp();
        // Real boxes, answered by real clicks.
        win->testing = false;
        // The window's quiet update check at start found nothing published.
        ASSERT_TRUE(tq60test::yieldUntil([&] { return log.contains("software update check: running"); }));
        // The start-up check's lines are dropped, so each test's log checks see only what the test
        // itself did.
        log.clear();
    }
    void TearDown() override {
        // The window's fixture goes first, so no window is still using the server when it stops.
        MainWindowTest::TearDown();
        server_.reset();
        fs::remove_all(dir_);
    }

    void publish(const std::string& name, const std::string& body) {
        // Publishing writes the body as-is into the served folder; binary mode keeps its newlines
        // exactly as written.
        std::ofstream(dir_ / "docs" / name, std::ios::binary) << body;
    }
    // With the file gone the lookup fails; the report case shows this as HTTP status 404.
    void unpublish(const std::string& name) { fs::remove(dir_ / "docs" / name); }
    // Counts the firmware lookups in the server log by repeated find; `++at` starts the next
    // search one past each hit. The log grows across cases, so callers compare against a count
    // taken before.
    int firmwareLookups() const {
        const std::string log = server_->log();
        int n = 0;
        for (size_t at = 0; (at = log.find("GET /versionfinder/TQ60Firmware.txt", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    std::string base() const { return server_->base(); }
    // The address named in every update-required box and opened when a lookup gives no usable
    // address.
    std::string updatePage() const { return base() + "/updates"; }

    fs::path dir_;
    std::unique_ptr<testsupport::SupportServerProcess> server_;
    BrowserLog browser;
};

TEST_F(FirmwareWindow, EachTierOfFirmwareWhenACommandStarts) {
    const std::string fwAddress = base() + "/fw/tq60-1.60.hex";
    // Built from the maker record, so the expected text follows whatever name, email and telephone
    // it holds.
    const std::string sendBack = "is out of date.\nYou need to send your device to Orvane for an update." +
                                 std::string("\nContact " + orva::maker().name + ": " + orva::maker().supportEmail +
                                             ", " + orva::maker().telephone + ".");
    // `available` is empty when the lookup failed, so the box then leaves out the sentence about a
    // newer version.
    auto updateRequired = [&](const std::string& firmwareStr, const std::string& available) {
        return "Your firmware, " + firmwareStr + ", is out of date and incompatible with this utility.\n" + available +
               "You must download a firmware update from\n" + updatePage() +
               " to use this utility.\n\nOpen the download page?";
    };
    const std::string notTq60 = "Communication failed: not connected to a compatible TQ-60.";
    // A tier with an empty text expects no box, so its icon and button are 0.
    struct Tier {
        const char* what;
        std::string firmware;  // the simulator's answer to "get -ver"
        bool errorOnGetVer;
        std::string published;  // TQ60Firmware.txt; empty: none (the lookup fails)
        std::string text;       // the box; empty: none, the command runs
        long icon;
        int button;
        std::vector<std::string> opened;
        std::string shot;
    };
    // A published line is a version, a space and the download address.
    const std::string doc = "1.60 " + fwAddress + "\n";
    // In these cases 1.48.9 and an unreadable answer go back to the maker, 1.49 to 1.52 and 1.50.3
    // need an update, and 1.52.20 may be used. A failed lookup or a non-http(s) address opens the
    // download page instead.
    const std::vector<Tier> tiers{
        {"1.48.9: back to the maker",
         "TQ60 1.48.9",
         false,
         doc,
         "Your firmware, TQ60 1.48.9, " + sendBack,
         wxICON_WARNING,
         wxID_OK,
         {},
         "firmware_send_to_maker.png"},
        {"too old to name a number",
         "?",
         false,
         doc,
         "Your firmware, TQ-60 v1-34 or earlier, " + sendBack,
         wxICON_WARNING,
         wxID_OK,
         {},
         ""},
        {"1.49: update required, No",
         "TQ60 1.49",
         false,
         doc,
         updateRequired("TQ60 1.49", "Version TQ60 1.60 is now available. "),
         wxICON_QUESTION,
         wxID_NO,
         {},
         "firmware_update_required.png"},
        {"1.52: update required, Yes",
         "TQ60 1.52",
         false,
         doc,
         updateRequired("TQ60 1.52", "Version TQ60 1.60 is now available. "),
         wxICON_QUESTION,
         wxID_YES,
         {fwAddress},
         ""},
        {"1.52: update required, No",
         "TQ60 1.52",
         false,
         doc,
         updateRequired("TQ60 1.52", "Version TQ60 1.60 is now available. "),
         wxICON_QUESTION,
         wxID_NO,
         {},
         ""},
        {"update required, the lookup failed",
         "TQ60 1.50",
         false,
         "",
         updateRequired("TQ60 1.50", ""),
         wxICON_QUESTION,
         wxID_YES,
         {base() + "/download"},
         "firmware_update_required_no_lookup.png"},
        {"update required, a reply address that is not http(s)",
         "TQ60 1.50.3",
         false,
         "1.60 file:///etc/passwd\n",
         updateRequired("TQ60 1.50.3", "Version TQ60 1.60 is now available. "),
         wxICON_QUESTION,
         wxID_YES,
         {base() + "/download"},
         ""},
        {"1.52.20: usable", "TQ60 1.52.20", false, doc, "", 0, 0, {}, ""},
        {"no answer to get -ver",
         "TQ60 1.53.4",
         true,
         doc,
         notTq60,
         wxICON_WARNING,
         wxID_OK,
         {},
         "firmware_not_a_tq60.png"},
        {"another model", "XR90 2.01", false, doc, notTq60, wxICON_WARNING, wxID_OK, {}, ""},
    };
    for (const Tier& t : tiers) {
        SCOPED_TRACE(t.what);
        sim->setFirmware(t.firmware);
        // A fresh Faults each time, so an earlier tier's error on get -ver does not carry over.
        tq60sim::Faults faults;
        faults.errorOnGetVer = t.errorOnGetVer;
        sim->setFaults(faults);
        if (t.published.empty()) {
            unpublish("TQ60Firmware.txt");
        } else {
            publish("TQ60Firmware.txt", t.published);
        }
        browser.opened.clear();
        chooserRequests.clear();
        // Taken before the click, since the server log holds every earlier tier's lookups.
        const int lookupsBefore = firmwareLookups();
        Box box;
        std::vector<UiScript::Step> steps;
        // A tier without a box adds no steps, so nothing is waited for or clicked.
        if (!t.text.empty()) addAnswer(steps, kFirmwareStatus, t.button, box, t.shot);
        runWithScript(std::move(steps), [&] { clickButton(win->downloadbtn); });

        if (t.text.empty()) {
            EXPECT_FALSE(box.shown);
            // One file-chooser request shows that the download itself went ahead.
            EXPECT_EQ(chooserRequests.size(), 1u);  // the download ran
        } else {
            EXPECT_EQ(box.text, t.text);
            // Only the icon bits count; the buttons are checked by the click that answered the
            // box.
            EXPECT_EQ(box.style & (wxICON_WARNING | wxICON_INFORMATION | wxICON_QUESTION), t.icon);
            EXPECT_TRUE(chooserRequests.empty());  // the command did not run
        }
        EXPECT_EQ(browser.opened, t.opened);
        // The lookup runs first, whatever the instrument.
        EXPECT_TRUE(tq60test::yieldUntil([&] { return firmwareLookups() == lookupsBefore + 1; }));
        EXPECT_TRUE(idle());
        EXPECT_EQ(messages().back(), "Ready");
    }
    // On failure the server log is printed to show which requests it saw.
    if (HasFailure()) std::fprintf(stderr, "server log:\n%s\n", server_->log().c_str());
}

TEST_F(FirmwareWindow, CheckForFirmwareUpdatesReports) {
    struct Report {
        const char* what;
        std::string firmware;
        std::string published;  // empty: none (the lookup fails)
        std::string text;
        int button;
        std::vector<std::string> opened;
        std::string shot;
    };
    const std::string fwAddress = base() + "/fw/tq60.hex";
    const std::vector<Report> reports{
        {"the lookup failed",
         "TQ60 1.53.4",
         "",
         "Unable to check for a newer firmware.\nThe maker's server could not give the version (HTTP status 404): "
         "try again later.\nYour firmware is TQ60 1.53.4.",
         wxID_OK,
         {},
         "firmware_lookup_failed.png"},
        {"1.60 against a published 1.60.0",
         "TQ60 1.60",
         "1.60.0 " + fwAddress,
         "Your firmware TQ60 1.60 is compatible, but a newer one, TQ60 1.60.0, is available.\n\nOpen the download "
         "page?",
         wxID_YES,
         {fwAddress},
         "firmware_newer_available.png"},
        {"newer one, No",
         "TQ60 1.53.4",
         "1.60 " + fwAddress,
         "Your firmware TQ60 1.53.4 is compatible, but a newer one, TQ60 1.60, is available.\n\nOpen the download "
         "page?",
         wxID_NO,
         {},
         ""},
        {"1.61 against a published 1.60",
         "TQ60 1.61",
         "1.60 " + fwAddress,
         "Your firmware (TQ60 1.61) is newer than the latest that is publicly available.",
         wxID_OK,
         {},
         "firmware_newer_than_published.png"},
        {"equal",
         "TQ60 1.60",
         "1.60 " + fwAddress,
         "Your firmware (TQ60 1.60) is the latest available.",
         wxID_OK,
         {},
         "firmware_latest.png"},
    };
    for (const Report& r : reports) {
        SCOPED_TRACE(r.what);
        sim->setFirmware(r.firmware);
        if (r.published.empty()) {
            unpublish("TQ60Firmware.txt");
        } else {
            // These documents carry no newline of their own, so one is added here.
            publish("TQ60Firmware.txt", r.published + "\n");
        }
        browser.opened.clear();
        // Cleared so the "checking for firmware updates..." check sees only this case.
        log.clear();
        const int lookupsBefore = firmwareLookups();
        Box box;
        std::vector<UiScript::Step> steps;
        addAnswer(steps, kFirmwareStatus, r.button, box, r.shot);
        runWithScript(std::move(steps), [&] { chooseMenu("Help", "Check for Firmware Updates"); });
        EXPECT_EQ(box.text, r.text);
        EXPECT_EQ(browser.opened, r.opened);
        EXPECT_TRUE(log.contains("checking for firmware updates..."));
        // One lookup while the connection opens, one for the report.
        EXPECT_TRUE(tq60test::yieldUntil([&] { return firmwareLookups() == lookupsBefore + 2; }));
        EXPECT_TRUE(idle());
    }

    // An instrument that may not be used ends the command in the connection's
    // own check: its box alone, no report.
    sim->setFirmware("TQ60 1.50");
    // 1.50 is a version that needs an update; answering No ends the command before the report.
    publish("TQ60Firmware.txt", "1.60 " + fwAddress + "\n");
    log.clear();
    Box box;
    std::vector<UiScript::Step> steps;
    addAnswer(steps, kFirmwareStatus, wxID_NO, box);
    runWithScript(std::move(steps), [&] { chooseMenu("Help", "Check for Firmware Updates"); });
    // rfind at position 0 tests only that the text begins this way.
    EXPECT_EQ(box.text.rfind("Your firmware, TQ60 1.50, is out of date and incompatible", 0), 0u) << box.text;
    EXPECT_FALSE(log.contains("checking for firmware updates..."));
    // A short wait, then no second Firmware Status box may come up.
    tq60test::settle(0.3);
    EXPECT_EQ(tq60test::modalDialog(kFirmwareStatus), nullptr);
    EXPECT_TRUE(idle());
}

// Runs `start` from the running main loop, as a click or a menu choice is
// dispatched in the program, until `done` holds (or 20 s pass).
void underTheMainLoop(const std::function<void()>& start, const std::function<bool()>& done) {
    // A nested loop: `watch` polls `done` every 50 ms and `limit` ends the loop after 20 s
    // whatever happens.
    wxGUIEventLoop loop;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done()) loop.Exit();
    });
    wxTimer limit;
    limit.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    // `start` runs from inside the loop, as the program's own dispatch would, and polling starts
    // only after it returns.
    wxTheApp->CallAfter([&] {
        start();
        watch.Start(50);
    });
    limit.StartOnce(20000);
    loop.Run();
    // Stopped before returning, since their handlers refer to this function's locals.
    watch.Stop();
    limit.Stop();
}

TEST_F(FirmwareWindow, ALookupThatStallsNeverHoldsTheWindow) {
    // A server that takes the connection and never answers: the lookup ends
    // after its second, and meanwhile the window serves its events.
    std::atomic<bool> accepted{false};
    steady_clock::time_point acceptedAt;
    // The server reads the request head, notes when, then holds the connection open without any
    // reply.
    RawSocketServer stalled([&](int fd, RawSocketServer& server) {
        RawSocketServer::readHead(fd);
        acceptedAt = steady_clock::now();
        accepted = true;
        server.hold();
    });
    win->serverUrl = stalled.base();
    std::vector<steady_clock::time_point> ticks;
    wxTimer ticker;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ticks.push_back(steady_clock::now()); });
    // Ticks every 20 ms; a tick can only be handled while the window's loop is free.
    ticker.Start(20);
    steady_clock::time_point chooserAt;
    // The chooser answers with no file, so the download ends at once; the time it is asked marks
    // the end of the lookup.
    orva::setFileChooserHook([&](const orva::FileChooserRequest&) {
        chooserAt = steady_clock::now();
        return orva::FileChooserAnswer{"", std::nullopt};
    });
    underTheMainLoop([&] { sendClick(win->downloadbtn); }, [&] { return log.contains("finished checkComm"); });
    ticker.Stop();
    ASSERT_TRUE(accepted);
    // Still the default time means the chooser was never asked.
    ASSERT_NE(chooserAt, steady_clock::time_point{}) << "the download did not start";
    EXPECT_TRUE(log.contains("Could not find latest firmware version:"));
    int during = 0;
    // Each bool adds 1 or 0, counting the ticks between the accepted connection and the download.
    for (auto t : ticks) during += t > acceptedAt && t < chooserAt;
    const double waited = duration<double>(chooserAt - acceptedAt).count();
    std::printf("lookup waited %.2f s; the timer ran %d times meanwhile\n", waited, during);
    EXPECT_GE(during, 5);
    EXPECT_TRUE(idle());

    // The same with no server at all: the download starts at once.
    win->serverUrl = "http://127.0.0.1:1";
    // Reset so that the check below is about this run alone.
    chooserAt = {};
    log.clear();
    const auto clicked = steady_clock::now();
    underTheMainLoop([&] { sendClick(win->downloadbtn); }, [&] { return log.contains("finished checkComm"); });
    ASSERT_NE(chooserAt, steady_clock::time_point{});
    std::printf("with no server the download started %.2f s after the click\n",
                duration<double>(chooserAt - clicked).count());
    EXPECT_TRUE(log.contains("Could not find latest firmware version:"));

    // Help > Check for Software Updates against the stalled server: events are
    // served while it waits, then the user hears that no version was found.
    win->serverUrl = stalled.base();
    ticks.clear();
    Box box;
    std::vector<UiScript::Step> steps;
    addAnswer(steps, kSoftwareStatus, wxID_OK, box);
    // Built before the loop runs, since the menu command opens the box inside it.
    UiScript script(std::move(steps));
    steady_clock::time_point chosen;
    underTheMainLoop(
        [&] {
            chosen = steady_clock::now();
            // Started at the choice, so the ticks below are counted from there.
            ticker.Start(20);
            chooseMenu("Help", "Check for Software Updates");
        },
        [&] { return script.finished(); });
    ticker.Stop();
    EXPECT_EQ(box.text,
              "Unable to check for a newer version of the Utility.\nThe maker's server did not answer in "
              "time: try again later.");
    int waiting = 0;
    // Counts the ticks in the 900 ms after the choice; at least 5 show the window served events
    // while waiting.
    for (auto t : ticks) waiting += t > chosen && t < chosen + milliseconds(900);
    EXPECT_GE(waiting, 5);
}

TEST_F(FirmwareWindow, SoftwareUpdateQuestionAtStart) {
    // 1.5 is published while the utility itself reports 1.4.
    publish("TQ60Utility.txt", "1.5 " + base() + "/download\n");
    struct Case {
        int button;
        std::vector<std::string> opened;
        bool closes;
        std::string shot;
    };
    const Case cases[] = {
        {wxID_NO, {}, false, "update_available.png"},
        {wxID_YES, {base() + "/download"}, true, ""},
    };
    // No leaves the window open; Yes opens the download page and closes it.
    for (const Case& c : cases) {
        browser.opened.clear();
        Box box;
        std::vector<UiScript::Step> steps;
        addAnswer(steps, kSoftwareStatus, c.button, box, c.shot);
        UiScript script(std::move(steps));
        tq60::CommSeams seams;
        seams.portList = [] { return std::vector<std::string>{}; };
        seams.serverUrl = base();
        auto* other = new tq60::TQ60MainGUI(seams);  // check_updates is on by default
        // The weak reference turns null once the window is destroyed, so its closing can be seen.
        wxWeakRef<tq60::TQ60MainGUI> alive(other);
        other->Show();
        ASSERT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, 10));
        EXPECT_EQ(box.text,
                  "This software (version 1.4) is out of date.\nVersion 1.5 is available online.\n\nOpen the "
                  "download page? The utility closes, so that the new installer can replace it.");
        EXPECT_EQ(browser.opened, c.opened);
        // Idle processing lets a pending close happen. The wait is 5 s when a close is expected
        // and 0.3 s to see that the window stays.
        tq60test::yieldUntil(
            [&] {
                wxTheApp->ProcessIdle();
                return !alive;
            },
            c.closes ? 5 : 0.3);
        EXPECT_EQ(!alive, c.closes);
        // A window that stayed open is destroyed here, so the next case starts without it.
        if (alive) tq60test::destroyNow(alive.get());
    }
}

TEST_F(FirmwareWindow, TheStartUpCheckDoesNotDelayTheFirstShow) {
    std::atomic<bool> accepted{false};
    RawSocketServer stalled([&](int fd, RawSocketServer& server) {
        RawSocketServer::readHead(fd);
        accepted = true;
        server.hold();
    });
    tq60::CommSeams seams;
    seams.portList = [] { return std::vector<std::string>{}; };
    seams.serverUrl = stalled.base();
    // Timed from construction, so any wait on the stalled server would show in `shownAfter`.
    const auto start = steady_clock::now();
    auto* other = new tq60::TQ60MainGUI(seams);
    // With testing on, boxes go to recordedBoxes, which is checked empty below.
    other->testing = true;
    other->Show();
    const double shownAfter = duration<double>(steady_clock::now() - start).count();
    // The lookup has not ended yet: it waits on the server for a second.
    EXPECT_FALSE(log.contains("Could not find latest utility version:"));
    EXPECT_TRUE(tq60test::yieldUntil([&] { return other->IsShownOnScreen(); }));
    ASSERT_TRUE(tq60test::yieldUntil([&] { return log.contains("software update check: running 1.4"); }));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(log.contains("Could not find latest utility version:"));
    // The failed quiet check records no box.
    EXPECT_TRUE(other->recordedBoxes.empty());  // a failed quiet check says nothing
    std::printf("window shown %.3f s after construction began\n", shownAfter);
    tq60test::destroyNow(other);
}

}  // namespace
