// File names that came from a client, made safe to create in a folder.
#pragma once

#include <string>

namespace tq60::support {

// The base name of `received` (after the last "/" or "\") with every
// character other than ASCII letters, digits, ".", "_" and "-" replaced by
// "_", without leading dots or dashes, at most 100 characters; "file" when
// nothing is left.
std::string safeFileName(const std::string& received);

// `name` numbered before its extension: ("log.txt", 2) gives "log-2.txt".
std::string numberedName(const std::string& name, int n);

// A terminal-safe form of received text: control characters (also the C1
// controls of UTF-8) as \t, \n, \r or \xNN, the characters that reverse the
// text around them as \uNNNN; newlines kept when `keepNewlines`.
std::string printable(const std::string& text, bool keepNewlines = false);

}  // namespace tq60::support
