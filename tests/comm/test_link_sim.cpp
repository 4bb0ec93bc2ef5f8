// The device connection against the simulated TQ-60 over a real pseudo-terminal.
#include "SimLink.h"

#include "Framing.h"
#include "PortTable.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace orva;
using namespace testing_support;
using tq60sim::SimOptions;
using tq60sim::SimulatedTQ60;

namespace {

SimOptions at(int baud) {
    SimOptions o;
    o.baud = baud;
    o.clock = 322304984;
    return o;
}

}  // namespace

TEST(LinkSim, FindsTheInstrumentAtItsRateInProbeOrder) {
    struct Case {
        int baud;
        int wrongRateProbes;  // empty commands sent at rates before the right one
    };
    for (const Case& c : {Case{9600, 0}, Case{115200, 3}, Case{19200, 6}, Case{57600, 12}}) {
        SCOPED_TRACE(c.baud);
        SimulatedTQ60 sim(at(c.baud));
        auto link = connect(sim);
        EXPECT_EQ(link->ser().baudRate(), c.baud);
        // The probe is the empty command, sent at each rate in turn and once
        // at the right one. A pseudo-terminal has no rate of its own: the
        // simulator judges a line by the rate set when it reads it, so on a
        // busy machine the last wrong-rate probe may be read after the change.
        const std::vector<std::string> heard = sim.commandsHeard();
        const auto probesAtTheRightRate =
            std::find_if(heard.begin(), heard.end(), [](const std::string& cmd) { return !cmd.empty(); }) -
            heard.begin();
        EXPECT_GE(probesAtTheRightRate, 1);
        EXPECT_EQ(sim.linesAtWrongRate() + probesAtTheRightRate, c.wrongRateProbes + 1);
        EXPECT_EQ(link->firmwareStr, "TQ60 1.53.4");
        EXPECT_EQ(link->firmware, (std::vector<int>{1, 53, 4}));
        EXPECT_DOUBLE_EQ(link->ser().timeout(), 1.0);  // the normal time-out is back after the search
        link->setMinBaud();
        EXPECT_EQ(link->ser().baudRate(), 9600);
        EXPECT_EQ(link->simpleCmd(), "");
        EXPECT_EQ(sim.baud(), 9600);
    }
}

TEST(LinkSim, GetInfoSetTimeAndErase) {
    SimulatedTQ60 sim(at(9600));
    sim.generateSets(3);
    const int stored = static_cast<int>(sim.records().size());
    sim.setSerialNumber("");
    auto link = connect(sim);

    DeviceInfo info = link->getInfo();
    EXPECT_EQ(info.version, "TQ60 1.53.4");
    EXPECT_EQ(info.sn, "<not assigned>");
    EXPECT_NEAR(static_cast<double>(info.orvatime), 322304984.0, 2.0);
    EXPECT_EQ(info.battery, "100");
    EXPECT_EQ(info.measurements, stored);
    EXPECT_EQ(info.firmwareStatus, "Code Good!");
    EXPECT_EQ(link->getNumRecords(4), stored - 3);

    sim.clearLog();
    link->setTime(0);
    EXPECT_EQ(sim.commandsHeard(), (std::vector<std::string>{"set -sec 0"}));
    EXPECT_LE(sim.deviceSeconds(), 1);

    EXPECT_EQ(link->erase(), "Memory erased");
    EXPECT_TRUE(sim.records().empty());
    EXPECT_EQ(link->getInfo().measurements, 0);
}

