/*
 * Turns a cell's text into XML character data for the .xlsx parts. A text of pure ASCII is copied
 * in runs, and a run stops only where a byte needs an entity or an "_xHHHH_" escape. Any other
 * text is read through xls::utf8ToUtf16, its surrogate pairs are joined into code points, and each
 * code point is written as an entity, an escape or fresh UTF-8. maxChars counts bytes on the first
 * path and code points on the second, so both cut at whole characters.
 */
#include "WorkbookText.h"

#include "XlsUnicode.h"

namespace orva {
namespace {

const char kHex[] = "0123456789ABCDEF";

// Writes four upper-case hex digits of the character, high nibble first: a carriage return becomes
// "_x000D_" and an underscore "_x005F_".
void appendEscape(std::string& out, char32_t c) {
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    out += '_';
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "_xHHHH_" at `at` of a text: a reader would take it for an escape.
template <typename Text>
bool looksEscaped(const Text& text, std::size_t at) {
    // The length test comes first so that the reads at at+1 and at+6 stay inside the text; the
    // caller has already seen the underscore at `at`.
    if (at + 7 > text.size() || text[at + 1] != 'x' || text[at + 6] != '_') return false;
    for (std::size_t i = at + 2; i < at + 6; ++i)
        if (text[i] > 0x7F || !isHex(char(text[i]))) return false;
    return true;
}

// One character of a text; true when it was a markup or escaped character.
bool appendSpecial(std::string& out, char32_t c, bool escapedUnderscore) {
    // Returns false for tab, line feed, an underscore that begins no escape and any other allowed
    // character, and the caller then writes that character as it stands.
    switch (c) {
    case '&': out += "&amp;"; return true;
    case '<': out += "&lt;"; return true;
    case '>': out += "&gt;"; return true;
    case '"': out += "&quot;"; return true;
    case '\r': appendEscape(out, c); return true;
    case '_':
        if (!escapedUnderscore) return false;
        appendEscape(out, c);
        return true;
    default:
        if (!xmlForbidden(c)) return false;
        appendEscape(out, c);
        return true;
    }
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool xmlForbidden(char32_t c) {
    if (c < 0x20) return c != '\t' && c != '\n' && c != '\r';
    return (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF;
}

void appendXmlText(std::string& out, std::string_view text, std::size_t maxChars) {
    bool ascii = true;
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        const std::size_t n = std::min(text.size(), maxChars);
        std::size_t plain = 0;  // start of the characters not yet appended
        for (std::size_t i = 0; i < n; ++i) {
            const char c = text[i];
            // Bytes at or above 0x20, other than these five, are always plain. The rest are tried
            // in a scratch string; tab, line feed or a lone underscore stay in the pending run
            // when appendSpecial declines them.
            if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"' && c != '_') continue;
            std::string special;
            if (!appendSpecial(special, char32_t(c), c == '_' && looksEscaped(text, i))) continue;
            out.append(text.data() + plain, i - plain);
            out += special;
            plain = i + 1;
        }
        // Appends the run left after the last special byte, cut at n.
        out.append(text.data() + plain, n - plain);
        return;
    }
    // Code points: the .xls writer's reading of the bytes, pairs joined.
    const std::u16string wide = xls::utf8ToUtf16(text);
    std::u32string chars;
    chars.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is kept as it is and later escaped as
        // forbidden.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        chars += c;
    }
    const std::size_t n = std::min(chars.size(), maxChars);
    for (std::size_t i = 0; i < n; ++i)
        if (!appendSpecial(out, chars[i], chars[i] == '_' && looksEscaped(chars, i))) appendUtf8(out, chars[i]);
}

}  // namespace orva
