// The real main window in-process under Xvfb, against the simulated TQ-60 on a
// pseudo-terminal: real clicks and key presses, the comm gate, the status line,
// the gauge, the buttons and the connection errors.
#include "MainWindowFixture.h"

#include "PortTable.h"
#include "ReportedError.h"

#include <glib-object.h>

#include <chrono>
#include <cstdio>

#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/timer.h>

namespace {

using tq60test::MainWindowTest;
using tq60test::saveScreenshot;

TEST_F(MainWindowTest, WindowAtStartAndScreenshot) {
    EXPECT_EQ(win->GetTitle(), "TQ-60 Utility");
    EXPECT_TRUE(win->defaultIcon.IsOk());
    EXPECT_EQ(win->defaultIcon.GetWidth(), 16);
    EXPECT_EQ(win->statusText->GetLabel(), "Status: Ready");
    EXPECT_EQ(win->progressbar->GetRange(), 100);
    EXPECT_EQ(win->progressbar->GetValue(), 0);
    EXPECT_EQ(win->portCH->GetCount(), 2u);
    EXPECT_EQ(win->portCH->GetSize().x, 250);
    EXPECT_TRUE(idle());
    EXPECT_EQ(win->GetStatusBar(), nullptr);
    // A download's progress line fits the status line without being cut.
    EXPECT_LE(win->statusText->GetTextExtent("Status: 59 seconds remaining - 2400 of 4800 entries").x,
              win->statusText->GetSize().x);

    // Nothing clipped: every child fits inside the window's content panel.
    wxRect panel(win->panel->GetClientSize());
    for (wxWindow* child : win->panel->GetChildren()) {
        wxRect r = child->GetRect();
        EXPECT_TRUE(panel.Contains(r)) << child->GetClassInfo()->GetClassName() << " " << r.x << "," << r.y << " "
                                       << r.width << "x" << r.height;
        EXPECT_GE(r.width, child->GetBestSize().x) << child->GetLabel();
    }

    // The screenshot for a reviewer, taken from the screen.
    win->Raise();
    tq60test::settle(0.3);
    EXPECT_TRUE(saveScreenshot(win->GetScreenRect(), "main_window.png"));
}

TEST_F(MainWindowTest, CommandRunsThroughTheGateAndBackToIdle) {
    clickButton(win->downloadbtn);  // the file chooser is cancelled

    std::vector<std::string> expected{"Initializing communication...", "Setting min baud rate...", "Sync clock...",
                                      "Initializing download...", "Ready"};
    EXPECT_EQ(messages(), expected);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].gauge, 1);
    EXPECT_EQ(shown[1].gauge, 2);
    EXPECT_EQ(shown[2].gauge, 3);
    EXPECT_EQ(shown[3].gauge, 5);
    EXPECT_EQ(shown[4].gauge, 0);
    for (int i = 0; i < 4; ++i) {  // running: Cancel only
        EXPECT_FALSE(shown[i].download);
        EXPECT_FALSE(shown[i].erase);
        EXPECT_TRUE(shown[i].cancel);
    }
    EXPECT_TRUE(idle());
    EXPECT_EQ(win->statusText->GetLabel(), "Status: Ready");
    EXPECT_EQ(win->progressbar->GetValue(), 0);
    EXPECT_EQ(sim->commandCount("get -ver"), 2);  // identification, then the status query
    EXPECT_EQ(sim->commandCount("dump -enum -all"), 1);
    bool clockSet = false;
    for (const auto& c : sim->commandsHeard()) clockSet = clockSet || c.rfind("set -sec ", 0) == 0;
    EXPECT_TRUE(clockSet);
    EXPECT_EQ(chooserRequests.size(), 1u);
    EXPECT_TRUE(win->recordedBoxes.empty());
    EXPECT_TRUE(log.contains("started checkComm"));
    EXPECT_TRUE(log.contains("comm init succeeded!"));
    EXPECT_TRUE(log.contains("finished checkComm"));
}

TEST_F(MainWindowTest, Com12EntryOpensPortIndex11) {
    clickButton(win->erasebtn);
    ASSERT_FALSE(cable.requestedPaths.empty());
    EXPECT_EQ(orva::portNumberForDevice(cable.requestedPaths.front()), std::optional<int>(11));
    EXPECT_EQ(lastBox()->title, "Confirm Erase");  // answered No
    EXPECT_EQ(sim->commandCount("erase -y"), 0);
    EXPECT_TRUE(idle());
}

