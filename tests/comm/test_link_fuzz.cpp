// Arbitrary bytes from the instrument never crash or hang the link: a seeded,
// repeatable fuzz of the reply, packet and checksum code and of whole sessions.
#include "ScriptedPort.h"

#include "Framing.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

#include <random>

using namespace orva;
using namespace testing_support;

namespace {

// Length is uniform from 0 to maxLen; each byte is, with chance 4 in 10, one of the characters the
// parsers split or stop on, and otherwise any of the 256 values, NUL included, so inputs hit
// separators and prompts far more often than uniform bytes would.
std::string randomBytes(std::mt19937& rng, size_t maxLen) {
    std::uniform_int_distribution<size_t> len(0, maxLen);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> byte(0, 255);
    const char structural[] = {'\r', '\n', ' ', '>', ',', '0', '8', '-', '.', '\t'};
    std::string s(len(rng), '\0');
    // sizeof on the char array is 10, so the remainder picks an index from 0 to 9.
    for (char& c : s) c = pick(rng) < 4 ? structural[byte(rng) % sizeof structural] : static_cast<char>(byte(rng));
    return s;
}

}  // namespace

TEST(LinkFuzz, ReplyPacketAndChecksumFunctions) {
    // A fixed seed makes every run draw the same inputs, so a failing iteration can be reproduced
    // from its index.
    std::mt19937 rng(20261216);
    for (int i = 0; i < 20000; ++i) {
        std::string s = randomBytes(rng, 200);
        std::string text = replyText(s);
        // Whatever arrives, the reply text holds no prompt character and has no surrounding
        // whitespace left to trim.
        EXPECT_EQ(text.find('>'), std::string::npos);
        EXPECT_EQ(trim(text), text);
        auto lines = splitPacket(text);
        // Even empty text splits into at least one line, so back() below always has an element.
        ASSERT_FALSE(lines.empty());
        unsigned sum = packetChecksum(text);
        EXPECT_LE(sum, 0xFFFFu);
        // Results here are ignored: these calls must only return without crashing or throwing.
        SerialComm::verifyChecksum(text, lines.back());
        std::int64_t n = 0;
        double d = 0;
        parseInteger(s, n);
        parseHex(s, n);
        parseDecimal(s, d);
        parseFirmwareVersion(s);
        splitWords(s);

        // Any body with a correct checksum appended is a good packet.
        std::string body = s + " ";
        // The checksum is taken over the body including its trailing space and appended in
        // decimal; the last split line carries it to verifyChecksum.
        std::string packet = body + std::to_string(packetChecksum(body));
        EXPECT_TRUE(SerialComm::verifyChecksum(packet, splitPacket(packet).back())) << i;
    }
}

TEST(LinkFuzz, SessionsAgainstAnInstrumentTalkingNonsense) {
    // One hundred fifty sessions from a fixed seed; writes and rng are captured by reference below
    // and both outlive each session's link.
    std::mt19937 rng(4711);
    LogCapture quiet;  // thousands of diagnostic lines
    int opened = 0, downloads = 0;
    for (int session = 0; session < 150; ++session) {
        SCOPED_TRACE(session);
        auto script = std::make_shared<PortScript>();
        int writes = 0;
        std::uniform_int_distribution<int> kind(0, 99);
        script->respond = [&](const std::string& written, int) -> std::string {
            // After 300 writes every answer is empty, so retries run out and no session can go on
            // forever.
            if (++writes > 300) return {};  // then silence: every session ends
            int k = kind(rng);
            // Only a bare "\r" is a probe; answering 60 percent of them with a prompt lets most
            // sessions open.
            if (written == "\r" && k < 60) return "\r\n>";  // let most sessions get past the baud search
            // k splits the other answers: 15 percent silence, 10 error, 7 and 8 numeric pairs, 8
            // packets, 2 promptless OK, under 1 oversize, and the rest random bytes.
            if (k < 15) return {};
            if (k < 25) return "ERROR\r\n>";
            if (k < 32) return "0 80\r\n>";
            if (k < 40) return std::to_string(kind(rng)) + " " + std::to_string(kind(rng)) + "\r\n>";
            if (k < 48) {
                std::string body = "1,ABV,5\r\n" + randomBytes(rng, 40) + " ";
                // A checksummed packet is built only when the body survives replyText unchanged;
                // otherwise a bare "x>" goes back.
                return replyText(body) == trim(body) ? body + std::to_string(packetChecksum(body)) + "\r\n>" : "x>";
            }
            if (k < 50) return "OK\r\n";
            if (k < 51 && kind(rng) < 5) return std::string(1100000, 'q');  // oversize, rarely
            return randomBytes(rng, 300);
        };
        // Transport and reply errors are expected outcomes of nonsense; any other exception
        // escapes and fails the test.
        auto run = [&](const std::function<void(SerialComm&)>& op, SerialComm& link) {
            try {
                op(link);
            } catch (const TransportError&) {
            } catch (const ReplyError&) {}
        };
        try {
            // A 2 ms read time-out and 1 ms probe time-out keep the 150 sessions short.
            LinkOptions o = scriptedOptions(script, 0.002);
            o.port = 1;
            o.probeTimeout = 0.001;
            o.numRetries = 2;
            o.hooks.progress = [](double, double, std::pair<int, int>) {};
            SerialComm link(o);
            ++opened;
            run([](SerialComm& l) { l.setMinBaud(); }, link);
            run([](SerialComm& l) { l.getInfo(); }, link);
            run(
                [&](SerialComm& l) {
                    DumpResult r = l.getSmartDump();
                    downloads += r.status == DumpResult::Status::Ok;
                },
                link);
            run([](SerialComm& l) { l.erase(); }, link);
            run([](SerialComm& l) { l.setTime(1); }, link);
            run([](SerialComm& l) { l.rsch(); }, link);
            run([](SerialComm& l) { l.changeBaud(57600); }, link);
            run([](SerialComm& l) { l.passivequery("get -sn"); }, link);
            run([](SerialComm& l) { l.readUntil('\r', false); }, link);
            link.close();
        } catch (const ConnectError&) {
        } catch (const TransportError&) {}
        // The port must end closed whether the opening failed or close ran.
        EXPECT_TRUE(script->closed);
    }
    EXPECT_GT(opened, 50);  // the fuzz reached the commands, not only the baud search
    // Recorded for the report only; how many dumps succeed is not asserted.
    RecordProperty("downloads", downloads);
}
