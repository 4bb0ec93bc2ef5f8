/*
 * Holds the built-in contact details and server base address, and lets an environment variable
 * replace only the server address. maker() builds its value once, on the first call, through a
 * function-local static. serverUrlFrom() checks that variable's text and relies on hostOf() for
 * its host test; the page helpers only append paths to a base.
 */
#include "MakerInfo.h"

#include "TextUtil.h"
#include "orvaLogging.h"

#include <cctype>
#include <cstdlib>

namespace orva {
namespace {

MakerInfo builtIn() {
    MakerInfo m;
    m.name = "Orvane Devices";
    m.addressLine1 = "1450 Canopy Research Drive";
    m.addressLine2 = "Pullman, WA 99163, USA";
    m.telephone = "Tel: +1 509 555 0142    Fax: +1 509 555 0143";
    m.supportEmail = "support@orvane.example";
    m.webAddress = "https://www.orvane.example";
    m.rightsNotice = "Copyright \u00a9 2010-2026 Orvane Devices.";
    m.rightsLine2 = "All rights reserved.";
    m.serverUrl = "https://www.orvane.example";
    return m;
}

}  // namespace

std::optional<std::string> serverUrlFrom(const std::string& text) {
    if (!startsWithNoCase(text, "http://") && !startsWithNoCase(text, "https://")) return std::nullopt;
    if (hostOf(text).empty()) return std::nullopt;
    std::string url = text;
    while (url.back() == '/') url.pop_back();  // the host is not empty: the scheme's "//" stays
    for (char c : url) {
        if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return url;
}

const MakerInfo& maker() {
    static const MakerInfo info = [] {
        MakerInfo m = builtIn();
        // An empty variable counts as unset. A rejected value keeps the built-in address and is
        // logged once, since this lambda runs only once.
        if (const char* env = std::getenv("TQ60_SERVER_URL"); env && *env) {
            if (auto url = serverUrlFrom(env)) {
                m.serverUrl = *url;
            } else {
                logLine(std::string("TQ60_SERVER_URL is not an http or https address; ignored: ") + env);
            }
        }
        return m;
    }();
    return info;
}

std::string downloadPage(const std::string& serverUrl) { return serverUrl + "/download"; }

std::string supportPage(const std::string& serverUrl) { return serverUrl + "/support/"; }

std::string hostOf(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);  // no user info
    return host;
}

std::string firmwareUpdatePageShort(const std::string& serverUrl) { return hostOf(serverUrl) + "/updates"; }

}  // namespace orva
