#include "Framing.h"

#include <limits>

namespace orva {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::string replyText(const std::string& raw) { return trim(raw.substr(0, raw.find('>'))); }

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

unsigned packetChecksum(const std::string& packet) {
    size_t last = packet.rfind(' ');
    if (last == std::string::npos) return 0;
    std::int64_t sum = 0;
    for (size_t i = 0; i <= last; ++i) sum += static_cast<std::int8_t>(static_cast<unsigned char>(packet[i]));
    return static_cast<unsigned>(sum & 0xFFFF);
}

std::optional<std::int64_t> parseDecimal(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > limit) return std::nullopt;
    }
    return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> parseHex(const std::string& text) {
    size_t i = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    if (i == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        value = value * 16 + d;
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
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
        auto n = parseDecimal(part);
        if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) {
            if (why) *why = "invalid version number '" + part + "' in '" + v + "'";
            return std::nullopt;
        }
        parts.push_back(static_cast<int>(*n));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace orva