TEST_F(MainWindowTest, WithoutClockSyncNoSyncStep) {
    win->prefs["Application"]["clock_sync"] = false;
    clickButton(win->downloadbtn);
    std::vector<std::string> expected{"Initializing communication...", "Setting min baud rate...",
                                      "Initializing download...", "Ready"};
    EXPECT_EQ(messages(), expected);
    for (const auto& c : sim->commandsHeard()) EXPECT_NE(c.rfind("set -sec", 0), 0u) << c;
    EXPECT_TRUE(idle());
}

TEST_F(MainWindowTest, SecondCommandDuringARunningOneIsRefused) {
    int keyPresses = 0;
    onStatus = [&](const std::string& message) {
        if (message != "Setting min baud rate..." || keyPresses++) return;
        // Ctrl+S (File, Download Data) while the download holds the port.
        win->downloadbtn->SetFocus();
        wxUIActionSimulator ui;
        ui.Char('s', wxMOD_CONTROL);
        EXPECT_TRUE(tq60test::yieldUntil([&] { return log.contains("Sorry, locked!"); }, 3))
            << "the key press did not arrive";
    };
    clickButton(win->downloadbtn);
    EXPECT_EQ(log.count("Sorry, locked!"), 1);
    EXPECT_EQ(log.count("Attempting comm init!!!!!"), 1);
    // The running command went on undisturbed.
    EXPECT_EQ(messages().back(), "Ready");
    EXPECT_EQ(sim->commandCount("dump -enum -all"), 1);
    EXPECT_EQ(chooserRequests.size(), 1u);
    EXPECT_TRUE(idle());
}

TEST_F(MainWindowTest, CancelDuringTheBaudSearch) {
    sim->setBaud(57600);  // found only at the fifth rate of the search
    onStatus = [&](const std::string& message) {
        if (message == "Initializing communication...") sendClick(win->cancelbtn);
    };
    clickButton(win->downloadbtn);
    EXPECT_EQ(clicks[win->cancelbtn], 1);
    EXPECT_TRUE(log.contains("User clicked cancel!"));
    ASSERT_NE(lastBox(), nullptr);
    EXPECT_EQ(lastBox()->title, "Connection Error");
    EXPECT_EQ(lastBox()->message.rfind("Could not communicate with device on COM12.\nPlease make sure your TQ-60 is "
                                       "plugged in and switched on, pick another port, or let the utility find it",
                                       0),
              0u);
    EXPECT_EQ(lastBox()->style & wxICON_ERROR, wxICON_ERROR);
    EXPECT_EQ(lastBox()->parent, nullptr);        // recorded by the top window
    EXPECT_EQ(sim->commandCount("get -ver"), 0);  // the search stopped before reaching the instrument
    EXPECT_EQ(messages().back(), "Ready");
    EXPECT_TRUE(idle());
}

TEST_F(MainWindowTest, CancelUnderTheRunningMainLoop) {
    // As in the program: the click is dispatched by the running event loop,
    // and the link's waits yield to that loop.
    sim->setBaud(57600);
    onStatus = [&](const std::string& message) {
        if (message == "Initializing communication...") sendClick(win->cancelbtn);
    };
    wxGUIEventLoop loop;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (log.contains("finished checkComm")) loop.Exit();
    });
    wxTheApp->CallAfter([&] {
        sendClick(win->downloadbtn);
        watch.Start(50);
    });
    wxTimer limit;
    limit.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    limit.StartOnce(10000);
    loop.Run();
    watch.Stop();
    limit.Stop();
    EXPECT_TRUE(log.contains("User clicked cancel!"));
    EXPECT_FALSE(log.contains("Couldn't yield in smartsleep!"));
    ASSERT_NE(lastBox(), nullptr);
    EXPECT_EQ(lastBox()->title, "Connection Error");
    EXPECT_EQ(sim->commandCount("get -ver"), 0);
    EXPECT_TRUE(idle());
}

