// The instrument's commands over the device connection, and the packetised
// record download.
#include "SerialComm.h"

#include "Framing.h"
#include "SteadySeconds.h"
#include "orvaLogging.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace orva {
namespace {

std::int64_t decimalReply(const std::string& reply, const char* what) {
    std::int64_t value = 0;
    if (!parseInteger(trim(reply), value))
        throw ReplyError(std::string("The device's ") + what + " is not a number: '" + escapeControls(reply) + "'");
    return value;
}

int intReply(const std::string& reply, const char* what) {
    std::int64_t v = decimalReply(reply, what);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw ReplyError(std::string("The device's ") + what + " is out of range: '" + escapeControls(reply) + "'");
    return static_cast<int>(v);
}

bool holdsErrorLine(const std::vector<std::string>& packetLines) {
    return std::find(packetLines.begin(), packetLines.end(), "ERROR") != packetLines.end();
}

}  // namespace

// Kept out of the anonymous namespace: SerialComm::DumpProgress holds one.
namespace detail {

// The record ids of a download so far. An instrument that failed to advance
// sends a packet again after its "ack": such a packet is dropped whole. A
// record id seen before, or one below its predecessor, marks the download as
// out of order (the record is dropped, or kept in its place).
class ReceivedRecords {
public:
    // Appends the packet's record lines to `out`, but none when the packet
    // holds only records received before; false in that case.
    bool take(const std::vector<std::string>& packetLines, std::vector<std::string>& out) {
        if (packetLines.size() < 2) return true;  // the terminator, or a packet without records
        const auto first = packetLines.begin(), last = packetLines.end() - 1;
        bool anyId = false, allSeen = true;
        for (auto it = first; it != last; ++it) {
            if (auto id = recordIdOf(*it)) {
                anyId = true;
                allSeen = allSeen && seen_.count(*id) > 0;
            }
        }
        if (anyId && allSeen) return false;
        for (auto it = first; it != last; ++it) {
            const auto id = recordIdOf(*it);
            if (id && seen_.count(*id)) {
                logLine(strprintf("record %lld came again; the repeat is dropped", static_cast<long long>(*id)));
                outOfOrder = true;
                continue;
            }
            if (id) {
                if (previous_ && *id < *previous_) {
                    if (!outOfOrder)
                        logLine(strprintf("record ids went back from %lld to %lld", static_cast<long long>(*previous_),
                                          static_cast<long long>(*id)));
                    outOfOrder = true;
                }
                seen_.insert(*id);
                previous_ = id;
            }
            out.push_back(*it);
        }
        return true;
    }

    bool outOfOrder = false;

private:
    std::unordered_set<std::int64_t> seen_;
    std::optional<std::int64_t> previous_;
};

}  // namespace detail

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
    if (words.size() != 2)
        throw ReplyError("The device's record count reply is not two words: '" + escapeControls(reply) + "'");
    int count = intReply(words[0], "record count");
    if (count < 0) throw ReplyError("The device's record count is negative: '" + escapeControls(reply) + "'");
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

namespace {

// Runs one step of a download. A lost exchange, a lost port or a cancel ends
// the download: its status, after the step's log lines; nothing when the
// step finished.
template <typename Step>
std::optional<DumpResult::Status> downloadStep(Step&& step, bool logTransportText, const char* failureLine) {
    try {
        step();
        return std::nullopt;
    } catch (const TransportError& e) {
        if (logTransportText) logLine(e.what());
        if (failureLine) logLine(failureLine);
    } catch (const PortError& e) {
        logLine(e.what());
        if (failureLine) logLine(failureLine);
    } catch (const CancelError&) {
        logLine("User Cancelled download!");
        return DumpResult::Status::Cancelled;
    }
    return DumpResult::Status::LostConnection;
}

}  // namespace

// The records of a download as they come in.
struct SerialComm::DumpProgress {
    std::vector<std::string> lines;
    detail::ReceivedRecords received;
    int badPackets = 0;
    int repeatedPackets = 0;
    PacketFn onPacket;

    // Takes the packet's new records (ReceivedRecords::take) and hands them on.
    bool accept(const std::vector<std::string>& packet, bool checksumOk) {
        const size_t before = lines.size();
        const bool taken = received.take(packet, lines);
        if (onPacket && lines.size() > before)
            onPacket(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                     checksumOk);
        return taken;
    }
};

