// What the data viewer remembers in the settings file (beside the download
// folder): the folder its file choosers last used (Open, Export, Save Plot)
// and the last five record files opened.
#pragma once

#include <string>
#include <vector>

namespace tq60 {

constexpr std::size_t kRecentFileCount = 5;

// The folder last used by the viewer's choosers; "" when none is remembered
// or it no longer exists.
std::string lastViewerFolder(const std::string& title);
// Remembers the folder of the file `path`. Failures are logged.
void rememberViewerFolder(const std::string& title, const std::string& path);

// The record files opened last, the latest first (at most kRecentFileCount).
std::vector<std::string> recentRecordFiles(const std::string& title);
// Puts `path` (made absolute) first in the list. Failures are logged.
void addRecentRecordFile(const std::string& title, const std::string& path);

}  // namespace tq60
