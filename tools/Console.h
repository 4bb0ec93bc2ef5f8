// The terminal side of tq60-cli, one file per platform: stop requests
// (Ctrl-C; on Linux also SIGTERM and a closed terminal, on Windows the
// console's Ctrl-Break, close and log-off events), whether a stream is a
// terminal, and an answer read from standard input that a stop request ends.
#pragma once

#include <optional>
#include <string>

namespace cli {

// From now on a stop request sets the flag that stopRequested reads (a second
// request only asks again). Waits of the link and the conversion end on it.
void handleStopRequests();
bool stopRequested();

bool stdinIsTerminal();
bool stderrIsTerminal();

// One line typed at standard input (without its line end); nothing once a stop
// was requested, also one that came before the read began.
std::optional<std::string> readAnswer();

}  // namespace cli
