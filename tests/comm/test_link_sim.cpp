// The device connection against the simulated TQ-60 over a real pseudo-terminal.
#include "SimLink.h"

#include "Framing.h"
#include "PortTable.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

#include <chrono>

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
        EXPECT_EQ(sim.linesAtWrongRate(), c.wrongRateProbes);
        EXPECT_EQ(sim.commandsHeard().front(), "");  // the probe is the empty command, once at the right rate
        EXPECT_EQ(link->firmwareStr, "TQ60 1.53.4");
        EXPECT_EQ(link->firmware, (std::vector<int>{1, 53, 4}));
        EXPECT_DOUBLE_EQ(link->ser().timeout(), 0.5);  // the normal time-out is back after the search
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
    EXPECT_EQ(info.battery, "87");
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
    auto link = connect(sim);
    std::vector<std::pair<int, int>> reports;
    LinkOptions o;
    o.progress = [&](double percent, double eta, std::pair<int, int> ratio) {
        EXPECT_NEAR(percent, 100.0 * ratio.first / ratio.second, 1e-9);
        EXPECT_GE(eta, 0.0);
        reports.push_back(ratio);
    };
    link.reset();
    link = connect(sim, o);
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