TEST_F(MainWindowTest, CancelWhileTheInstrumentStaysSilent) {
    // The instrument stops answering in the middle of the status query, with
    // the window's 14 s read time-out and three attempts: the window keeps
    // serving its events, says on its status line that it waits, and a real
    // click on Cancel ends the command at once.
    win->commSeams().commandRetries = 3;
    win->prefs["Application"]["clock_sync"] = false;
    tq60sim::Faults hangs;
    hangs.silenceOn = "get -sn";
    sim->setFaults(hangs);
    std::chrono::steady_clock::time_point clicked;
    int silentWhenClicked = -1;
    wxString statusWhenClicked;
    // A real click on Cancel two seconds into the silence, delivered by the
    // events that the link's waits serve (the timer fires inside one of them).
    wxTimer press;
    press.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        silentWhenClicked = sim->commandCount("get -sn");
        statusWhenClicked = win->statusText->GetLabel();
        EXPECT_LE(win->statusText->GetTextExtent(statusWhenClicked).x, win->statusText->GetSize().x);
        EXPECT_TRUE(saveScreenshot(win->GetScreenRect(), "main_window_waiting.png"));
        clicked = std::chrono::steady_clock::now();
        wxUIActionSimulator().MouseClick();
    });
    onStatus = [&](const std::string& message) {
        if (message != "Initializing download...") return;
        wxRect r = win->cancelbtn->GetScreenRect();
        wxUIActionSimulator().MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        press.StartOnce(2000);
    };
    clickButton(win->downloadbtn);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
    std::printf("command ended %.3f s after the click on Cancel\n", seconds);
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(silentWhenClicked, 1);  // clicked while the instrument kept silent
    EXPECT_EQ(statusWhenClicked, "Status: Waiting for the TQ-60 on COM12...");
    EXPECT_EQ(clicks[win->cancelbtn], 1);
    EXPECT_TRUE(log.contains("User clicked cancel!"));
    EXPECT_EQ(sim->commandCount("get -sn"), 1);  // no further attempt after the cancel
    EXPECT_TRUE(win->recordedBoxes.empty());     // a cancel is not a failure to report
    EXPECT_TRUE(chooserRequests.empty());
    EXPECT_EQ(messages().back(), "Ready");
    EXPECT_TRUE(idle());
}

TEST_F(MainWindowTest, NoPortMessages) {
    struct Case {
        std::vector<std::string> ports;
        std::string text;
    };
    for (const Case& c :
         {Case{{"COM1 Communications Port"}, "No COM port is selected. Please select a COM port and try again."},
          Case{{}, "No communications port is available."}}) {
        ports = c.ports;
        win->portCH->SetSelection(wxNOT_FOUND);
        win->recordedBoxes.clear();
        clickButton(win->downloadbtn);
        ASSERT_EQ(win->recordedBoxes.size(), 1u);
        EXPECT_EQ(lastBox()->title, "Connection Error");
        EXPECT_EQ(lastBox()->message, c.text);
        EXPECT_EQ(win->statusText->GetLabel(), "Status: Ready");
        EXPECT_TRUE(idle());
        EXPECT_TRUE(cable.requestedPaths.empty());
    }
}

TEST_F(MainWindowTest, PulledCableMidCommand) {
    cable.pullOn = "dump -enum";
    clickButton(win->downloadbtn);
    ASSERT_NE(lastBox(), nullptr);
    EXPECT_EQ(lastBox()->title, "Communications Error");
    EXPECT_EQ(lastBox()->message,
              "The utility lost the connection with the TQ-60. Check the cable and that the TQ-60 is switched on, then "
              "try again.");
    EXPECT_EQ(lastBox()->parent, nullptr);
    EXPECT_EQ(win->recordedBoxes.size(), 1u);  // shown once
    EXPECT_TRUE(log.contains("command failed"));
    EXPECT_EQ(messages().back(), "Ready");
    EXPECT_TRUE(idle());  // port closed, lock free

    // The next command can start (the instrument is gone now).
    win->recordedBoxes.clear();
    clickButton(win->erasebtn);
    EXPECT_EQ(log.count("Attempting comm init!!!!!"), 2);
    ASSERT_NE(lastBox(), nullptr);
    EXPECT_EQ(lastBox()->title, "Connection Error");
    EXPECT_EQ(win->recordedBoxes.size(), 1u);  // never the erase confirmation
    EXPECT_TRUE(idle());
}

