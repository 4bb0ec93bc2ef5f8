// The "feedback" commands: read what the server has received.
#pragma once

#include <string>
#include <vector>

namespace tq60::support {

// Runs "feedback list|show|export ..." (the words after "feedback"); returns
// the exit code. Output goes to standard output, errors to standard error.
int runFeedbackCommand(const std::vector<std::string>& args);

}  // namespace tq60::support
