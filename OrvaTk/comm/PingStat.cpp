/*
 * Decodes the instrument's "ping -stat" answer into battery and signal, and builds and reads the
 * "[battery, signal]" payload of the keep-alive topic; readPingStat calls decodeSignal for any
 * signal word other than "FF".
 */
#include "PingStat.h"

#include "Framing.h"
#include "TextUtil.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace orva {

const char kTopicBatteryAndSignal[] = "updateBatteryAndSignal";
const char kTopicLostConnection[] = "lostConnection";

std::optional<int> decodeSignal(const std::string& signal) {
    std::int64_t v = 0;
    if (!parseHex(signal, v)) return std::nullopt;
    // Another worked value: "10" is 16, and 16 / 54 * 100 = 29.6 rounds to 30.
    const double percent = std::round(static_cast<double>(v) / 0x36 * 100);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

PingReading readPingStat(const std::string& answer) {
    PingReading r;
    r.words = splitWords(replyText(answer));
    // "ERROR" anywhere in the answer wins over the word count, so even a three-word answer holding
    // it is reported as Error.
    if (std::find(r.words.begin(), r.words.end(), "ERROR") != r.words.end()) {
        r.problem = PingProblem::Error;
        return r;
    }
    const size_t n = r.words.size();
    if (n < 3 || n > 5) {
        r.problem = PingProblem::Length;
        return r;
    }
    r.battery = r.words[1];
    // The battery is always the second word; the signal is the third word of a three-word answer
    // and the fourth otherwise, so a fifth word is never read.
    r.signal = n == 3 ? r.words[2] : r.words[3];

    PingStat stat;
    std::int64_t battery = 0;
    if (!parseInteger(r.battery, battery) || battery < std::numeric_limits<int>::min() ||
        battery > std::numeric_limits<int>::max()) {
        r.problem = PingProblem::Conversion;
        r.why = "the battery '" + r.battery + "' is not a whole number";
        return r;
    }
    stat.battery = static_cast<int>(battery);
    // The "FF" test ignores case, and it also applies to the fourth word of a longer answer.
    stat.direct = r.signal.size() == 2 && std::toupper(static_cast<unsigned char>(r.signal[0])) == 'F' &&
                  std::toupper(static_cast<unsigned char>(r.signal[1])) == 'F';
    if (stat.direct) {
        stat.signal = kDirectSignal;
    } else if (auto percent = decodeSignal(r.signal)) {
        stat.signal = *percent;
    } else {
        r.problem = PingProblem::Conversion;
        r.why = "the signal '" + r.signal + "' is not a hexadecimal number";
        return r;
    }
    r.stat = stat;
    return r;
}

std::string batteryAndSignalMessage(int battery, int signal) {
    return "[" + std::to_string(battery) + ", " + std::to_string(signal) + "]";
}

std::optional<std::pair<int, int>> parseBatteryAndSignal(const std::string& message) {
    int battery = 0, signal = 0;
    char close = 0;
    // The ", " in the format matches any white space after the comma, and %c must read ']' right
    // after the second number: "[80, 255]" gives (80, 255), "[80, 255 ]" gives nothing, and text
    // after ']' is ignored.
    if (std::sscanf(message.c_str(), "[%d, %d%c", &battery, &signal, &close) != 3 || close != ']') return std::nullopt;
    return std::make_pair(battery, signal);
}

}  // namespace orva