DumpResult SerialComm::getSmartDump(std::optional<int> startid, const PacketFn& onPacket) {
    int expected = 0;
    DumpProgress progress;
    progress.onPacket = onPacket;
    std::optional<DumpResult::Status> ended = downloadStep(
        [&] {
            ser_->drain();
            expected = getNumRecords(startid);
        },
        false, nullptr);
    if (!ended) {
        ended = downloadStep(
            [&] {
                changeBaud(maxbaud);  // a low battery, and no answer at either rate, is a TransportError
                if (isCancelled()) throw CancelError();
            },
            true, nullptr);
    }
    if (!ended) {
        ended = downloadStep([&] { receivePackets(startid, expected, progress); }, false,
                             "Communications failure during download!");
    }
    DumpResult result;
    result.lowBattery = lowBattery;
    if (ended) {
        result.status = *ended;
        // What arrived before a cancel, for a copy the user may keep.
        if (*ended == DumpResult::Status::Cancelled) {
            result.lines = std::move(progress.lines);
            result.expected = expected;
        }
        return result;
    }

    result.baud = ser_->baudRate();
    logLine("changing back to slow baud...");
    try {
        changeBaud(9600);
    } catch (const std::runtime_error& e) {
        // Every record is in (a cancel now changes nothing); the next
        // connection finds the instrument at its rate.
        logLine(e.what());
    }
    if (progress.badPackets > 0) logLine(strprintf("%d packet(s) kept with a failed checksum", progress.badPackets));
    if (progress.received.outOfOrder) logLine("record ids went backwards or repeated during the download");
    result.lines = std::move(progress.lines);
    result.expected = expected;
    result.badPackets = progress.badPackets;
    result.repeatedPackets = progress.repeatedPackets;
    result.outOfOrder = progress.received.outOfOrder;
    result.lowBattery = lowBattery;
    return result;
}

void SerialComm::receivePackets(std::optional<int> startid, int expected, DumpProgress& run) {
    // A packet at a slow rate takes seconds to come whole: no wait while it comes.
    struct Flowing {
        bool& flag;
        explicit Flowing(bool& f) : flag(f) { flag = true; }
        ~Flowing() { flag = false; }
    } flowing(packetsFlowing_);
    // The first packet, asked for again while its checksum fails.
    const int attempts = std::max(1, numRetries);
    double start = steadySeconds();
    std::vector<std::string> packet;
    bool firstGood = false;
    for (int attempt = 0; attempt < attempts && !firstGood; ++attempt) {
        start = steadySeconds();
        std::string text = query(startid ? strprintf("dump -range %d %d", *startid, kPacketSize)
                                         : strprintf("dump -all %d", kPacketSize));
        packet = splitPacket(text);
        firstGood = verifyChecksum(text, packet.back());
        if (!firstGood) logLine(strprintf("checksum failed (retries: %d)", attempt));
    }
    if (!firstGood) ++run.badPackets;
    run.accept(packet, firstGood);
    std::string lastLine = trim(packet.back());

    // A sound instrument sends ceil(N / 30) packets and the terminator; far
    // more new ones mean the link is talking nonsense. An instrument that
    // answers but brings nothing new ("ERROR" to every "ack", the same
    // packet again and again) is given stallTimeout seconds.
    const long long maxPackets = static_cast<long long>(expected) + 10;
    long long packets = 0;
    double lastNews = steadySeconds();
    int errorsInARow = 0;
    auto checkStall = [&](const char* what) {
        if (steadySeconds() - lastNews <= stallTimeout) return;
        logLine(strprintf("no new packet for %.0f s: %s", steadySeconds() - lastNews, what));
        throw TransportError();
    };
    while (lastLine != "0 80") {
        yieldOnce();
        if (isCancelled()) throw CancelError();
        std::string text = query("ack");
        packet = splitPacket(text);
        if (holdsErrorLine(packet)) {
            if (++errorsInARow == 1) logLine("the device answered ERROR to ack; sending ack again");
            checkStall("the device keeps answering ERROR to ack");
            continue;
        }
        if (errorsInARow > 1) logLine(strprintf("ack answered ERROR %d times in a row", errorsInARow));
        errorsInARow = 0;
        // A bad packet is asked for again ("nack") up to numRetries times.
        bool good = verifyChecksum(text, packet.back());
        for (int nacks = 0; !good && nacks < numRetries; ++nacks) {
            yieldOnce();
            logLine("checksum failed");
            text = query("nack");
            packet = splitPacket(text);
            good = verifyChecksum(text, packet.back());
            if (isCancelled()) throw CancelError();
        }
        if (!good) ++run.badPackets;
        lastLine = trim(packet.back());
        if (run.accept(packet, good)) {
            lastNews = steadySeconds();
            if (++packets > maxPackets) {
                logLine("the device sent more packets than it holds records!");
                throw TransportError();
            }
        } else {
            ++run.repeatedPackets;
            logLine("packet repeats records already received; dropped");
            checkStall("the device keeps sending records already received");
        }
        reportProgress(static_cast<int>(std::min<size_t>(run.lines.size(), std::numeric_limits<int>::max())), expected,
                       start);
    }
}

void SerialComm::reportProgress(int count, int expected, double start) {
    if (count <= 0 || expected <= 0 || !hooks_.progress) return;
    const double percent = 100.0 * count / expected;
    // More records than announced leave nothing to wait for, not a negative time.
    const double eta = std::max(0, expected - count) * (steadySeconds() - start) / count;
    hooks_.progress(percent, eta, {count, expected});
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
        throw ReplyError("The device's rsch reply is not hexadecimal: '" + escapeControls(reply) + "'");
    return static_cast<int>(v);
}
void SerialComm::rsch(int value) {
    logLine("set rsch: " + query(strprintf("set -rsch %x", static_cast<unsigned>(value))));
}

std::string SerialComm::rver() { return query("get -rver"); }
void SerialComm::rver(const std::string& value) { logLine("set rver: " + query("set -rver " + value)); }

}  // namespace orva
