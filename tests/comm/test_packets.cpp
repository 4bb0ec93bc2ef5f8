// Packet checksums and the download's packet logic over a scripted port.
#include "ScriptedPort.h"

#include "Framing.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

using namespace orva;
using namespace testing_support;

TEST(Packets, ChecksumArithmetic) {
    struct Case {
        std::string packet;
        bool good;
    };
    const Case cases[] = {
        {"0 80", true},            // the terminator: '0' + ' ' = 80
        {"7,ABV,1\r1 503", true},  // bytes up to the last space sum to 503
        {"\xFF 31", true},         // 0xFF counts as -1
        {"\xDF 65535", true},      // a sum of -1 wraps to 65535
        {"\xDF -1", false},        // ... and is never compared as -1
        {std::string(700, 'z') + " " + std::to_string((700 * 122 + 32) & 0xFFFF), true},  // above 65535: low 16 bits
        {std::string(700, 'z') + " " + std::to_string(700 * 122 + 32), false},
        {"0 81", false},
        {"0 8O", false},  // not a number
        {"7,ABV,1\r1 503x", false},
        {"7,ABV,1\r", false},  // a last line without words
        {"1 2 3 83", false},   // everything up to the LAST space counts: '1'+' '+'2'+' '+'3'+' ' = 246
        {"1 2 3 246", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packet.substr(0, 40));
        auto lines = splitPacket(c.packet);
        EXPECT_EQ(SerialComm::verifyChecksum(c.packet, lines.back()), c.good);
    }
    EXPECT_EQ(packetChecksum("nospace"), 0u);  // nothing up to a space
    auto lines = splitPacket("1,ABV,5\r\n2,BLW,6\r\n2 999");
    EXPECT_EQ(lines, (std::vector<std::string>{"1,ABV,5", "\n2,BLW,6", "\n2 999"}));
}

namespace {

// An instrument that answers dumps from a list of scripted packet texts.
struct DumpScript {
    std::string count = "60 0";
    std::vector<std::string> packets;  // answers to the dump command, then to each "ack" / "nack" in order
    size_t next = 0;
};

std::string packetOf(int first, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(first + i) + ",ABV,100\r\n";
    text += std::to_string(count) + " ";
    return text + std::to_string(packetChecksum(text));
}

std::unique_ptr<SerialComm> openDump(std::shared_ptr<PortScript> script, DumpScript& dump, GuiCallback progress = {},
                                     CancelCheck cancel = {}) {
    script->respond = answersAt(9600, [&dump](const std::string& cmd) -> std::string {
        if (cmd.empty()) return "\r\n>";
        if (cmd == "get -ver") return "TQ60 1.52.20\r\n>";
        if (cmd.rfind("set -baud", 0) == 0) return "OK\r\n";
        if (cmd == "dump -enum -all") return dump.count + "\r\n>";
        if (cmd.rfind("dump -all", 0) == 0 || cmd == "ack" || cmd == "nack") {
            if (dump.next >= dump.packets.size()) return {};
            return dump.packets[dump.next++] + "\r\n>";
        }
        return "?\r\n>";
    });
    LinkOptions o = scriptedOptions(script, 0.02);
    // The instrument stays at 9600 in this script; the port follows the baud changes.
    o.maxbaud = 9600;
    o.hooks.progress = std::move(progress);
    o.hooks.checkCancel = std::move(cancel);
    return std::make_unique<SerialComm>(o);
}

}  // namespace

TEST(Packets, ProgressReportsWithSixtyRecords) {
    auto script = std::make_shared<PortScript>();
    DumpScript dump;
    dump.packets = {packetOf(1, 30), packetOf(31, 30), "0 80"};
    std::vector<std::pair<double, std::pair<int, int>>> reports;
    auto link = openDump(script, dump, [&](double percent, double eta, std::pair<int, int> ratio) {
        reports.push_back({percent, ratio});
        EXPECT_DOUBLE_EQ(eta, 0.0);
    });
    DumpResult r = link->getSmartDump();
    ASSERT_EQ(r.status, DumpResult::Status::Ok);
    EXPECT_EQ(r.lines.size(), 60u);
    ASSERT_EQ(reports.size(), 2u);  // none for the first packet; the terminator reports again
    for (const auto& rep : reports) {
        EXPECT_DOUBLE_EQ(rep.first, 100.0);
        EXPECT_EQ(rep.second, std::make_pair(60, 60));
    }
}

TEST(Packets, MoreRecordsThanAnnouncedLeaveNoNegativeTime) {
    auto script = std::make_shared<PortScript>();
    DumpScript dump;
    dump.count = "30 0";
    dump.packets = {packetOf(1, 30), packetOf(31, 30), packetOf(61, 30), "0 80"};
    std::vector<double> etas;
    auto link = openDump(script, dump, [&](double, double eta, std::pair<int, int>) { etas.push_back(eta); });
    DumpResult r = link->getSmartDump();
    ASSERT_EQ(r.status, DumpResult::Status::Ok);
    EXPECT_EQ(r.lines.size(), 90u);
    ASSERT_EQ(etas.size(), 3u);
    for (double eta : etas) EXPECT_EQ(eta, 0.0);
}

