/*
 * Pure text helpers for the instrument's replies: cutting a raw reply at its prompt, splitting a
 * packet into CR-separated lines, reading a record line's leading id, checksumming a packet and
 * splitting a firmware name into version numbers.
 */
#include "Framing.h"

#include <limits>

namespace orva {

// Without a '>' find gives npos and substr keeps the whole input, so " OK " with no prompt still
// yields "OK".
std::string replyText(const std::string& raw) { return trim(raw.substr(0, raw.find('>'))); }

// Each CR ends a piece, so "a\rb\r" gives "a", "b" and a final empty piece, and an empty packet
// gives one empty piece.
std::vector<std::string> splitPacket(const std::string& packet) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t cr = packet.find('\r', start);
        if (cr == std::string::npos) {
            lines.push_back(packet.substr(start));
            return lines;
        }
        lines.push_back(packet.substr(start, cr - start));
        start = cr + 1;
    }
}

std::optional<std::int64_t> recordIdOf(const std::string& line) {
    const std::string_view text = trimView(line);
    const size_t comma = text.find(',');
    std::int64_t id = 0;
    if (comma == std::string_view::npos || !parseInteger(text.substr(0, comma), id)) return std::nullopt;
    return id;
}

unsigned packetChecksum(const std::string& packet) {
    size_t last = packet.rfind(' ');
    if (last == std::string::npos) return 0;
    std::int64_t sum = 0;
    // Bytes of 0x80 and above count negative: "A " sums 65 + 32 = 97, while a 0xFF byte followed
    // by a space sums -1 + 32 = 31.
    for (size_t i = 0; i <= last; ++i) sum += static_cast<std::int8_t>(static_cast<unsigned char>(packet[i]));
    return static_cast<unsigned>(sum & 0xFFFF);
}

std::optional<std::vector<int>> parseFirmwareVersion(const std::string& name, std::string* why) {
    auto words = splitWords(name);
    if (words.size() < 2) {
        if (why) *why = "no version word in '" + name + "'";
        return std::nullopt;
    }
    std::vector<int> parts;
    const std::string& v = words[1];
    size_t start = 0;
    for (;;) {
        size_t dot = v.find('.', start);
        std::string part = v.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        std::int64_t n = 0;
        // The 64-bit result is checked against int's range so the narrowing cast below keeps the
        // value exact.
        if (!parseInteger(part, n) || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
            if (why) *why = "invalid version number '" + part + "' in '" + v + "'";
            return std::nullopt;
        }
        parts.push_back(static_cast<int>(n));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace orva
