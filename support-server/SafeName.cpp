/*
 * Turns names and text that came from a client into forms that are harmless on disk or in a
 * terminal. safeFileName reduces a path to a base name made only of allowed characters.
 * numberedName builds other names for one that is already taken. printable escapes control
 * characters and characters that reorder text, byte by byte, and leaves every other UTF-8 sequence
 * as it came.
 */
#include "SafeName.h"

#include <cstdio>

namespace tq60::support {

std::string safeFileName(const std::string& received) {
    const size_t slash = received.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? received : received.substr(slash + 1);
    std::string out;
    for (char c : base) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        out += keep ? c : '_';
    }
    // The stripping happens after the replacement, so ".hidden" becomes "hidden", "--rm" becomes
    // "rm", and "..." ends up empty and so becomes "file".
    size_t start = out.find_first_not_of(".-");
    out = start == std::string::npos ? std::string() : out.substr(start);
    if (out.size() > 100) {
        const size_t dot = out.rfind('.');
        // An extension of at most 10 characters, dot included, survives the cut: a 120-character
        // name ending in ".txt" keeps its first 96 characters plus ".txt". A longer or missing
        // extension is cut like the rest of the name.
        const std::string ext = (dot != std::string::npos && out.size() - dot <= 10) ? out.substr(dot) : "";
        out = out.substr(0, 100 - ext.size()) + ext;
    }
    return out.empty() ? "file" : out;
}

std::string numberedName(const std::string& name, int n) {
    const size_t dot = name.rfind('.');
    const std::string number = "-" + std::to_string(n);
    // A dot at position 0 is not taken as an extension: (".bashrc", 3) gives ".bashrc-3".
    if (dot == std::string::npos || dot == 0) return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

namespace {

// The code point of a character that reorders the text shown around it
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069: "txt.exe"
// read backwards) when one starts at `i`, else 0.
unsigned bidiControlAt(const std::string& text, size_t i) {
    const auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    if (at(i) == 0xd8 && at(i + 1) == 0x9c) return 0x061c;
    if (at(i) != 0xe2) return 0;
    // A three-byte sequence led by E2 encodes U+2000 to U+2FFF, so the code point is 0x2000 plus
    // the six low bits of each continuation byte. The continuation check on the next line discards
    // it unless both bytes have the form 10xxxxxx.
    const unsigned cp = 0x2000u | ((at(i + 1) & 0x3fu) << 6) | (at(i + 2) & 0x3fu);
    if ((at(i + 1) & 0xc0) != 0x80 || (at(i + 2) & 0xc0) != 0x80) return 0;
    const bool bidi = cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
    return bidi ? cp : 0;
}

}  // namespace

std::string printable(const std::string& text, bool keepNewlines) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const unsigned char c = static_cast<unsigned char>(ch);
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // In UTF-8 a C1 control is C2 followed by 80 to 9F. The whole pair is written as \xNN of
        // the second byte, so U+0085 prints as \x85, and ++i skips that second byte.
        if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {  // U+0080..U+009F
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", next);
            out += buf;
            ++i;
        } else if (const unsigned cp = bidiControlAt(text, i)) {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04x", cp);
            out += buf;
            // Skips the rest of the sequence: one more byte for the two-byte U+061C and two more
            // for the three-byte ones, with the loop's ++i taking the last byte.
            i += cp == 0x061c ? 1 : 2;
        } else if (c == '\n' && keepNewlines) {
            out += '\n';
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace tq60::support