TEST(LinkSim, DownloadsEveryRecordAtMaxBaudAndReturnsTo9600) {
    SimulatedTQ60 sim(at(9600));
    sim.generateRecords(95);
    std::vector<std::pair<int, int>> reports;
    LinkOptions o = simOptions(sim);
    o.hooks.progress = [&](double percent, double eta, std::pair<int, int> ratio) {
        EXPECT_NEAR(percent, 100.0 * ratio.first / ratio.second, 1e-9);
        EXPECT_GE(eta, 0.0);
        reports.push_back(ratio);
    };
    auto link = connect(o);
    sim.clearLog();

    DumpResult r = link->getSmartDump();
    ASSERT_EQ(r.status, DumpResult::Status::Ok);
    ASSERT_EQ(r.lines.size(), 95u);
    auto records = sim.records();
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(trim(r.lines[i]), records[i]) << i;
    // No report for the first packet; one per later packet, the terminator's included.
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{60, 95}, {90, 95}, {95, 95}, {95, 95}}));
    EXPECT_EQ(sim.commandCount("set -baud 4"), 1);
    EXPECT_EQ(sim.commandCount("set -baud 0"), 1);
    EXPECT_EQ(link->ser().baudRate(), 9600);
    EXPECT_EQ(link->simpleCmd(), "");  // the instrument answers at 9600 again
    EXPECT_EQ(sim.baud(), 9600);
}

TEST(LinkSim, BusyPortIsAccessDenied) {
    SimulatedTQ60 sim(at(9600));
    auto first = connect(sim);
    try {
        connect(sim);
        FAIL() << "second open succeeded";
    } catch (const PortError& e) {
        EXPECT_EQ(e.kind(), PortError::Kind::Busy);
        EXPECT_NE(std::string(e.what()).find("Access is denied"), std::string::npos);
    }
    first->close();
    EXPECT_NO_THROW(connect(sim));  // released by close
}

namespace {

std::vector<std::string> trimmedLines(const DumpResult& r) {
    std::vector<std::string> out;
    for (const auto& l : r.lines) out.push_back(trim(l));
    return out;
}

}  // namespace

