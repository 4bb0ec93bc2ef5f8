// The keep-alive ping and the link status against the simulated TQ-60 over a
// real pseudo-terminal. The timer is a fake that records how the link drives it.
#include "SimLink.h"

#include "PingStat.h"
#include "PubSub.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace orva;
using namespace testing_support;
using tq60sim::SimOptions;
using tq60sim::SimulatedTQ60;

namespace {

// What the link asked of its timer.
struct FakeTimer {
    // True after the link's latest restartTimer call and false after its latest stopTimer call, so
    // a test can tell whether pinging would go on.
    bool armed = false;
    // Period of the latest restart: 5 after startTimer and 5000 after a ping or an exchange, as
    // the first keep-alive test asserts.
    int milliseconds = 0;
    // Counted so a test can compare the value before and after an exchange and see that the
    // exchange rearmed the timer.
    int restarts = 0;
    int stops = 0;

    // Both lambdas capture this, so the FakeTimer must outlive every link built from these hooks;
    // in the fixture the link member is declared after the timer and is therefore destroyed first.
    void attach(LinkHooks& hooks) {
        hooks.restartTimer = [this](int ms) {
            armed = true;
            milliseconds = ms;
            ++restarts;
        };
        hooks.stopTimer = [this] {
            armed = false;
            ++stops;
        };
    }
};

// Every message of the two topics, in order.
struct TopicLog {
    // Payload of each battery-and-signal message in arrival order, e.g. "[100, 255]" for the
    // simulator's default answer.
    std::vector<std::string> battery;
    int lost = 0;
    // The handlers capture this and record from the moment the TopicLog is built, which in the
    // fixture is before the link exists.
    Subscription a = subscribe(kTopicBatteryAndSignal, [this](const Message& m) { battery.push_back(m); });
    Subscription b = subscribe(kTopicLostConnection, [this](const Message&) { ++lost; });
};

// Every fixture's simulator is built from these options, with pacing switched off.
SimOptions unpaced() {
    SimOptions o;
    o.pace = false;
    return o;
}

// Members are destroyed in reverse order, so log and link go before topics, timer and sim, and no
// hook lambda outlives the object it points into.
class KeepAlive : public ::testing::Test {
protected:
    // A link with the fake timer, started as a window starts the keep-alive.
    void open(int retries = 3) {
        // The fake timer is attached first so the hooks handed to simOptions already carry its
        // lambdas.
        LinkHooks hooks;
        timer.attach(hooks);
        LinkOptions o = simOptions(sim, hooks);
        // numRetries is the number of ping attempts per doPing, as the failure tests count:
        // open(3) gives three pings.
        o.numRetries = retries;
        link = connect(o);
        // Sets keepAlive and arms the timer for 5 ms, so the first ping follows at once.
        link->startTimer();
    }
    // Counts "ping -stat" commands in the simulator's log, which clearLog empties between cases.
    int pings() const { return sim.commandCount("ping -stat"); }

    SimulatedTQ60 sim{unpaced()};
    FakeTimer timer;
    TopicLog topics;
    std::unique_ptr<SerialComm> link;
    LogCapture log;
};

}  // namespace

// Signal words are read as hex regardless of case ("1b" and "1B" both give 50), the percentage
// stops at 100 as "40" shows, and a non-hex or empty word gives no value.
TEST(PingStat, DecodesSignalWords) {
    const std::vector<std::pair<std::string, int>> cases{{"36", 100}, {"1B", 50},  {"00", 0},
                                                         {"0A", 19},  {"40", 100}, {"1b", 50}};
    for (const auto& [word, percent] : cases) EXPECT_EQ(decodeSignal(word), percent) << word;
    EXPECT_EQ(decodeSignal("G1"), std::nullopt);
    EXPECT_EQ(decodeSignal(""), std::nullopt);
}

