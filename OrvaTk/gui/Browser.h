// Opening an address in the user's web browser: the one way the toolkit and
// the utility do it. Tests install an opener of their own, so that nothing is
// opened while they run.
#pragma once

#include <functional>
#include <string>

namespace orva {

// Opens `url`; true when the browser could be asked to.
using BrowserOpener = std::function<bool(const std::string& url)>;

// Installs `opener` in place of the system's browser (empty: the system's
// browser again); returns the previous one.
BrowserOpener setBrowserOpener(BrowserOpener opener);

// Opens `url` through the installed opener, or in the system's browser; logs
// the address and a failure.
bool openInBrowser(const std::string& url);

}  // namespace orva
