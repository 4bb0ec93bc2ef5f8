// Whether a connected instrument may be used with this utility, and what to
// tell the user about its firmware. Shared by the window and tq60-cli.
//
// Instruments that do not name the TQ-60 are refused; firmware below 1.49 has
// to go back to the maker; from 1.49 up to and including 1.52 the user must
// update it; later firmware is usable. The verbose check also reports whether
// newer firmware is published.
#pragma once

#include "GenVersion.h"
#include "UserNotice.h"

#include <functional>
#include <string>
#include <vector>

namespace orva {
class SerialComm;
}

namespace tq60 {

// The short name under which the firmware and the utility are published.
extern const char* const kShortName;  // "TQ60"

// Whether a firmware reply names the TQ-60 ("TQ60 1.53.4").
bool namesTQ60(const std::string& firmwareStr);

struct FirmwareVerdict {
    bool usable = false;
    orva::UserNotice notice;  // titled "Firmware Status"; None when there is nothing to say
    // The verbose report could not look the published firmware up (the
    // notice says why).
    bool lookupFailed = false;
};

// `firmware` is the version the instrument reported ({0, 0} when it gave no
// number), `firmwareStr` its version reply ("Unknown" when none). `latest` is
// the published firmware ({0, 0, 0} when the lookup failed); `serverUrl` gives
// the update page named in the update-required question and the download page
// opened instead of a reply's address that is not http(s).
FirmwareVerdict checkFirmware(const std::vector<int>& firmware, const std::string& firmwareStr,
                              const orva::LatestVersion& latest, bool verbose,
                              const std::string& serverUrl = orva::maker().serverUrl);

// A firmware notice as a line of text for a program that asks nothing (tq60-cli):
// a question's "Open the download page?" gives way to the address.
std::string commandLineText(const orva::UserNotice& notice);

// Whether checkFirmware() would use `latest`: only the update-required
// question and the verbose report name the published version. Without it,
// a caller may skip the lookup and pass an empty LatestVersion.
bool firmwareCheckNeedsLatest(const std::vector<int>& firmware, const std::string& firmwareStr, bool verbose);

// Finds the latest published firmware ({0, 0, 0} when the lookup failed). The
// caller decides where it runs: the window off its GUI thread.
using FirmwareLookup = std::function<orva::LatestVersion()>;

// The version finder of `serverUrl` for the TQ-60's firmware.
FirmwareLookup firmwareLookup(const std::string& serverUrl);

// When the check of a connection looks the latest firmware up.
enum class LookupWhen {
    Always,     // first, whatever the instrument turns out to be (the window)
    WhenShown,  // only when the verdict names the published version, so that
                // a compatible instrument never waits on the network (tq60-cli)
};

// The check of an open connection, between opening it and preparing it for a
// command: the instrument's firmware against what `lookup` finds. A verdict
// that is not usable means: close the link, do not run the command.
FirmwareVerdict checkCompatibility(const orva::SerialComm& link, bool verbose, const FirmwareLookup& lookup,
                                   LookupWhen when, const std::string& serverUrl);

}  // namespace tq60
