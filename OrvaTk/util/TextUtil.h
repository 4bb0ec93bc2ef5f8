// Small text helpers shared by the toolkit and the utility: white space,
// words, replacing, escaping control characters, case-blind comparison and reading numbers from text.
//
// Every number reader has one contract: the whole text is one number with an
// optional sign, no blanks around it, read without regard to the user's
// locale; on success the value is stored and true returned, otherwise the
// value is left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

// Leading and trailing white space removed (space, tab, CR, LF, VT, FF).
std::string trim(std::string_view text);
// The same, as a view into `text`.
std::string_view trimView(std::string_view text);

// Words separated by white space.
std::vector<std::string> splitWords(std::string_view text);

// Every occurrence of `from` (not empty) replaced by `to`, left to right; a
// replacement is not searched again.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// Text as it may be shown on a terminal or in a message box: control
// characters other than tab (C0, DEL and the C1 range U+0080 to U+009F) and
// bytes that are not UTF-8 become visible escapes ("\r", "\n", "\x1b"), so
// that text from an instrument or a file name cannot move the cursor, clear a
// screen or retitle a terminal. Everything else, backslashes included, is kept.
std::string escapeControls(std::string_view text);

// ASCII letters compared without regard to case.
bool startsWithNoCase(std::string_view text, std::string_view prefix);

// A decimal integer: digits only after the sign, within 64 bits.
bool parseInteger(std::string_view text, std::int64_t& value);
// A hexadecimal integer: digits 0-9, a-f, A-F after an optional "0x", within 63 bits.
bool parseHex(std::string_view text, std::int64_t& value);
// A finite decimal number ("4.30", "-117", ".5", "1e-3").
bool parseDecimal(std::string_view text, double& value);

// A whole number with a comma between each group of three digits (1,048,576).
std::string withThousands(long long n);

}  // namespace orva
