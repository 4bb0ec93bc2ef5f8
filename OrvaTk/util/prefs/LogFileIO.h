// Sending the process's standard error, and for a detailed log its standard
// output too, to the application's error file "<title>.error.txt" in its data
// folder.
//
// The streams are re-routed on the descriptor level (what the C and C++
// streams, and any library writing to descriptors 1 and 2, all reach).
#pragma once

#include <string>

namespace orva {

// Remembers the standard output and standard error in force, empties the
// error file and makes it standard error, and also standard output when
// `detailed_log`; then writes "Started Log (stdout)" and "Started Log
// (stderr)" to the two streams. Throws FileError (the streams are unchanged).
void setLogFileIO(bool detailed_log, const std::string& title);

// Opens the error file for appending and makes it standard error, and
// standard output when `detailed_log` (otherwise standard output goes back to
// the remembered one); the error file's previous stream is closed. Without an
// earlier setLogFileIO the streams in force are remembered first, and what was
// standard error (the log of the whole run, say) is left open. Then writes
// "Restarted Log (stdout)" and "Restarted Log (stderr)". Throws FileError (the
// streams are unchanged).
//
// Without an earlier setLogFileIO, while startLogging has both streams in
// "default.log" (release mode), they stay there: that log is the one the
// feedback form sends, and it already holds standard output and standard
// error, which is all a detailed log adds. Only the two lines are written,
// into it.
void updateLogFileIO(bool detailed_log, const std::string& title);

}  // namespace orva