TEST(LinkSim, PacketFaultsAreRepairedWithoutLosingOrDoublingRecords) {
    struct Case {
        const char* name;
        tq60sim::Faults faults;
        int dumps, nacks, extraAcks;
        int badPackets;  // kept although still bad: the download must say so
        int repeatedPackets;
    };
    tq60sim::Faults firstOnce, firstAlways, laterAlways, ackErrors, manyAckErrors, repeats;
    firstOnce.badChecksumPacket = 0;
    firstAlways.badChecksumPacket = 0;
    firstAlways.badChecksumAlways = true;
    laterAlways.badChecksumPacket = 1;
    laterAlways.badChecksumAlways = true;
    ackErrors.errorOnAck = 2;
    manyAckErrors.errorOnAck = 10;  // far more than the attempts of an exchange: "ack" is sent again
    repeats.repeatOnAck = 2;        // an instrument that fails to advance twice
    const Case cases[] = {
        {"first packet bad once", firstOnce, 2, 0, 0, 0, 0},
        {"first packet always bad", firstAlways, 3, 0, 0, 1, 0},
        {"second packet always bad", laterAlways, 1, 3, 0, 1, 0},
        {"ERROR to two acks", ackErrors, 1, 0, 2, 0, 0},
        {"ERROR to ten acks", manyAckErrors, 1, 0, 10, 0, 0},
        {"first packet sent again twice", repeats, 1, 0, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedTQ60 sim(at(9600));
        sim.generateRecords(70);
        auto link = connect(sim);
        sim.setFaults(c.faults);
        sim.clearLog();
        DumpResult r = link->getSmartDump();
        ASSERT_EQ(r.status, DumpResult::Status::Ok);
        EXPECT_EQ(trimmedLines(r), sim.records());
        EXPECT_EQ(sim.commandCount("dump -all 30"), c.dumps);
        EXPECT_EQ(sim.commandCount("nack"), c.nacks);
        EXPECT_EQ(sim.commandCount("ack"), 3 + c.extraAcks);  // two more packets and the terminator
        EXPECT_EQ(r.expected, 70);
        EXPECT_EQ(r.badPackets, c.badPackets);
        EXPECT_EQ(r.repeatedPackets, c.repeatedPackets);
        EXPECT_FALSE(r.outOfOrder);
    }
}

TEST(LinkSim, AnInstrumentThatBringsNothingNewIsLostAfterTheStallTimeOrOnCancel) {
    tq60sim::Faults errors, repeats;
    errors.errorOnAck = -1;
    repeats.repeatOnAck = -1;
    for (const auto& faults : {errors, repeats}) {
        for (bool cancelling : {false, true}) {
            SCOPED_TRACE(faults.errorOnAck ? "ERROR to every ack" : "the same packet again and again");
            SCOPED_TRACE(cancelling ? "cancelled" : "stalled");
            SimOptions unpaced = at(9600);
            unpaced.pace = false;
            SimulatedTQ60 sim(unpaced);
            sim.generateRecords(70);
            LinkOptions o = simOptions(sim);
            o.stallTimeout = cancelling ? 600 : 0.5;
            // The user cancels once the instrument has answered a few acks.
            o.hooks.checkCancel = [&] { return cancelling && sim.commandCount("ack") >= 5; };
            auto link = connect(o);
            sim.setFaults(faults);
            LogCapture log;
            const auto start = std::chrono::steady_clock::now();
            DumpResult r = link->getSmartDump();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(r.status, cancelling ? DumpResult::Status::Cancelled : DumpResult::Status::LostConnection);
            EXPECT_GT(sim.commandCount("ack"), 4);  // far more acks than attempts of an exchange
            if (!cancelling) {
                EXPECT_TRUE(log.contains("no new packet for")) << seconds;
            }
            EXPECT_LT(seconds, 30.0);
        }
    }
}

TEST(LinkSim, LowBatteryAtTheBaudChange) {
    // "LOW BAT" leaves it open whether the instrument changed its rate: the
    // download finishes at the rate that answers and reports the low battery.
    struct Case {
        const char* what;
        bool changesRate, silent;
        DumpResult::Status status;
        int transferBaud;
    };
    const Case cases[] = {
        {"rate kept", false, false, DumpResult::Status::Ok, 9600},
        {"rate changed", true, false, DumpResult::Status::Ok, 115200},
        {"silent after the answer", false, true, DumpResult::Status::LostConnection, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimOptions unpaced = at(9600);
        unpaced.pace = false;
        SimulatedTQ60 sim(unpaced);
        sim.generateRecords(70);
        auto link = connect(sim);
        tq60sim::Faults f;
        f.lowBattery = true;
        f.lowBatteryChangesRate = c.changesRate;
        f.lowBatteryThenSilent = c.silent;
        sim.setFaults(f);
        const auto start = std::chrono::steady_clock::now();
        DumpResult r = link->getSmartDump();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.lowBattery);
        EXPECT_TRUE(link->lowBattery);
        if (c.status == DumpResult::Status::Ok) {
            EXPECT_EQ(trimmedLines(r), sim.records());
            EXPECT_EQ(r.baud, c.transferBaud);
            EXPECT_EQ(link->simpleCmd(), "");  // port and instrument agree at the end
        } else {
            // Two rates probed, not a minute of exchanges waited out.
            EXPECT_LT(seconds, 10.0);
        }
    }
}

TEST(LinkSim, DownloadFromARecord) {
    SimulatedTQ60 sim(at(9600));
    sim.generateRecords(50);
    auto link = connect(sim);
    DumpResult r = link->getSmartDump(41);
    ASSERT_EQ(r.status, DumpResult::Status::Ok);
    auto all = sim.records();
    EXPECT_EQ(trimmedLines(r), std::vector<std::string>(all.begin() + 40, all.end()));
    EXPECT_EQ(sim.commandCount("dump -enum -range 41"), 1);
    EXPECT_EQ(sim.commandCount("dump -range 41 30"), 1);
}

TEST(LinkSim, PulledCableMidDownloadIsALostConnection) {
    // The cable is pulled on the instrument's side: the adapter stays, the line falls silent.
    SimulatedTQ60 sim(at(9600));
    sim.generateRecords(90);
    LinkOptions o = simOptions(sim);
    o.timeout = 0.6;
    auto link = connect(o);
    tq60sim::Faults f;
    f.silenceAfterBytes = 4000;  // inside the second packet
    sim.setFaults(f);
    sim.clearLog();
    LogCapture log;
    DumpResult r = link->getSmartDump();
    EXPECT_EQ(r.status, DumpResult::Status::LostConnection);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(sim.commandCount("dump -all 30"), 1);  // the first packet came whole
    EXPECT_EQ(sim.commandCount("ack"), 1);           // the second was cut off
    EXPECT_TRUE(log.contains("search for '>' timed out!"));
    EXPECT_TRUE(log.contains("Communications failure during download!"));
}

TEST(LinkSim, HangUpMidDownloadIsALostConnectionAtOnce) {
    // The adapter itself is pulled: the port hangs up, which is not waited out as a time-out.
    auto sim = std::make_unique<SimulatedTQ60>(at(9600));
    sim->generateRecords(120);
    LinkOptions o = simOptions(*sim);
    o.timeout = 5;
    o.hooks.progress = [&](double, double, std::pair<int, int>) { sim->stop(); };
    auto link = connect(o);
    LogCapture log;
    auto start = std::chrono::steady_clock::now();
    DumpResult r = link->getSmartDump();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, DumpResult::Status::LostConnection);
    EXPECT_FALSE(log.contains("timed out"));
    EXPECT_TRUE(log.contains("was lost"));
    EXPECT_LT(seconds, 5.0);  // one time-out would already be 5 s
}

