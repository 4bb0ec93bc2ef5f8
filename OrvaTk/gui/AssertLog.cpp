/*
 * Replaces the toolkit's assertion handler with one that writes the condition, message, function,
 * file and line of each failure as a single log line.
 */
#include "AssertLog.h"

#include "orvaLogging.h"

#include <wx/debug.h>
#include <wx/string.h>

namespace orva {

void logToolkitAssertions() {
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
            logLine(std::string("toolkit assertion failed: ") + std::string(cond.utf8_str()) + " (" +
                    std::string(msg.utf8_str()) + ") in " + std::string(func.utf8_str()) + " at " +
                    std::string(file.utf8_str()) + ":" + std::to_string(line));
        });
}

}  // namespace orva