TEST(Packets, BadPacketsAreAskedForAgainThenTaken) {
    auto script = std::make_shared<PortScript>();
    DumpScript dump;
    const std::string bad = packetOf(31, 30) + "0";  // wrong checksum
    dump.packets = {packetOf(1, 30) + "9",
                    packetOf(1, 30),  // first packet: bad, then good
                    bad,
                    bad,
                    bad,
                    bad,  // ack, then three nacks: still bad
                    "0 80"};
    LogCapture log;
    auto link = openDump(script, dump);
    DumpResult r = link->getSmartDump();
    ASSERT_EQ(r.status, DumpResult::Status::Ok);
    EXPECT_EQ(r.lines.size(), 60u);  // the first packet once; the bad one accepted after the last nack
    EXPECT_EQ(trim(r.lines[0]), "1,ABV,100");
    EXPECT_EQ(trim(r.lines[30]), "31,ABV,100");
    int dumps = 0, nacks = 0, acks = 0;
    for (const auto& w : script->writes) {
        dumps += w == "dump -all 30\r";
        nacks += w == "nack\r";
        acks += w == "ack\r";
    }
    EXPECT_EQ(dumps, 2);
    EXPECT_EQ(nacks, 3);
    EXPECT_EQ(acks, 2);
    EXPECT_TRUE(log.contains("checksum failed (retries: 0)"));
    EXPECT_EQ(log.count("checksum failed"), 4);
}

TEST(Packets, FirstPacketStillBadIsKeptAndTheDownloadGoesOn) {
    auto script = std::make_shared<PortScript>();
    DumpScript dump;
    dump.count = "2 0";
    const std::string bad = packetOf(1, 2) + "7";
    dump.packets = {bad, bad, bad, "0 80"};
    auto link = openDump(script, dump);
    DumpResult r = link->getSmartDump();
    ASSERT_EQ(r.status, DumpResult::Status::Ok);
    EXPECT_EQ(r.lines.size(), 2u);
}

TEST(Packets, EndlessErrorOrEndlessPacketsEndAsLostConnection) {
    // Far more new packets than announced end the download at once; "ERROR"
    // to every "ack" is answered with "ack" again until no new packet has come
    // for the stall time.
    for (bool errors : {true, false}) {
        SCOPED_TRACE(errors);
        auto script = std::make_shared<PortScript>();
        DumpScript dump;
        dump.count = "30 0";
        dump.packets = {packetOf(1, 30)};
        const size_t more = errors ? 1000000 : 200;
        for (size_t i = 0; i < more; ++i) dump.packets.push_back(errors ? "ERROR" : packetOf(31 + int(i), 1));
        LogCapture log;
        auto link = openDump(script, dump);
        link->stallTimeout = 0.3;
        DumpResult r = link->getSmartDump();
        EXPECT_EQ(r.status, DumpResult::Status::LostConnection);
        EXPECT_TRUE(log.contains("Communications failure during download!"));
        if (errors) {
            EXPECT_TRUE(log.contains("no new packet for"));
            EXPECT_GT(dump.next, 10u);  // far more than the attempts of an exchange
            EXPECT_LT(dump.next, more);
        } else {
            EXPECT_LT(dump.next, 60u);
        }
    }
}

TEST(Packets, AFewErrorsToAckAreRepeatedOver) {
    auto script = std::make_shared<PortScript>();
    DumpScript dump;
    dump.packets = {packetOf(1, 30), "ERROR", "ERROR", packetOf(31, 30), "ERROR", "0 80"};
    auto link = openDump(script, dump);
    DumpResult r = link->getSmartDump();
    ASSERT_EQ(r.status, DumpResult::Status::Ok);
    EXPECT_EQ(r.lines.size(), 60u);
}

TEST(Packets, FailuresAndCancel) {
    {
        // The count exchange fails: lost connection, nothing else sent.
        auto script = std::make_shared<PortScript>();
        DumpScript dump;
        auto link = openDump(script, dump);
        dump.count = "";
        auto s = script;
        s->respond = answersAt(9600, [](const std::string&) { return std::string(); });
        EXPECT_EQ(link->getSmartDump().status, DumpResult::Status::LostConnection);
    }
    {
        // The instrument stops answering after the first packet.
        auto script = std::make_shared<PortScript>();
        DumpScript dump;
        dump.packets = {packetOf(1, 30)};
        auto link = openDump(script, dump);
        EXPECT_EQ(link->getSmartDump().status, DumpResult::Status::LostConnection);
        EXPECT_NE(script->writes.back(), "set -baud 0\r\n");  // the rate is not changed back
    }
    {
        // Cancel after the first packet: absent result, no "ack".
        auto script = std::make_shared<PortScript>();
        DumpScript dump;
        dump.packets = {packetOf(1, 30), packetOf(31, 30), "0 80"};
        bool cancel = false;
        auto link = openDump(script, dump, {}, [&] { return cancel; });
        script->respond = [inner = script->respond, &cancel](const std::string& w, int b) {
            if (w.rfind("dump -all", 0) == 0) cancel = true;
            return inner(w, b);
        };
        LogCapture log;
        EXPECT_EQ(link->getSmartDump().status, DumpResult::Status::Cancelled);
        EXPECT_TRUE(log.contains("User Cancelled download!"));
        EXPECT_EQ(std::count(script->writes.begin(), script->writes.end(), "ack\r"), 0);
    }
}