TEST(LinkSim, CancelledDownloadLeavesTheInstrumentAtMaxBaudWhereTheNextConnectionFindsIt) {
    SimulatedTQ60 sim(at(9600));
    sim.generateRecords(120);
    bool cancel = false;
    LinkOptions o = simOptions(sim);
    o.hooks.checkCancel = [&] { return cancel; };
    o.hooks.progress = [&](double, double, std::pair<int, int>) { cancel = true; };
    auto link = connect(o);
    LogCapture log;
    DumpResult r = link->getSmartDump();
    EXPECT_EQ(r.status, DumpResult::Status::Cancelled);
    EXPECT_TRUE(log.contains("User Cancelled download!"));
    EXPECT_EQ(sim.commandCount("set -baud 0"), 0);
    link.reset();

    sim.clearLog();
    auto next = connect(sim);
    EXPECT_EQ(next->ser().baudRate(), 115200);
    EXPECT_EQ(sim.linesAtWrongRate(), 3);  // three probes at 9600, then 115200 answers
    next->setMinBaud();
    EXPECT_EQ(next->getSmartDump().lines.size(), 120u);
}

TEST(LinkSim, AnInstrumentThatFallsSilentOrBabblesIsLostAfterOneTimeOutAndTheProbe) {
    // Each used to cost numRetries time-outs per exchange, and an unanswered
    // "get -ver" numRetries exchanges more, then opened as firmware "Unknown".
    struct Case {
        const char* what;
        std::string silenceOn, babbleOn;
        double babbleRate;
        const char* command;
    };
    const Case cases[] = {
        {"silent on get -ver", "get -ver", "", 0, "get -ver"},
        {"endless bytes on get -ver", "", "get -ver", 0, "get -ver"},
        {"a byte a second on get -sn", "", "get -sn", 1, "get -sn"},
        {"silent on get -sn", "get -sn", "", 0, "get -sn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedTQ60 sim(at(9600));
        tq60sim::Faults f;
        f.silenceOn = c.silenceOn;
        f.babbleOn = c.babbleOn;
        f.babbleBytesPerSecond = c.babbleRate;
        sim.setFaults(f);
        LinkOptions o = simOptions(sim);
        o.timeout = 2;  // past the moment the user is told of the wait
        int told = 0;
        o.hooks.waiting = [&] { ++told; };
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(connect(o)->getInfo(), TransportError);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: lost after %.2f s\n", c.what, seconds);
        EXPECT_GE(seconds, o.timeout);
        EXPECT_LT(seconds, o.timeout + 1.5);  // one time-out and the probe
        EXPECT_EQ(told, 1);                   // once, in the exchange that waited
        EXPECT_EQ(sim.commandCount(c.command), 1);
    }

    // Packets that take seconds to come at 9600 are no wait while they come.
    SimulatedTQ60 sim(at(9600));
    sim.generateRecords(60);
    LinkOptions o = simOptions(sim);
    o.timeout = 4;
    o.maxbaud = 9600;
    int told = 0;
    o.hooks.waiting = [&] { ++told; };
    auto link = connect(o);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link->getSmartDump().lines.size(), 60u);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(seconds, 2 * SerialComm::kWaitingAfter);  // two packets
    EXPECT_EQ(told, 0);
}

