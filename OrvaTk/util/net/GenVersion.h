// The latest published versions of a utility and of an instrument's firmware,
// read from the version finder documents on the maker's server.
//
// A document is one line: a version, one space, the address to download it
// from. No failure reaches the caller: it gets the version {0, 0, 0} (0 for
// the integer form), the default address (or the reply's, when the reply had
// one) and one log line saying why. Each lookup ends within about a second;
// still, call these off the GUI thread (Background.h).
#pragma once

#include "MakerInfo.h"

#include <string>
#include <utility>
#include <vector>

namespace orva {

// Why a lookup found no version.
enum class LookupProblem {
    None,
    NoConnection,   // the server could not be reached (no network, no such host, refused)
    NoAnswer,       // the server did not answer in time
    ServerError,    // it answered with an error status
    NotUnderstood,  // its reply is not a version and an address
};

struct LatestVersion {
    LatestVersion() = default;
    LatestVersion(std::vector<int> version_, std::string location_, LookupProblem problem_ = LookupProblem::None,
                  std::string why_ = "")
        : version(std::move(version_)), location(std::move(location_)), problem(problem_), why(std::move(why_)) {}

    std::vector<int> version;  // {0, 0, 0}: none found
    std::string location;      // where to download it
    LookupProblem problem = LookupProblem::None;
    std::string why;  // the failure's own text (for the log; an error status's code)
};

// What a failed lookup means to the user and what to do: one sentence.
std::string lookupProblemText(const LatestVersion& latest);

struct LatestVersionNumber {
    int version = 0;  // 0: none found
    std::string location;
};

// "<server>/versionfinder/<shortName>Utility.txt"; default address: the support page.
LatestVersion getLatestUtilityVersion(const std::string& shortName, const std::string& serverUrl = maker().serverUrl);

// "<server>/versionfinder/<shortName>Firmware.txt"; default address: the download page.
LatestVersion getLatestFirmwareVersion(const std::string& shortName, const std::string& serverUrl = maker().serverUrl);

// "<server>/versionfinder/<shortName>-Firmware.html": one integer, white space,
// the address; default address: the download page.
LatestVersionNumber getLatestFirmwareVersionEcho(const std::string& shortName,
                                                 const std::string& serverUrl = maker().serverUrl);

// The readings of a reply body, apart from the fetching. A version that could
// not be read is left empty with `error` saying why; `location` is set as soon
// as the body splits into version and address.
struct VersionReply {
    std::vector<int> version;
    std::string location;
    std::string error;
};
VersionReply parseVersionReply(const std::string& body);        // "1.52.20 <address>"
VersionReply parseVersionNumberReply(const std::string& body);  // "152 <address>"; version holds one number

// The address to open in the user's browser for an address taken from a
// server's reply: that address when it is http or https, otherwise `fallback`,
// with a log line saying why.
std::string safeBrowserAddress(const std::string& replyAddress, const std::string& fallback);

}  // namespace orva