TEST_F(MainWindowTest, PortChoiceRefreshesOnClick) {
    ports = {"COM1 Communications Port", "COM12 TQ-60 Simulator", "COM33 FT232R USB UART"};
    sendClick(win->portCH);
    ASSERT_TRUE(tq60test::yieldUntil([&] { return win->portCH->GetCount() == 3; })) << "the click did not arrive";
    EXPECT_EQ(win->portCH->GetStringSelection(), "COM12 TQ-60 Simulator");  // selection kept
    // The list is open again, over the new entries.
    gboolean listOpen = FALSE;
    g_object_get(G_OBJECT(win->portCH->GetHandle()), "popup-shown", &listOpen, nullptr);
    EXPECT_TRUE(listOpen);
    wxUIActionSimulator().Char(WXK_ESCAPE);  // close the list
    tq60test::settle(0.3);

    // The selected port became busy: its text changed, nothing is selected.
    ports = {"COM1 Communications Port", "COM12 TQ-60 Simulator (busy)"};
    sendClick(win->portCH);
    ASSERT_TRUE(tq60test::yieldUntil([&] { return win->portCH->GetCount() == 2; })) << "the click did not arrive";
    EXPECT_EQ(win->portCH->GetSelection(), wxNOT_FOUND);
    wxUIActionSimulator().Char(WXK_ESCAPE);
    tq60test::settle(0.3);

    clickButton(win->downloadbtn);
    EXPECT_EQ(lastBox()->message, "No COM port is selected. Please select a COM port and try again.");
}

TEST_F(MainWindowTest, FailuresEscapingACommandAreShownOnce) {
    struct Case {
        std::function<void()> command;
        std::string title, text;  // "" = no box
    };
    std::vector<Case> cases{
        {[] { throw orva::TransportError(); }, "Communications Error",
         "The utility lost the connection with the TQ-60. Check the cable and that the TQ-60 is switched on, then try "
         "again."},
        {[] { throw orva::PortError(orva::PortError::Kind::Lost, "hang-up"); }, "Communications Error",
         "The utility lost the connection with the TQ-60. Check the cable and that the TQ-60 is switched on, then try "
         "again."},
        {[] { throw std::runtime_error("Could not write /tmp/x.xls: disk full"); }, "Error",
         "Could not write /tmp/x.xls: disk full"},
        {[] { throw orva::ReportedError("already told the user"); }, "", ""},
    };
    for (const Case& c : cases) {
        win->recordedBoxes.clear();
        EXPECT_FALSE(win->checkComm(c.command));
        if (c.title.empty()) {
            EXPECT_TRUE(win->recordedBoxes.empty());
        } else {
            ASSERT_EQ(win->recordedBoxes.size(), 1u) << c.text;
            EXPECT_EQ(lastBox()->title, c.title);
            EXPECT_EQ(lastBox()->message, c.text);
        }
        EXPECT_TRUE(idle());
        EXPECT_EQ(messages().back(), "Ready");
    }
    EXPECT_EQ(log.count("command failed"), 3);
}

TEST_F(MainWindowTest, EntryWithoutPortNumberEndsWithAnError) {
    ports = {"/dev/ttyUSB0"};
    win->portCH->Set(1, std::vector<wxString>{"/dev/ttyUSB0"}.data());
    win->portCH->SetSelection(0);
    clickButton(win->downloadbtn);
    ASSERT_NE(lastBox(), nullptr);
    EXPECT_EQ(lastBox()->title, "Error");
    EXPECT_EQ(lastBox()->message, "The selected port \"/dev/ttyUSB0\" has no port number.");
    EXPECT_TRUE(cable.requestedPaths.empty());
    EXPECT_TRUE(idle());
}

TEST_F(MainWindowTest, PortProblemsNameThePortAndWhatToTry) {
    using Kind = orva::PortError::Kind;
    const struct {
        Kind kind;
        std::string text;
    } cases[] = {
        {Kind::Busy,
         "COM12 is in use by another program.\nClose the program that holds it (another TQ-60 Utility or "
         "a terminal program, say), or pick another port, and try again."},
        {Kind::Permission,
         "You are not allowed to use COM12. Add your user to the \"dialout\" group (sudo usermod "
         "-aG dialout $USER), then log out and back in."},
        {Kind::Missing,
         "There is no port COM12 on this computer.\nPlease make sure your TQ-60 is plugged in and "
         "switched on, pick another port, or let the utility find it (Actions, Find the TQ-60), and "
         "try again."},
    };
    for (const auto& c : cases) {
        tq60::CommSeams seams;
        seams.portList = [this] { return ports; };
        seams.link.openPort = [&c](const std::string& path, int, double) -> std::unique_ptr<orva::SerialPort> {
            throw orva::PortError(c.kind, "Access is denied: " + path);
        };
        auto* failing = new tq60::TQ60MainGUI(seams);
        failing->testing = true;
        failing->portCH->SetSelection(1);
        // The box has no parent: the application's top window records it.
        wxTheApp->SetTopWindow(failing);
        wxCommandEvent e;
        failing->download(e);
        wxTheApp->SetTopWindow(nullptr);
        ASSERT_EQ(failing->recordedBoxes.size(), 1u);
        const auto& box = failing->recordedBoxes[0];
        EXPECT_EQ(box.title, "Connection Error");
        EXPECT_EQ(box.parent, nullptr);
        EXPECT_EQ(box.message, c.text);  // never the system's own text
        tq60test::destroyNow(failing);
    }
    EXPECT_TRUE(win->recordedBoxes.empty());
}