TEST(LinkSim, InstrumentFaultsAtOpeningAndBaudChange) {
    auto fast = [](const SimulatedTQ60& s) {
        LinkOptions o = simOptions(s);
        o.timeout = 0.15;
        return o;
    };
    {
        SimulatedTQ60 sim(at(9600));
        tq60sim::Faults f;
        f.errorOnGetVer = true;
        sim.setFaults(f);
        auto link = connect(fast(sim));
        EXPECT_EQ(link->firmwareStr, "Unknown");
        EXPECT_EQ(link->firmware, (std::vector<int>{0, 0}));
        EXPECT_EQ(sim.commandCount("get -ver"), 3);
    }
    {
        SimOptions o = at(19200);
        o.firmware = "?";
        SimulatedTQ60 sim(o);
        auto link = connect(fast(sim));
        EXPECT_EQ(link->firmwareStr, "TQ-60 v1-34 or earlier");
        EXPECT_EQ(link->firmware, (std::vector<int>{0, 0}));
    }
    {
        SimulatedTQ60 sim(at(9600));
        auto link = connect(fast(sim));
        tq60sim::Faults f;
        f.lowBattery = true;
        sim.setFaults(f);
        link->changeBaud(115200);  // "LOW BAT": the instrument stays, and the port is found at its rate
        EXPECT_EQ(link->ser().baudRate(), 9600);
        EXPECT_EQ(link->query(""), "");
        EXPECT_EQ(sim.baud(), 9600);
        f.lowBatteryThenSilent = true;
        sim.setFaults(f);
        EXPECT_THROW(link->changeBaud(115200), LowBatteryError);
    }
    {
        SimulatedTQ60 sim(at(9600));
        auto link = connect(fast(sim));
        tq60sim::Faults f;
        f.noPrompt = true;
        sim.setFaults(f);
        sim.clearLog();
        LogCapture log;
        EXPECT_THROW(link->query("get -sn"), TransportError);
        // No reply ends in a prompt, the probe's neither: given up after one
        // attempt and the probe.
        EXPECT_EQ(sim.commandCount("get -sn"), 1);
        EXPECT_EQ(sim.commandCount(""), 3);
        EXPECT_EQ(log.count("search for '>' timed out!"), 4);
    }
}

TEST(LinkSim, WaitsServeTheEventLoopWithoutSpinning) {
    SimulatedTQ60 sim(at(9600));
    sim.generateRecords(150);
    int yields = 0;
    LinkOptions o = simOptions(sim);
    o.hooks.yield = [&] { return ++yields, true; };
    auto link = connect(o);
    link->setMinBaud();
    yields = 0;
    auto start = std::chrono::steady_clock::now();
    DumpResult r = link->getSmartDump();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.lines.size(), 150u);
    // At least one yield per packet; a spinning wait would make thousands.
    EXPECT_GE(yields, 6);
    EXPECT_LE(yields, 6 + 2 * static_cast<int>(seconds / 0.15 + 1) + 40);
}

TEST(LinkSim, FindMaxBaudLeavesBothAtTheHighestRate) {
    SimulatedTQ60 sim(at(9600));
    auto link = connect(sim);
    link->findMaxBaud();
    EXPECT_EQ(link->ser().baudRate(), 115200);
    EXPECT_EQ(link->maxbaud, 115200);
    EXPECT_EQ(link->simpleCmd(), "");
    EXPECT_EQ(sim.baud(), 115200);
}
