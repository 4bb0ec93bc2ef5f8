// Diagnostic log lines of the toolkit.
//
// Every module writes its diagnostics through logLine(); by default they go to
// standard error, which the installed program redirects into its log file.
// Tests install a sink to read what was logged.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orva {

using LogSink = std::function<void(const std::string& line)>;

// Writes one diagnostic line (no trailing newline needed).
void logLine(const std::string& text);

// printf-style convenience for the log texts that carry numbers.
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink; returns the previous one. An empty sink restores stderr.
LogSink setLogSink(LogSink sink);

// Captures log lines for as long as it lives (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(const std::string& fragment) const;
    int count(const std::string& fragment) const;
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    LogSink previous_;
};

}  // namespace orva
