// Texts inside workbook records: UTF-8 in, UTF-16 out, in the 8-bit
// ("compressed") form when every character allows it.
#pragma once

#include "ByteOrder.h"

#include <string>
#include <string_view>

namespace orva::xls {

// UTF-8 to UTF-16; bytes that are not valid UTF-8 are taken as Latin-1.
std::u16string utf8ToUtf16(std::string_view s);

// True when every character is at most U+00FF, so one byte each will do.
bool isCompressible(const std::u16string& s);

// Width of the character count in front of a record's text.
enum class CountField { Byte = 1, Word = 2 };

// The count, the flags byte (0: 8-bit characters, 1: 16-bit) and the characters.
void writeUnicodeString(LittleEndian& out, const std::u16string& s, CountField count);
// Characters [from, from + n) alone, in the given width.
void writeCharacters(LittleEndian& out, const std::u16string& s, std::size_t from, std::size_t n, bool wide);

// The text in lower case, code point by code point, for comparisons that
// ignore case (sheet names).
std::u32string foldCase(const std::u16string& s);

}  // namespace orva::xls
