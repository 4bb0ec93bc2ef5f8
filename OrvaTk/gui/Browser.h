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
// the address. When it cannot be opened, a box says so and gives the address
// (for a file:// address, the folder's path) for the user to copy.
bool openInBrowser(const std::string& url);

// The box of a failed openInBrowser.
void tellNotOpened(const std::string& url);
// The local path of a file:// address ("" for any other address).
std::string localPath(const std::string& url);

}  // namespace orva
