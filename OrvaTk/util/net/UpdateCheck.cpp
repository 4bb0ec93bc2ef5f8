/*
 * Chooses the kind, text and Yes action of the update notice from the running version, the lookup
 * result and whether the user asked. The branches are tried in order, so an out-of-date result
 * speaks even in the quiet check, and the quiet check stays silent otherwise.
 */
#include "UpdateCheck.h"

#include "Version.h"

namespace orva {

UserNotice softwareUpdateNotice(const std::vector<int>& running, const LatestVersion& latest, bool asked,
                                const std::string& serverUrl) {
    UserNotice notice;
    notice.title = "Software Status";
    const std::string runningText = versionString(running);
    const bool found = latest.version != versionNotFound();
    // A failed lookup says nothing about being out of date, whatever the running version.
    if (found && versionLess(running, latest.version)) {
        notice.kind = NoticeKind::YesNo;
        notice.text = "This software (version " + runningText + ") is out of date.\nVersion " +
                      versionString(latest.version) +
                      " is available online.\n\nOpen the download page? The utility closes, so that the new "
                      "installer can replace it.";
        notice.yesOpens = safeBrowserAddress(latest.location, downloadPage(serverUrl));
        notice.yesDoes = YesDoes::ClosesUtility;  // the installer replaces this program
    } else if (!asked) {
        notice.kind = NoticeKind::None;
    } else if (!found) {
        notice.kind = NoticeKind::Information;
        notice.text = "Unable to check for a newer version of the Utility.\n" + lookupProblemText(latest);
    } else if (latest.version == running) {
        notice.kind = NoticeKind::Information;
        notice.text = "This software (version " + runningText + ") is the latest available.";
    } else {
        notice.kind = NoticeKind::Information;
        notice.text = "This software (version " + runningText + ") is newer than latest publicly available.";
    }
    return notice;
}

}  // namespace orva
