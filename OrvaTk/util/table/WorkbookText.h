// Texts as a workbook cell holds them, one rule for every workbook writer:
// bytes that are not UTF-8 are read as Latin-1 (as the .xls writer reads
// them) and a cell keeps at most 32,767 characters.
//
// In the XML of an .xlsx workbook, the characters that XML 1.0 forbids (the
// C0 controls other than tab and line feed, the noncharacters U+FFFE and
// U+FFFF, lone surrogates) and the carriage return (which XML readers turn
// into a line feed) are written as the escape "_xHHHH_" that workbook readers
// turn back into the character; a text that itself looks like such an escape
// has its underscore escaped ("_x005F_"). No character is dropped: a NUL in
// an annotation keeps the rest of the text. The delimited text writers write
// cells raw and need none of this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orva {

// The most characters a workbook cell holds; a longer text is shortened.
constexpr std::size_t kMaxCellChars = 32767;

// True for a character that XML 1.0 does not allow in a document.
bool xmlForbidden(char32_t c);

// Appends `text` as the character data (or the value of an attribute in
// double quotes) of an XML element: markup characters as entities, the
// characters above as escapes, at most `maxChars` characters of it.
void appendXmlText(std::string& out, std::string_view text, std::size_t maxChars = std::string::npos);

}  // namespace orva