// Two shapes are accepted: battery then FF for a direct link, which reports kDirectSignal, or
// battery, RF and a signal word for a radio link; a trailing prompt and anything after it are
// ignored, and counting STAT a fifth word still passes while a sixth is a Length problem.
TEST(PingStat, OneReadingOfTheAnswer) {
    struct Case {
        std::string answer;
        PingProblem problem;
        int battery, signal;
        bool direct;
    };
    const std::vector<Case> cases{
        {"STAT 97 FF\r\n>", PingProblem::None, 97, kDirectSignal, true},  // four words with the prompt
        {"STAT 97 ff\r\n>\r\nnoise", PingProblem::None, 97, kDirectSignal, true},
        {"STAT 80 RF 1B\r\n>", PingProblem::None, 80, 50, false},
        {"STAT 80 RF 0A 3\r\n>", PingProblem::None, 80, 19, false},
        {"STAT 80 RF 40", PingProblem::None, 80, 100, false},          // a reply text, prompt already cut
        {"STAT 80 RF 1B 3 4\r\n>", PingProblem::Length, 0, 0, false},  // seven words with the prompt
        {"STAT 80\r\n>", PingProblem::Length, 0, 0, false},
        {"ERROR\r\n>", PingProblem::Error, 0, 0, false},
        {"STAT 80 ERROR 1B\r\n>", PingProblem::Error, 0, 0, false},
        {"STAT high FF\r\n>", PingProblem::Conversion, 0, 0, false},
        {"STAT 80 RF XY\r\n>", PingProblem::Conversion, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        PingReading r = readPingStat(c.answer);
        EXPECT_EQ(r.problem, c.problem);
        // A stat is present exactly when there is no problem; the ASSERT ends the case before the
        // dereferences below if that rule breaks.
        ASSERT_EQ(r.stat.has_value(), c.problem == PingProblem::None);
        if (!r.stat) continue;
        EXPECT_EQ(r.stat->battery, c.battery);
        EXPECT_EQ(r.stat->signal, c.signal);
        EXPECT_EQ(r.stat->direct, c.direct);
    }
    // The published text is "[battery, signal]" and parses back to the same pair; a non-number
    // inside gives no pair.
    EXPECT_EQ(parseBatteryAndSignal(batteryAndSignalMessage(97, 255)), std::make_pair(97, 255));
    EXPECT_EQ(batteryAndSignalMessage(97, 255), "[97, 255]");
    EXPECT_EQ(parseBatteryAndSignal("[97, x]"), std::nullopt);
}

TEST_F(KeepAlive, StartPingsAtOnceAndEachPingRearmsForThePingRate) {
    open();
    EXPECT_TRUE(link->keepAlive);
    EXPECT_TRUE(timer.armed);
    EXPECT_EQ(timer.milliseconds, 5);  // startTimer: the first ping follows at once
    EXPECT_TRUE(log.contains("creating timer..."));

    // The simulator's default answer publishes [100, 255] and rearms the timer for the ping rate,
    // 5000 ms in this fixture.
    link->doPing();
    EXPECT_EQ(topics.battery, std::vector<std::string>{"[100, 255]"});
    EXPECT_EQ(timer.milliseconds, 5000);
    EXPECT_TRUE(timer.armed);
    EXPECT_TRUE(log.contains("battery/signal: 100 255"));

    // An exchange in the meantime restarts the timer for a whole period again.
    const int before = timer.restarts;
    link->query("get -batt");
    EXPECT_GT(timer.restarts, before);
    EXPECT_EQ(timer.milliseconds, 5000);
    EXPECT_TRUE(timer.armed);

    link->stopTimer();
    EXPECT_FALSE(timer.armed);
    EXPECT_FALSE(link->keepAlive);
    EXPECT_TRUE(log.contains("stopping timer..."));
    // With keepAlive false a ping sends nothing, and exchanges leave the timer alone.
    const int heard = static_cast<int>(sim.commandsHeard().size());
    const int restarts = timer.restarts;
    link->doPing();
    link->query("get -batt");
    // Still the single ping sent before stopTimer.
    EXPECT_EQ(pings(), 1);
    EXPECT_EQ(static_cast<int>(sim.commandsHeard().size()), heard + 1);
    EXPECT_EQ(timer.restarts, restarts);
    EXPECT_EQ(topics.battery.size(), 1u);
}

TEST_F(KeepAlive, DirectAndRadioLinksReadTheSameAnswer) {
    open();
    // The default simulated instrument answers as a direct link.
    EXPECT_EQ(link->getSignal(), kDirectSignal);
    EXPECT_EQ(link->queryConnectionType(), "direct");
    link->updateConnectionType();
    EXPECT_TRUE(link->isDirectConnection());
    EXPECT_FALSE(link->isRadio());

    // The battery word appears unchanged in the published message as 64.
    sim.setBattery("64");
    // Each radio word gives the same percentage as in the decodeSignal test, and the ping both
    // publishes it and switches the connection type to radio.
    for (const auto& [word, percent] : std::vector<std::pair<std::string, int>>{{"1B", 50}, {"0A", 19}, {"40", 100}}) {
        SCOPED_TRACE(word);
        sim.setRadioSignal(word);
        topics.battery.clear();
        link->doPing();
        EXPECT_EQ(topics.battery, std::vector<std::string>{"[64, " + std::to_string(percent) + "]"});
        EXPECT_EQ(link->getSignal(), percent);
        link->updateConnectionType();
        EXPECT_EQ(link->connectionType, "radio");
        EXPECT_TRUE(link->isRadio());
        EXPECT_FALSE(link->isDirectConnection());
    }
    EXPECT_TRUE(log.contains("Updated connection type to: radio"));

    // An answer that tells nothing: no signal and no type.
    tq60sim::Faults f;
    // Every ping now gets "ERROR", which yields neither a signal nor a connection type.
    f.pingReply = "ERROR";
    sim.setFaults(f);
    EXPECT_EQ(link->getSignal(), std::nullopt);
    EXPECT_TRUE(log.contains("Couldn't figure out signal"));
    link->updateConnectionType();
    // An unreadable answer clears the type to empty rather than keeping the earlier "radio".
    EXPECT_EQ(link->connectionType, "");
    EXPECT_FALSE(link->isDirectConnection());
    EXPECT_FALSE(link->isRadio());
}

TEST_F(KeepAlive, FailedAttemptsAnnounceTheLostConnectionOnceAndStop) {
    struct Case {
        std::string reply;
        std::string logged;
    };
    // The replies reach three failure branches in turn, Length, Error and Conversion, each logging
    // its own line once per attempt.
    const std::vector<Case> cases{{"STAT 80 RF 1B 3 4", "unexpected ping result length: 6"},
                                  {"ERROR", "error in ping!"},
                                  {"STAT low FF", "Unknown problem with ping (battery = low, signal = FF"}};
    open(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        tq60sim::Faults f;
        f.pingReply = c.reply;
        sim.setFaults(f);
        sim.clearLog();
        topics.lost = 0;
        log.clear();
        // The previous case left the timer stopped, so each case rearms it before pinging.
        link->startTimer();
        link->doPing();
        EXPECT_EQ(pings(), 3);
        EXPECT_EQ(log.count(c.logged), 3);
        // After all three attempts fail, lost-connection is published once per doPing and the
        // timer is stopped rather than rearmed.
        EXPECT_TRUE(log.contains("ping failed more than 3 times.  Connection was probably lost"));
        EXPECT_EQ(topics.lost, 1);
        EXPECT_FALSE(timer.armed) << "pinging stops";
        // A failure stops only the timer: keepAlive stays true, which is why the next exchange can
        // rearm it.
        EXPECT_TRUE(link->keepAlive);
    }
    EXPECT_TRUE(topics.battery.empty());

    // The next exchange rearms the timer, and a good answer pings again.
    sim.setFaults({});
    // An ordinary exchange restarts the timer because keepAlive is still set.
    link->query("get -batt");
    EXPECT_TRUE(timer.armed);
    link->doPing();
    EXPECT_EQ(topics.battery, std::vector<std::string>{"[100, 255]"});
}

TEST_F(KeepAlive, AnUnansweredPingTimesOutEveryAttempt) {
    open(2);
    tq60sim::Faults f;
    // The simulator stays silent on every ping, so each attempt waits out the full read time-out.
    f.silenceOn = "ping -stat";
    sim.setFaults(f);
    const auto start = std::chrono::steady_clock::now();
    link->doPing();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 1.9);  // two attempts of the 1 s read time-out
    EXPECT_EQ(log.count("Yikes ping failed!  Communications was maybe lost?"), 2);
    // Both time-outs lead to a single lost-connection message, not one per attempt.
    EXPECT_EQ(topics.lost, 1);
    EXPECT_FALSE(timer.armed);
}

TEST_F(KeepAlive, APulledCableIsALostConnection) {
    open(3);
    sim.stop();  // the port hangs up
    // A hung-up port also ends in the lost-connection message, with no battery reading published.
    link->doPing();
    EXPECT_EQ(topics.lost, 1);
    EXPECT_TRUE(topics.battery.empty());
    EXPECT_FALSE(timer.armed);
    // Closing after the loss must still succeed.
    link->close();
}

TEST_F(KeepAlive, CloseStopsTheTimer) {
    open();
    // close has the effect of stopTimer: the timer is disarmed and keepAlive cleared.
    link->close();
    EXPECT_FALSE(timer.armed);
    EXPECT_FALSE(link->keepAlive);
}
