// Finding the TQ-60's port from the main window (the Find button and Actions,
// Find the TQ-60) among a port where nothing answers and one where another
// device answers, Cancel during the search, the port remembered between
// starts, and the window's keyboard order. Real clicks and keys under Xvfb.
#include "MainWindowFixture.h"

#include "PortMemory.h"
#include "PortTable.h"
#include "UiScript.h"
#include "UtilityPrefs.h"

#include <algorithm>

#include <wx/choice.h>
#include <wx/gauge.h>

namespace {

using tq60sim::SimulatedTQ60;
using tq60test::MainWindowTest;

class FindPort : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        silent = std::make_unique<SimulatedTQ60>(tq60test::unpacedSim());
        tq60sim::Faults mute;
        mute.silenceAfterBytes = 0;
        silent->setFaults(mute);
        other = std::make_unique<SimulatedTQ60>(tq60test::unpacedSim());
        other->setFirmware("XR90 2.01");
        portSims[orva::devicePathForPort(0)] = silent.get();  // COM1
        portSims[orva::devicePathForPort(1)] = other.get();   // COM2
        ports = {"COM1 Communications Port", "COM2 Radio Modem", "COM12 TQ-60 Simulator"};
        win->refreshPorts();
        win->portCH->SetSelection(0);
        win->findbtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            ++clicks[win->findbtn];
            e.Skip();
        });
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        silent.reset();
        other.reset();
    }

    std::unique_ptr<SimulatedTQ60> silent, other;
};

TEST_F(FindPort, FindsTheTQ60AmongASilentPortAndAnotherDevice) {
    // Nothing went to any port before the user asked.
    EXPECT_TRUE(sim->commandsHeard().empty());
    EXPECT_TRUE(other->commandsHeard().empty());
    EXPECT_TRUE(cable.requestedPaths.empty());

    bool shot = false;
    onStatus = [&](const std::string& message) {
        if (shot || message != "Looking for the TQ-60 on COM2 (2 of 3)...") return;
        shot = true;
        // While it looks: the gauge and Cancel; no other command.
        EXPECT_TRUE(win->cancelbtn->IsEnabled());
        EXPECT_FALSE(win->downloadbtn->IsEnabled());
        EXPECT_FALSE(win->findbtn->IsEnabled());
        EXPECT_EQ(win->progressbar->GetValue(), 33);
        tq60test::settle(0.3);
        EXPECT_TRUE(tq60test::saveScreenshot(win->GetScreenRect(), "main_window_find.png"));
    };
    clickButton(win->findbtn);
    EXPECT_TRUE(shot);

    EXPECT_EQ(messages(), (std::vector<std::string>{"Looking for the TQ-60 on COM1 (1 of 3)...",
                                                    "Looking for the TQ-60 on COM2 (2 of 3)...",
                                                    "Looking for the TQ-60 on COM12 (3 of 3)...", "Ready"}));
    EXPECT_EQ(win->portCH->GetSelection(), 2);
    ASSERT_EQ(titles(), std::vector<std::string>{"Find the TQ-60"});
    EXPECT_EQ(lastBox()->message,
              "A TQ-60 (TQ60 1.53.4) answered on COM12 TQ-60 Simulator.\nThis port is now selected.");
    EXPECT_EQ(lastBox()->parent, win);
    EXPECT_EQ(other->commandCount("get -ver"), 1);  // it answered, as another device
    EXPECT_EQ(sim->commandCount("get -ver"), 1);
    EXPECT_EQ(tq60::rememberedPort(tq60::kAppTitle).name, "COM12");
    EXPECT_TRUE(idle());

    // From the Actions menu, with nothing answering anywhere: each port's answer is told.
    sim->setFaults(silent->faults());
    win->recordedBoxes.clear();
    chooseMenu("Actions", "Find the TQ-60...");
    ASSERT_EQ(titles(), std::vector<std::string>{"Find the TQ-60"});
    EXPECT_EQ(lastBox()->message,
              "No TQ-60 answered on any port:\n\n    COM1: no answer\n    COM2: another device (XR90 2.01)\n    "
              "COM12: no answer\n\nPlug the TQ-60 in, switch it on, and try again.");
    EXPECT_EQ(win->portCH->GetSelection(), 2);  // left where it was
    EXPECT_TRUE(idle());
}

