#include "Browser.h"

#include "SimpleMessage.h"
#include "orvaLogging.h"

#include <algorithm>
#include <cctype>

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
    if (!opened) {
        logLine("the browser could not be started for " + url);
        tellNotOpened(url);
    }
    return opened;
}

std::string localPath(const std::string& url) {
    const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0) return "";
    std::string path;
    for (size_t i = scheme.size(); i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            path += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += url[i];
        }
    }
#ifdef _WIN32
    // file:///C:/x names C:/x, shown the Windows way.
    if (path.size() > 2 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

void tellNotOpened(const std::string& url) {
    const std::string path = localPath(url);
    if (!path.empty()) {
        showcopyable("Cannot Open Folder",
                     "The file manager could not be started to show this folder.\n"
                     "Copy its path and open it yourself:",
                     path);
    } else {
        showcopyable("Cannot Open Page",
                     "The web browser could not be started to open this page.\n"
                     "Copy its address into your browser:",
                     url);
    }
}

}  // namespace orva
