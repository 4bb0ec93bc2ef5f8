/*
 * Converts UTF-8 to UTF-16 without ever failing, and writes UTF-16 text in the layout records use:
 * a count, a flags byte, then 8-bit or 16-bit characters. foldCase joins surrogate pairs back into
 * code points and lower-cases each one with utf8proc, for comparisons that ignore case.
 */
#include "XlsUnicode.h"

#include <utf8proc.h>
#include <algorithm>

namespace orva::xls {

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Each input byte yields at most one UTF-16 unit (a 4-byte sequence yields two), so the byte
    // count is enough room.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        char32_t cp = c;
        std::size_t len = 1;
        // Lead bytes C0, C1, F5–FF and stray continuation bytes keep len 1, so they fail the check
        // below unless they are below 0x80.
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        // A multi-byte sequence cut off by the end of the text is not valid.
        bool ok = len == 1 ? c < 0x80 : i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (ok && len > 1) {
            // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), surrogate code points
            // and values above U+10FFFF.
            static const char32_t minCp[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < minCp[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) ok = false;
        }
        // In "caf\xE9", the E9 looks like a 3-byte lead but only one byte follows, so it becomes
        // U+00E9 and decoding resumes at the next byte.
        if (!ok) {  // not UTF-8: take the byte as Latin-1
            out.push_back(char16_t(c));
            ++i;
            continue;
        }
        // U+1F600 gives 0xF600, then high unit 0xD800 + 0x3D = 0xD83D and low unit 0xDC00 + 0x200
        // = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return out;
}

bool isCompressible(const std::u16string& s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 0xFF; });
}

void writeCharacters(LittleEndian& out, const std::u16string& s, std::size_t from, std::size_t n, bool wide) {
    // The exact byte count is reserved once: n bytes for 8-bit text, 2n bytes for 16-bit text.
    LittleEndianCursor c = out.extend(wide ? 2 * n : n);
    for (std::size_t i = from; i < from + n; ++i) {
        if (wide) c.u16(s[i]);
        else c.u8(s[i]);
    }
}

void writeUnicodeString(LittleEndian& out, const std::u16string& s, CountField count) {
    // A single character above U+00FF makes the whole string 16-bit.
    const bool wide = !isCompressible(s);
    if (count == CountField::Byte) out.u8(unsigned(s.size()));
    else out.u16(unsigned(s.size()));
    out.u8(wide ? 1 : 0);
    writeCharacters(out, s, 0, s.size(), wide);
}

std::u32string foldCase(const std::u16string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate followed by a low one is joined into one code point before
        // lower-casing. An unpaired surrogate is passed on alone.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(char32_t(utf8proc_tolower(utf8proc_int32_t(c))));
    }
    return out;
}

}  // namespace orva::xls
