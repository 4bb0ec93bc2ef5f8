// Reads a workbook back with an independent reader (python3-xlrd) and returns
// what it found as a key -> value map (see xls_dump.py for the keys).
#pragma once

#include "TestPaths.h"

#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace testutil {

// One run of the dump script: status holds the pclose result, -1 until the run completes, and
// values holds every key=value pair it printed.
struct ReadBack {
    int status = -1;
    std::map<std::string, std::string> values;
    // Absent keys give a shared static "<missing>" instead of throwing, so a test can compare
    // against that text directly.
    const std::string& at(const std::string& key) const {
        static const std::string none = "<missing>";
        auto it = values.find(key);
        return it == values.end() ? none : it->second;
    }
};

inline ReadBack readXls(const std::string& path, int maxRows = -1) {
    // The path is wrapped in single quotes so that spaces in temporary directory names reach the
    // script as one argument; the row argument is added only when maxRows is zero or more.
    std::string cmd = std::string(testpaths::kPython) + " " + testpaths::kXlsDumpScript + " '" + path + "'";
    if (maxRows >= 0) cmd += " " + std::to_string(maxRows);
    // Stderr is merged into the pipe, so a Python traceback ends up under "__output" instead of
    // being lost.
    cmd += " 2>&1";
    ReadBack rb;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("popen failed");
    std::string all;
    std::array<char, 65536> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) all.append(buf.data(), n);
    rb.status = pclose(p);
    std::size_t pos = 0;
    // Each line is split at its first '=', so values may themselves contain '='. Lines without one
    // are gathered under "__output". A last line with no newline is still read because eol falls
    // back to the end of the text, and a repeated key keeps its last value.
    while (pos < all.size()) {
        std::size_t eol = all.find('\n', pos);
        if (eol == std::string::npos) eol = all.size();
        std::string line = all.substr(pos, eol - pos);
        pos = eol + 1;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            rb.values["__output"] += line + "\n";
            continue;
        }
        rb.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return rb;
}

}  // namespace testutil
