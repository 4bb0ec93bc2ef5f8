/*
 * Decides whether a connected instrument's firmware may be used, and builds the notice that
 * explains it. checkCompatibility fetches the published version either always or only when
 * firmwareCheckNeedsLatest says the verdict will name it. It then passes everything to
 * checkFirmware, which tests in a fixed order: not a TQ-60, below the first updatable version, not
 * above the last incompatible one, and then, for a verbose check only, how the firmware compares
 * with the published one. commandLineText turns a question into plain text for a program that
 * cannot ask.
 */
#include "FirmwareCheck.h"

#include "SerialComm.h"
#include "TextUtil.h"
#include "Version.h"
#include "orvaLogging.h"

namespace tq60 {

const char* const kShortName = "TQ60";

namespace {

using orva::NoticeKind;

// Both thresholds are compared with versionLess, so they must stay in the same element-by-element
// form as the reported firmware.
const std::vector<int> kFirstUpdatable{1, 49};  // below: back to the maker
const std::vector<int> kLastIncompatible{1, 52};

// Incompatible means not newer than kLastIncompatible: {1, 52} itself is incompatible and {1, 53}
// is not.
bool incompatible(const std::vector<int>& firmware) { return !orva::versionLess(kLastIncompatible, firmware); }

orva::UserNotice notice(NoticeKind kind, std::string text, std::string yesOpens = "") {
    // Yes only opens a page, but the user may not want to leave: Return answers No.
    return {kind, "Firmware Status", std::move(text), std::move(yesOpens),
            kind == NoticeKind::YesNo ? orva::YesDoes::OpensPage : orva::YesDoes::Harmless};
}

const char* const kUpdateQuestion = "\n\nOpen the download page?";

// The firmware update page with its scheme ("https://host/updates").
std::string firmwareUpdatePage(const std::string& serverUrl) {
    const size_t scheme = serverUrl.find("://");
    return (scheme == std::string::npos ? std::string("https") : serverUrl.substr(0, scheme)) + "://" +
           orva::firmwareUpdatePageShort(serverUrl);
}

}  // namespace

bool namesTQ60(const std::string& firmwareStr) {
    return firmwareStr.find("TQ60") != std::string::npos || firmwareStr.find("TQ-60") != std::string::npos;
}

bool firmwareCheckNeedsLatest(const std::vector<int>& firmware, const std::string& firmwareStr, bool verbose) {
    // Follows checkFirmware's order: an instrument that does not name the TQ-60, or firmware below
    // kFirstUpdatable, is answered before the published version is ever used, so no lookup is
    // needed for it.
    if (!namesTQ60(firmwareStr) || orva::versionLess(firmware, kFirstUpdatable)) return false;
    return incompatible(firmware) || verbose;
}

FirmwareVerdict checkFirmware(const std::vector<int>& firmware, const std::string& firmwareStr,
                              const orva::LatestVersion& latest, bool verbose, const std::string& serverUrl) {
    // A lookup counts as found only if it gave a version other than the not-found marker; an empty
    // LatestVersion, passed when the lookup was skipped, also counts as not found.
    const bool found = !latest.version.empty() && latest.version != orva::versionNotFound();
    const std::string latestText = std::string(kShortName) + " " + orva::versionString(latest.version);
    auto updateAddress = [&] { return orva::safeBrowserAddress(latest.location, orva::downloadPage(serverUrl)); };
    const std::string shownFirmware = orva::escapeControls(firmwareStr);  // the instrument's text

    // The checks run from the hardest refusal to the mildest report, and each returns at once, so
    // a later check can rely on every earlier one having failed.
    if (!namesTQ60(firmwareStr)) {
        return {false, notice(NoticeKind::Warning, "Communication failed: not connected to a compatible TQ-60.")};
    }
    if (orva::versionLess(firmware, kFirstUpdatable)) {
        const orva::MakerInfo& m = orva::maker();
        return {false, notice(NoticeKind::Warning, "Your firmware, " + shownFirmware +
                                                       ", is out of date.\nYou need to send your device to Orvane "
                                                       "for an update.\nContact " +
                                                       m.name + ": " + m.supportEmail + ", " + m.telephone + ".")};
    }
    if (incompatible(firmware)) {
        // Without a published version there is none to name.
        const std::string available = found ? "Version " + latestText + " is now available. " : "";
        return {false,
                notice(NoticeKind::YesNo,
                       "Your firmware, " + shownFirmware + ", is out of date and incompatible with this utility.\n" +
                           available + "You must download a firmware update from\n" + firmwareUpdatePage(serverUrl) +
                           " to use this utility." + kUpdateQuestion,
                       updateAddress())};
    }
    // A usable firmware with no verbose report gets a default notice and nothing to show.
    if (!verbose) return {true, {}};
    // The third field sets lookupFailed, so a caller can tell the report is incomplete while the
    // firmware stays usable.
    if (!found) {
        return {true,
                notice(NoticeKind::Information, "Unable to check for a newer firmware.\n" +
                                                    orva::lookupProblemText(latest) + "\nYour firmware is " +
                                                    shownFirmware + "."),
                true};
    }
    if (orva::versionLess(firmware, latest.version)) {
        return {true, notice(NoticeKind::YesNo,
                             "Your firmware " + shownFirmware + " is compatible, but a newer one, " + latestText +
                                 ", is available." + kUpdateQuestion,
                             updateAddress())};
    }
    // Not older and not equal leaves only firmware newer than the published version, which the
    // last return reports.
    if (firmware == latest.version) {
        return {true,
                notice(NoticeKind::Information, "Your firmware (" + shownFirmware + ") is the latest available.")};
    }
    return {true, notice(NoticeKind::Information,
                         "Your firmware (" + shownFirmware + ") is newer than the latest that is publicly available.")};
}

std::string commandLineText(const orva::UserNotice& notice) {
    // Only a YesNo notice carries kUpdateQuestion; any other kind is returned unchanged.
    if (notice.kind != NoticeKind::YesNo) return notice.text;
    std::string text = notice.text;
    const std::string question = kUpdateQuestion;
    if (text.size() >= question.size() && text.compare(text.size() - question.size(), question.size(), question) == 0)
        text.erase(text.size() - question.size());
    return text + "\nDownload the update from " + notice.yesOpens;
}

FirmwareLookup firmwareLookup(const std::string& serverUrl) {
    // serverUrl is captured by value, so the lookup stays valid after the caller's string is gone
    // and can run later on another thread.
    return [serverUrl] { return orva::getLatestFirmwareVersion(kShortName, serverUrl); };
}

FirmwareVerdict checkCompatibility(const orva::SerialComm& link, bool verbose, const FirmwareLookup& lookup,
                                   LookupWhen when, const std::string& serverUrl) {
    orva::LatestVersion latest;
    // Always looks the version up even for an instrument that will be refused; WhenShown skips it
    // unless the verdict needs it, leaving latest empty.
    if (when == LookupWhen::Always || firmwareCheckNeedsLatest(link.firmware, link.firmwareStr, verbose)) {
        latest = lookup();
    }
    FirmwareVerdict verdict = checkFirmware(link.firmware, link.firmwareStr, latest, verbose, serverUrl);
    // The log line adds the published version only when a lookup filled it in.
    orva::logLine("firmware '" + link.firmwareStr + "' " + (verdict.usable ? "compatible" : "refused") +
                  (latest.version.empty() ? "" : "; published " + orva::versionString(latest.version)));
    return verdict;
}

}  // namespace tq60
