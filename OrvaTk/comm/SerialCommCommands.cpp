// The instrument's commands over the device connection, and the packetised
// record download.
#include "SerialComm.h"

#include "Framing.h"
#include "orvaLogging.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace orva {
namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t decimalReply(const std::string& reply, const char* what) {
    std::int64_t value = 0;
    if (!parseInteger(trim(reply), value))
        throw ReplyError(std::string("The device's ") + what + " is not a number: '" + reply + "'");
    return value;
}

int intReply(const std::string& reply, const char* what) {
    std::int64_t v = decimalReply(reply, what);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw ReplyError(std::string("The device's ") + what + " is out of range: '" + reply + "'");
    return static_cast<int>(v);
}

void appendRecordLines(std::vector<std::string>& out, const std::vector<std::string>& packetLines) {
    if (packetLines.size() > 1) out.insert(out.end(), packetLines.begin(), packetLines.end() - 1);
}

bool holdsErrorLine(const std::vector<std::string>& packetLines) {
    return std::find(packetLines.begin(), packetLines.end(), "ERROR") != packetLines.end();
}

}  // namespace

DeviceInfo SerialComm::getInfo() {
    DeviceInfo info;
    info.version = query("get -ver");
    std::string sn = query("get -sn");
    info.sn = trim(sn).empty() ? "<not assigned>" : sn;
    info.orvatime = decimalReply(query("get -sec"), "clock reply");
    info.battery = query("get -batt");
    info.measurements = getNumRecords();
    info.firmwareStatus = query("post");
    return info;
}

int SerialComm::getNumRecords(std::optional<int> startid) {
    std::string reply = query(startid ? strprintf("dump -enum -range %d", *startid) : std::string("dump -enum -all"));
    auto words = splitWords(reply);
    if (words.size() != 2) throw ReplyError("The device's record count reply is not two words: '" + reply + "'");
    int count = intReply(words[0], "record count");
    if (count < 0) throw ReplyError("The device's record count is negative: '" + reply + "'");
    return count;
}

std::string SerialComm::setTime(std::int64_t orvatime) { return query("set -sec " + std::to_string(orvatime)); }

std::string SerialComm::erase() {
    try {
        return query("erase -y");
    } catch (const TransportError&) {
        return {};
    }
}

bool SerialComm::verifyChecksum(const std::string& result, const std::string& lastLine) {
    auto words = splitWords(lastLine);
    if (words.empty()) return false;
    std::int64_t expected = 0;
    return parseInteger(words.back(), expected) && expected == static_cast<std::int64_t>(packetChecksum(result));
}