TEST_F(MainWindowTest, ClosingDuringACommandWaitsForTheGate) {
    bool vetoed = false, destroyed = false;
    std::vector<std::string> titles;
    // The download's stop question (answered with real keys in
    // test_stop_and_quit.cpp) answered Yes.
    win->answerBox = [&](const orva::RecordedBox& box) {
        titles.push_back(box.title);
        return box.title == "Download Running" ? std::optional<int>(wxID_YES) : std::optional<int>();
    };
    win->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == win) destroyed = true;
        e.Skip();
    });
    onStatus = [&](const std::string& message) {
        if (message == "Setting min baud rate...") vetoed = !win->Close();
    };
    clickButton(win->downloadbtn);
    EXPECT_TRUE(vetoed);
    EXPECT_TRUE(log.contains("close requested while a device command runs"));
    // The command ran to its end, asking nothing more once the close was asked.
    EXPECT_EQ(titles, std::vector<std::string>{"Download Running"});
    EXPECT_TRUE(chooserRequests.empty());
    EXPECT_TRUE(log.contains("command cancelled"));  // at the next exchange
    EXPECT_EQ(messages().back(), "Ready");
    EXPECT_EQ(cable.open, 0);
    // ... and then the window closed.
    EXPECT_TRUE(tq60test::yieldUntil(
        [&] {
            wxTheApp->ProcessIdle();
            return destroyed;
        },
        2));
    win = nullptr;
}

TEST(ProgressCallback, ShowsTheCoresLineOnTheStatusLineAndGauge) {
    // The line itself is the core's (tests/app/test_workflows.cpp).
    tq60::CommSeams seams;
    seams.portList = [] { return std::vector<std::string>{}; };
    auto* win = new tq60::TQ60MainGUI(seams);
    std::vector<std::pair<int, std::string>> seen;
    win->onStatus = [&](int g, const std::string& m) { seen.emplace_back(g, m); };
    win->progressBarCallback(50, 60.5, {150, 300});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.back(), std::make_pair(55, std::string("1 minute remaining - 150 of 300 entries")));
    EXPECT_EQ(win->statusText->GetLabel(), "Status: 1 minute remaining - 150 of 300 entries");
    EXPECT_EQ(win->progressbar->GetValue(), 55);
    tq60test::destroyNow(win);
}

TEST(FrameBase, UpdateCheckAndBringToFront) {
    tq60::CommSeams seams;
    seams.portList = [] { return std::vector<std::string>{}; };
    auto* win = new tq60::TQ60MainGUI(seams);
    win->testing = true;
    EXPECT_EQ(win->utilityVersionStr(), "1.4");
    // The lookup is not available: asked, the user hears so; quietly, nothing.
    win->OnCheckSoftwareUpdates(nullptr);
    EXPECT_TRUE(win->recordedBoxes.empty());
    wxCommandEvent e;
    win->OnCheckSoftwareUpdates(&e);
    ASSERT_EQ(win->recordedBoxes.size(), 1u);
    EXPECT_EQ(win->recordedBoxes[0].title, "Software Status");
    // The server's address is a closed port: the user hears why and what to do.
    EXPECT_EQ(win->recordedBoxes[0].message,
              "Unable to check for a newer version of the Utility.\nThe maker's server could not be reached: check "
              "that this computer is connected to the internet, then try again.");

    EXPECT_TRUE(orva::versionLess({1, 4}, {1, 4, 0}));
    EXPECT_FALSE(orva::versionLess({1, 4}, {1, 3, 9}));
    EXPECT_FALSE(orva::versionLess({1, 4}, {1, 4}));

    win->Show();
    win->Iconize(true);
    {
        // As in the program, the bus message arrives while an event loop runs.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        orva::publish("BringToFront");
    }
    EXPECT_FALSE(win->IsIconized());
    tq60test::destroyNow(win);
}

}  // namespace
