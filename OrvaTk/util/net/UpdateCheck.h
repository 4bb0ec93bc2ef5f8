// The software-update check of a utility's frame: the running version against
// the latest published one.
#pragma once

#include "GenVersion.h"
#include "UserNotice.h"

#include <string>
#include <vector>

namespace orva {

// What to tell the user, titled "Software Status". `asked` is true when the
// user chose the menu command and false for the quiet check at start, which
// speaks only when the running version is out of date. For the out-of-date
// question the frame closes itself on Yes and then opens `yesOpens`, the
// published download address, or the download page of `serverUrl` when the
// reply's address is not http(s).
UserNotice softwareUpdateNotice(const std::vector<int>& running, const LatestVersion& latest, bool asked,
                                const std::string& serverUrl = maker().serverUrl);

}  // namespace orva