DumpResult SerialComm::getSmartDump(std::optional<int> startid) {
    const DumpResult lost{DumpResult::Status::LostConnection, {}, 0, 0};
    const DumpResult cancelledResult{DumpResult::Status::Cancelled, {}, 0, 0};
    int expected = 0;
    try {
        ser_->drain();
        expected = getNumRecords(startid);
    } catch (const TransportError&) {
        return lost;
    } catch (const PortError& e) {
        logLine(e.what());
        return lost;
    } catch (const CancelError&) {
        logLine("User Cancelled download!");
        return cancelledResult;
    }
    try {
        changeBaud(maxbaud);
    } catch (const PortError& e) {
        logLine(e.what());
        return lost;
    } catch (const CancelError&) {
        logLine("User Cancelled download!");
        return cancelledResult;
    }
    if (isCancelled()) {
        logLine("User Cancelled download!");
        return cancelledResult;
    }

    std::vector<std::string> lines;
    int badPackets = 0;
    try {
        const int attempts = std::max(1, numRetries);
        double start = now();
        std::vector<std::string> packet;
        bool firstGood = false;
        for (int attempt = 0; attempt < attempts && !firstGood; ++attempt) {
            start = now();
            std::string text = query(startid ? strprintf("dump -range %d %d", *startid, kPacketSize)
                                             : strprintf("dump -all %d", kPacketSize));
            packet = splitPacket(text);
            firstGood = verifyChecksum(text, packet.back());
            if (!firstGood) logLine(strprintf("checksum failed (retries: %d)", attempt));
        }
        if (!firstGood) ++badPackets;
        appendRecordLines(lines, packet);
        std::string lastLine = trim(packet.back());

        // A sound instrument sends ceil(N / 30) packets and the terminator; far
        // more, or an endless run of "ERROR", means the link is talking nonsense.
        const long long maxPackets = static_cast<long long>(expected) + 10;
        long long packets = 0;
        int errorsInARow = 0;
        while (lastLine != "0 80") {
            yieldOnce();
            if (isCancelled()) {
                logLine("User Cancelled download!");
                return cancelledResult;
            }
            std::string text = query("ack");
            packet = splitPacket(text);
            if (holdsErrorLine(packet)) {
                if (++errorsInARow > attempts) {
                    logLine("the device keeps answering ERROR to ack!");
                    throw TransportError();
                }
                continue;
            }
            errorsInARow = 0;
            bool good = verifyChecksum(text, packet.back());
            for (int nacks = 0; !good && nacks < numRetries; ++nacks) {
                yieldOnce();
                logLine("checksum failed");
                text = query("nack");
                packet = splitPacket(text);
                good = verifyChecksum(text, packet.back());
                if (isCancelled()) {
                    logLine("User Cancelled download!");
                    return cancelledResult;
                }
            }
            if (!good) ++badPackets;
            appendRecordLines(lines, packet);
            lastLine = trim(packet.back());

            const int received = static_cast<int>(std::min<size_t>(lines.size(), std::numeric_limits<int>::max()));
            if (received > 0 && expected > 0 && hooks_.progress) {
                const double percent = 100.0 * received / expected;
                // More records than announced leave nothing to wait for, not a negative time.
                const double eta = std::max(0, expected - received) * (now() - start) / received;
                hooks_.progress(percent, eta, {received, expected});
            }
            if (++packets > maxPackets) {
                logLine("the device sent more packets than it holds records!");
                throw TransportError();
            }
        }
    } catch (const TransportError&) {
        logLine("Communications failure during download!");
        return lost;
    } catch (const PortError& e) {
        logLine(e.what());
        logLine("Communications failure during download!");
        return lost;
    } catch (const CancelError&) {
        logLine("User Cancelled download!");
        return cancelledResult;
    }

    logLine("changing back to slow baud...");
    try {
        changeBaud(9600);
    } catch (const std::runtime_error& e) {
        // Every record is in (a cancel now changes nothing); the next
        // connection finds the instrument at its rate.
        logLine(e.what());
    }
    if (badPackets > 0) logLine(strprintf("%d packet(s) kept with a failed checksum", badPackets));
    return {DumpResult::Status::Ok, std::move(lines), expected, badPackets};
}

std::string SerialComm::setPADC(int padc) { return query(strprintf("set -padc %d", padc)); }

int SerialComm::rmode() { return intReply(query("get -rmode"), "rmode reply"); }
void SerialComm::rmode(int value) { query(strprintf("set -rmode %d", value)); }

int SerialComm::rch() { return intReply(query("get -rch"), "rch reply"); }
void SerialComm::rch(int value) { logLine("set rch: " + query(strprintf("set -rch %d", value))); }

int SerialComm::rsch() {
    std::string reply = query("get -rsch");
    std::int64_t v = 0;
    if (!parseHex(trim(reply), v) || v > std::numeric_limits<int>::max())
        throw ReplyError("The device's rsch reply is not hexadecimal: '" + reply + "'");
    return static_cast<int>(v);
}
void SerialComm::rsch(int value) {
    logLine("set rsch: " + query(strprintf("set -rsch %x", static_cast<unsigned>(value))));
}

std::string SerialComm::rver() { return query("get -rver"); }
void SerialComm::rver(const std::string& value) { logLine("set rver: " + query("set -rver " + value)); }

}  // namespace orva
