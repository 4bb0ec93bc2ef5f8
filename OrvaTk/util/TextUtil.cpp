/*
 * Byte-wise text helpers on ASCII rules with no locale: trimming and splitting on the six C
 * whitespace characters, literal replacement, escaping of control characters for display, a
 * case-blind prefix test, and strict number parsers. The parsers accept the whole text or fail,
 * leaving the output untouched on failure. escapeControls lets through only the UTF-8 sequences
 * that printableUtf8Length finds well-formed and displayable.
 */
#include "TextUtil.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace orva {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// The result points into `text`, so it lives only as long as that text does.
std::string_view trimView(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string trim(std::string_view text) { return std::string(trimView(text)); }

// Runs of whitespace separate words; empty or all-blank text gives an empty list.
std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// Matches are found left to right without overlap, and inserted text is never searched again: aaa
// with aa to b gives ba. An empty `from` returns the text unchanged.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    if (!from.empty()) {
        for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size())
            out.append(text.substr(pos, hit - pos)).append(to);
    }
    out.append(text.substr(pos));
    return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text` whose code
// point is neither a C1 control nor a bidirectional control; 0 when there is none.
std::size_t printableUtf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t cp;
    // The lead byte fixes the length and its payload bits; C0, C1, F5 to FF and continuation bytes
    // as leads give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i) & 0x3Fu);
    }
    // Indexed by length: a value below the smallest for its length is an overlong form, e.g. E0 80
    // 80 decoding to 0. Surrogates and values past 0x10FFFF are refused too.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp <= 0x9F) return 0;  // C1 controls (0x9B is a terminal's command introducer)
    // Characters that reorder the text shown around them ("txt.exe" read backwards).
    if (cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
        (cp >= 0x2066 && cp <= 0x2069))
        return 0;
    return length;
}

}  // namespace

// Printable ASCII and tabs pass as they are, CR and LF become \r and \n, and accepted UTF-8
// sequences are copied whole. Every other byte becomes \x with two lower-case hex digits, so ESC
// gives \x1b, DEL gives \x7f, and each byte of a broken sequence is escaped on its own.
std::string escapeControls(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (c == '\t') {
            out += '\t';
            ++i;
        } else if (c == '\r') {
            out += "\\r";
            ++i;
        } else if (c == '\n') {
            out += "\\n";
            ++i;
        } else if (std::size_t n = c >= 0x80 ? printableUtf8Length(text.substr(i)) : 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            ++i;
        }
    }
    return out;
}

// Only ASCII letters compare without case; an empty prefix always matches.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

// No blanks are allowed, and a lone sign fails. The magnitude is kept unsigned and checked against
// INT64_MAX for either sign, so -9223372036854775808 is refused.
bool parseInteger(std::string_view text, std::int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    std::uint64_t v = 0;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > limit) return false;
    }
    value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
}

bool parseHex(std::string_view text, std::int64_t& value) {
    size_t i = 0;
    // The 0x or 0X prefix is skipped only when digits follow it, so 0x alone fails on its x; no
    // sign is accepted.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    if (i == text.size()) return false;
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        v = v * 16 + d;
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    }
    value = static_cast<std::int64_t>(v);
    return true;
}

bool parseDecimal(std::string_view text, double& value) {
    const char* b = text.data();
    const char* e = b + text.size();
    bool negative = false;
    if (b != e && (*b == '+' || *b == '-')) negative = *b++ == '-';
    // Short plain decimals: the digits are exact as an integer below 10^15 and
    // one division by an exact power of ten rounds correctly.
    static const double pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t digits = 0;
    int count = 0, fraction = -1;
    const char* p = b;
    // The quick path takes up to 15 digits with one optional dot. A sixteenth digit or any other
    // character stops the loop and sends the text to the general path. Example: 12.5 collects 125
    // with fraction 1 and gives 125 / 10.
    for (; p != e && count <= 15; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = digits * 10 + unsigned(*p - '0');
            ++count;
            if (fraction >= 0) ++fraction;
        } else if (*p == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (p == e && count > 0 && count <= 15) {
        double v = double(digits);
        if (fraction > 0) v /= pow10[fraction];
        value = negative ? -v : v;
        return true;
    }
    // Everything else (exponents, long digit strings) goes the general way.
    if (b == e || *b == '+' || *b == '-') return false;
    double v;
    auto [q, ec] = std::from_chars(b, e, v, std::chars_format::general);
    if (ec != std::errc() || q != e || !std::isfinite(v)) return false;
    value = negative ? -v : v;
    return true;
}

std::string withThousands(long long n) {
    // Negating through unsigned keeps the most negative long long representable.
    const std::string digits = std::to_string(n < 0 ? -static_cast<unsigned long long>(n) : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits from it to the end number a multiple of
        // three, e.g. -1234567 gives -1,234,567.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return (n < 0 ? "-" : "") + out;
}

}  // namespace orva
