// The maker's contact details and web server: the one place for these
// settings. The About window, the feedback form, the version lookups and the
// firmware messages read them from here.
#pragma once

#include <optional>
#include <string>

namespace orva {

struct MakerInfo {
    std::string name;          // "Orvane Devices"
    std::string addressLine1;  // postal address, two lines
    std::string addressLine2;
    std::string telephone;  // one line of telephone numbers
    std::string supportEmail;
    std::string webAddress;    // shown and linked in the About window
    std::string rightsNotice;  // first line of the rights block
    std::string rightsLine2;
    // Base address of the maker's server ("https://host", no trailing "/"):
    // version finder documents, feedback script, download and support pages.
    std::string serverUrl;
};

// The built-in values, with the server address of $TQ60_SERVER_URL when that
// is set to an http or https address.
const MakerInfo& maker();

// The server address that `text` gives: http or https, trailing "/" removed;
// nothing for any other text.
std::optional<std::string> serverUrlFrom(const std::string& text);

// Addresses formed from a server base address.
std::string downloadPage(const std::string& serverUrl);  // <base>/download
std::string supportPage(const std::string& serverUrl);   // <base>/support/
// The firmware update page as shown to the user: host name and "/updates", no scheme.
std::string firmwareUpdatePageShort(const std::string& serverUrl);
// The host name (and port, if any) of an address.
std::string hostOf(const std::string& url);

}  // namespace orva
