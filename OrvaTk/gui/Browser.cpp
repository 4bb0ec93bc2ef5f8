#include "Browser.h"

#include "orvaLogging.h"

#include <wx/utils.h>

namespace orva {
namespace {

BrowserOpener& installedOpener() {
    static BrowserOpener opener;
    return opener;
}

}  // namespace

BrowserOpener setBrowserOpener(BrowserOpener opener) {
    BrowserOpener previous = std::move(installedOpener());
    installedOpener() = std::move(opener);
    return previous;
}

bool openInBrowser(const std::string& url) {
    logLine("opening in the browser: " + url);
    const bool opened = installedOpener() ? installedOpener()(url) : wxLaunchDefaultBrowser(wxString::FromUTF8(url));
    if (!opened) logLine("the browser could not be started for " + url);
    return opened;
}

}  // namespace orva
