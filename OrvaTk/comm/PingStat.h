// The instrument's answer to "ping -stat": its battery and the link's signal.
//
// One reading of the answer serves the keep-alive ping, the signal query and
// the connection type. Without its prompt the answer is three words, "STAT
// <battery> FF", when the instrument is cabled directly, or four or five words
// with the radio's signal strength as the fourth, "STAT <battery> RF 1B". The
// signal word "FF" means a direct connection; any other word is the radio
// signal as a hexadecimal number (0x36 is full strength).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orva {

// The bus topics of the keep-alive ping.
extern const char kTopicBatteryAndSignal[];  // "updateBatteryAndSignal", payload batteryAndSignalMessage
extern const char kTopicLostConnection[];    // "lostConnection", no payload

// Signal value of a direct connection (the signal word "FF").
constexpr int kDirectSignal = 255;

// A hexadecimal signal word as a percentage: v / 0x36 * 100, rounded and kept
// within 0 to 100 ("36" 100, "1B" 50, "0A" 19, "40" 100). Nothing when the
// word is not a hexadecimal number.
std::optional<int> decodeSignal(const std::string& signal);

struct PingStat {
    int battery = 0;
    int signal = 0;       // kDirectSignal, or the radio signal in percent
    bool direct = false;  // the signal word was "FF"
};

// Why an answer could not be read.
enum class PingProblem {
    None,
    Error,       // the instrument answered "ERROR"
    Length,      // a number of words other than 3, 4 or 5
    Conversion,  // the battery is not a decimal integer or the signal not hexadecimal
};

struct PingReading {
    std::optional<PingStat> stat;
    PingProblem problem = PingProblem::None;
    std::vector<std::string> words;  // of the answer, without the prompt
    std::string battery, signal;     // the words read as battery and signal
    std::string why;                 // what failed in a conversion
};

// Reads an answer: the raw text up to the ">" prompt (whatever follows the
// prompt is ignored), or a reply text without it.
PingReading readPingStat(const std::string& answer);

// The payload of kTopicBatteryAndSignal, "[battery, signal]", and back.
std::string batteryAndSignalMessage(int battery, int signal);
std::optional<std::pair<int, int>> parseBatteryAndSignal(const std::string& message);

}  // namespace orva
