// Reading delimited text as the table writers write it: fields separated by
// one character, lines ending in LF (CR LF is read too), and fields that hold
// the separator, a double quote or a line break enclosed in double quotes with
// their double quotes doubled (RFC 4180).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

struct DelimitedRecord {
    std::vector<std::string> fields;
    int line = 0;         // the line it starts on, from 1
    std::string problem;  // why it is not well formed; empty when it is
};

// Calls `onRecord` for each record of `text`, in order; the record is reused
// for the next one. A record that is not well formed (a quote never closed,
// text after a closing quote) comes with its problem, and reading goes on at
// the next line. An empty line is a record of one empty field.
void readDelimited(std::string_view text, char separator, const std::function<void(const DelimitedRecord&)>& onRecord);

// Formula guard. A text field that a spreadsheet would take for a formula (it
// begins with "=", "+", "-", "@", a tab or a carriage return) is written with
// an apostrophe before it, as spreadsheet exports do, so that it shows as the
// text it is. A text that begins with an apostrophe followed by one of those
// characters or by another apostrophe gets one too, so that
// withoutFormulaGuard gives every text back as it was.
bool needsFormulaGuard(std::string_view text);
// "'" + text when it needs the guard, else text.
std::string formulaGuarded(std::string_view text);
// A field as written by formulaGuarded, without its guard.
std::string_view withoutFormulaGuard(std::string_view field);

}  // namespace orva
