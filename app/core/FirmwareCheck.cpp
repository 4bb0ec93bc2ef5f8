#include "FirmwareCheck.h"

#include "SerialComm.h"
#include "TextUtil.h"
#include "Version.h"
#include "orvaLogging.h"

namespace tq60 {

const char* const kShortName = "TQ60";

namespace {

using orva::NoticeKind;

const std::vector<int> kFirstUpdatable{1, 49};  // below: back to the maker
const std::vector<int> kLastIncompatible{1, 52};

bool namesModel(const std::string& firmwareStr) {
    return firmwareStr.find("TQ60") != std::string::npos || firmwareStr.find("TQ-60") != std::string::npos;
}

bool incompatible(const std::vector<int>& firmware) { return !orva::versionLess(kLastIncompatible, firmware); }

orva::UserNotice notice(NoticeKind kind, std::string text, std::string yesOpens = "") {
    return {kind, "Firmware Status", std::move(text), std::move(yesOpens)};
}

}  // namespace

bool firmwareCheckNeedsLatest(const std::vector<int>& firmware, const std::string& firmwareStr, bool verbose) {
    if (!namesModel(firmwareStr) || orva::versionLess(firmware, kFirstUpdatable)) return false;
    return incompatible(firmware) || verbose;
}

FirmwareVerdict checkFirmware(const std::vector<int>& firmware, const std::string& firmwareStr,
                              const orva::LatestVersion& latest, bool verbose, const std::string& serverUrl) {
    const bool found = !latest.version.empty() && latest.version != orva::versionNotFound();
    const std::string latestText = std::string(kShortName) + " " + orva::versionString(latest.version);
    auto updateAddress = [&] { return orva::safeBrowserAddress(latest.location, orva::downloadPage(serverUrl)); };
    const std::string shownFirmware = orva::escapeControls(firmwareStr);  // the instrument's text

    if (!namesModel(firmwareStr)) {
        return {false, notice(NoticeKind::Warning, "Communication failed: not connected to a compatible TQ-60.")};
    }
    if (orva::versionLess(firmware, kFirstUpdatable)) {
        return {false, notice(NoticeKind::Warning, "Your firmware, " + shownFirmware +
                                                       ", is out of date.\nYou need to send your device to Orvane "
                                                       "for an update.")};
    }
    if (incompatible(firmware)) {
        // Without a published version there is none to name.
        const std::string available = found ? "Version " + latestText + " is now available. " : "";
        return {
            false,
            notice(NoticeKind::YesNo,
                   "Your firmware, " + shownFirmware + ", is out of date and incompatible with this utility.\n" +
                       available + "You must download a firmware update from\n" +
                       orva::firmwareUpdatePageShort(serverUrl) + " to use this utility.  Do you want to update now?",
                   updateAddress())};
    }
    if (!verbose) return {true, {}};
    if (!found) return {true, notice(NoticeKind::Information, "Unable to check for a newer firmware.")};
    if (orva::versionLess(firmware, latest.version)) {
        return {true, notice(NoticeKind::YesNo,
                             "Your firmware " + shownFirmware + " is compatible, but a newer one, " + latestText +
                                 ", is available.  Do you want to update now?",
                             updateAddress())};
    }
    if (firmware == latest.version) {
        return {true,
                notice(NoticeKind::Information, "Your firmware (" + shownFirmware + ") is the latest available.")};
    }
    return {true, notice(NoticeKind::Information,
                         "Your firmware (" + shownFirmware + ") is newer than the latest that is publicly available.")};
}

FirmwareLookup firmwareLookup(const std::string& serverUrl) {
    return [serverUrl] { return orva::getLatestFirmwareVersion(kShortName, serverUrl); };
}

FirmwareVerdict checkCompatibility(const orva::SerialComm& link, bool verbose, const FirmwareLookup& lookup,
                                   LookupWhen when, const std::string& serverUrl) {
    orva::LatestVersion latest;
    if (when == LookupWhen::Always || firmwareCheckNeedsLatest(link.firmware, link.firmwareStr, verbose)) {
        latest = lookup();
    }
    FirmwareVerdict verdict = checkFirmware(link.firmware, link.firmwareStr, latest, verbose, serverUrl);
    orva::logLine("firmware '" + link.firmwareStr + "' " + (verdict.usable ? "compatible" : "refused") +
                  (latest.version.empty() ? "" : "; published " + orva::versionString(latest.version)));
    return verdict;
}

}  // namespace tq60