TEST_F(FindPort, CancelStopsTheSearch) {
    other->setFaults(silent->faults());
    onStatus = [&](const std::string& message) {
        if (message == "Looking for the TQ-60 on COM1 (1 of 3)...") sendClick(win->cancelbtn);
    };
    clickButton(win->findbtn);
    EXPECT_EQ(clicks[win->cancelbtn], 1);
    EXPECT_TRUE(win->recordedBoxes.empty());  // a cancel says nothing
    const std::vector<std::string> seen = messages();
    EXPECT_EQ(seen.back(), "Ready");
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(), [](const std::string& m) { return m.rfind("Looking for", 0) == 0; }),
        1);  // no port after the first was asked
    EXPECT_TRUE(sim->commandsHeard().empty());
    EXPECT_EQ(win->portCH->GetSelection(), 0);
    EXPECT_TRUE(idle());
}

TEST_F(MainWindowTest, ThePortOfTheLastConnectionIsSelectedAtTheNextStart) {
    // A command on COM12 remembers it.
    chooseMenu("Actions", "Set Date/Time");
    EXPECT_EQ(tq60::rememberedPort(tq60::kAppTitle).name, "COM12");

    // Which entry a new window selects, by the remembered name and USB serial number.
    const struct {
        const char* what;
        tq60::RememberedPort remembered;
        std::vector<std::string> entries;
        int selected;
    } cases[] = {
        {"by name", {"COM12", ""}, {"COM1 Communications Port", "COM12 TQ-60 Simulator"}, 1},
        {"by name, busy now", {"COM12", ""}, {"COM1 Communications Port", "COM12 TQ-60 Simulator (busy)"}, 1},
        {"the adapter under another number", {"COM33", "FT4XK2"}, {"COM1 Port", "COM33 Other", "COM34 Adapter"}, 2},
        {"gone: the first", {"COM40", "FT4XK2"}, {"COM1 Communications Port", "COM12 TQ-60 Simulator"}, 0},
        {"none remembered", {"", ""}, {"COM1 Communications Port", "COM12 TQ-60 Simulator"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tq60::rememberPort(tq60::kAppTitle, c.remembered);
        tq60::CommSeams seams;
        seams.portList = [&c] { return c.entries; };
        seams.usbSerialOf = [](const std::string& entry) {
            return entry == "COM34 Adapter" ? std::string("FT4XK2") : std::string();
        };
        auto* next = new tq60::TQ60MainGUI(seams);
        EXPECT_EQ(next->portCH->GetSelection(), c.selected);
        tq60test::destroyNow(next);
    }
}

TEST_F(MainWindowTest, KeyboardRunsTopDownFromDownload) {
    win->Raise();
    ASSERT_TRUE(tq60test::yieldUntil([&] { return win->IsActive(); }));
    tq60test::settle(0.3);
    EXPECT_EQ(wxWindow::FindFocus(), win->downloadbtn);  // the focus at start
    // Tab from Download: Erase, (Cancel is disabled) the port list, Find, Download.
    std::vector<wxWindow*> order;
    for (int i = 0; i < 4; ++i) {
        wxUIActionSimulator().Char(WXK_TAB);
        tq60test::settle(0.15);
        // GTK keeps a choice's focus in its inner button, which the toolkit
        // names as no window at all: that is the port list.
        wxWindow* focus = wxWindow::FindFocus();
        order.push_back(focus ? focus : win->portCH);
    }
    EXPECT_EQ(order, (std::vector<wxWindow*>{win->erasebtn, win->portCH, win->findbtn, win->downloadbtn}));
    // Return on the focused Download runs it (the chooser is cancelled).
    wxUIActionSimulator().Char(WXK_RETURN);
    ASSERT_TRUE(tq60test::yieldUntil([&] { return !chooserRequests.empty() && idle(); }, 15));
    EXPECT_EQ(messages().back(), "Ready");
}

}  // namespace
