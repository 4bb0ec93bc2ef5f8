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

}  // namespace orva
