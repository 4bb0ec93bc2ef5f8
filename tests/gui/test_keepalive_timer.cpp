// The keep-alive with the window's own timer under the running event loop,
// against the simulated TQ-60 over a pseudo-terminal: pings repeat, and while
// a ping waits for an instrument that never answers, the window keeps serving
// its events (a real click arrives and is handled).
#include "WxTestEnv.h"

#include "KeepAliveTimer.h"
#include "SimLink.h"
#include "orvaLogging.h"

#include <chrono>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace {

using namespace orva;

// Runs the event loop as the program does, until `done` holds or `seconds` pass.
bool runLoopUntil(const std::function<bool()>& done, double seconds) {
    wxGUIEventLoop loop;
    wxTimer watch, limit;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done()) loop.Exit();
    });
    limit.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    wxTheApp->CallAfter([&] { watch.Start(20); });
    limit.StartOnce(static_cast<int>(seconds * 1000));
    loop.Run();
    watch.Stop();
    limit.Stop();
    return done();
}

class KeepAliveWindow : public ::testing::Test {
protected:
    void SetUp() override {
        tq60sim::SimOptions o;
        o.pace = false;
        sim = std::make_unique<tq60sim::SimulatedTQ60>(o);
        frame = new wxFrame(nullptr, wxID_ANY, "Keep-alive", wxPoint(50, 50), wxSize(300, 150));
        button = new wxButton(frame, wxID_ANY, "Press", wxPoint(20, 20), wxSize(120, 40));
        frame->Show();
        ASSERT_TRUE(tq60test::yieldUntil([this] { return frame->IsShownOnScreen(); }));
        tq60test::settle(0.2);
    }
    void TearDown() override {
        if (link) link->close();
        link.reset();
        tq60test::destroyNow(frame);
    }

    void open(int retries) {
        LinkHooks hooks;
        hooks.yield = [] { return wxTheApp->Yield(true); };
        hooks.restartTimer = timer.restartHook();
        hooks.stopTimer = timer.stopHook();
        LinkOptions o = testing_support::simOptions(*sim, hooks);
        o.numRetries = retries;
        o.pingRate = 0.2;
        link = testing_support::connect(o);
    }

    std::unique_ptr<tq60sim::SimulatedTQ60> sim;
    wxFrame* frame = nullptr;
    wxButton* button = nullptr;
    std::unique_ptr<SerialComm> link;
    KeepAliveTimer timer{[this] {
        if (link) link->doPing();
    }};
    std::vector<std::string> battery;
    int lost = 0;
    Subscription a = subscribe(kTopicBatteryAndSignal, [this](const Message& m) { battery.push_back(m); });
    Subscription b = subscribe(kTopicLostConnection, [this](const Message&) { ++lost; });
    LogCapture log;
};

TEST_F(KeepAliveWindow, TheTimerPingsAgainAfterEachPeriod) {
    open(3);
    link->startTimer();
    EXPECT_TRUE(timer.isRunning());
    ASSERT_TRUE(runLoopUntil([this] { return battery.size() >= 3; }, 10));
    EXPECT_EQ(battery.front(), "[100, 255]");
    EXPECT_EQ(lost, 0);
    link->stopTimer();
    EXPECT_FALSE(timer.isRunning());
    const int pings = sim->commandCount("ping -stat");
    runLoopUntil([] { return false; }, 0.6);
    EXPECT_EQ(sim->commandCount("ping -stat"), pings);
}

TEST_F(KeepAliveWindow, TheWindowIsServedWhileAPingIsNeverAnswered) {
    open(2);  // two attempts of the 1 s read time-out
    tq60sim::Faults f;
    f.silenceOn = "ping -stat";
    sim->setFaults(f);

    // Once the unanswered ping is out: the pointer goes to the button, and a
    // moment later it clicks; a fast timer counts the events served meanwhile.
    int ticks = 0, step = 0;
    bool clickedDuringPing = false;
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { clickedDuringPing = lost == 0; });
    wxTimer ui;
    ui.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (lost == 0 && sim->commandCount("ping -stat") > 0) ++ticks;
        if (sim->commandCount("ping -stat") == 0 || step >= 2) return;
        wxUIActionSimulator act;
        if (step++ == 0) {
            const wxRect r = button->GetScreenRect();
            act.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        } else {
            act.MouseClick();
        }
    });
    ui.Start(50);
    link->startTimer();
    ASSERT_TRUE(runLoopUntil([this] { return lost > 0; }, 15));
    ui.Stop();
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(battery.empty());
    EXPECT_TRUE(clickedDuringPing);
    EXPECT_GE(ticks, 10);  // about 40 in the two seconds of the ping
    EXPECT_FALSE(log.contains("Couldn't yield in smartsleep!"));
    EXPECT_EQ(log.count("Yikes ping failed!  Communications was maybe lost?"), 2);
    EXPECT_FALSE(timer.isRunning()) << "pinging stops after the lost connection";
}

}  // namespace
