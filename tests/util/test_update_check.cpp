// The software-update check's message for each comparison of the running
// version with the published one, asked from the menu or quiet at start.
#include "UpdateCheck.h"
#include "Version.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

namespace {

using orva::NoticeKind;

// Base address passed to every softwareUpdateNotice call; when a published location cannot be
// used, the notice points at this base followed by "/download", as the last test expects.
const std::string kServer = "https://mirror.example:8443";

TEST(SoftwareUpdate, TellsWhatTheComparisonFound) {
    struct Case {
        const char* what;
        std::vector<int> latest;
        bool asked;
        NoticeKind kind;
        const char* text;
    };
    // The running version is 1.4 throughout. "A leading part is lower" shows 1.4 counts as older
    // than 1.4.0, so a shorter version is behind one that extends it. An out-of-date result asks
    // Yes/No even when quiet, while every other quiet result gives no notice.
    const Case cases[] = {
        {"equal, asked", {1, 4}, true, NoticeKind::Information, "This software (version 1.4) is the latest available."},
        {"equal, quiet", {1, 4}, false, NoticeKind::None, ""},
        {"a leading part is lower",
         {1, 4, 0},
         false,
         NoticeKind::YesNo,
         "This software (version 1.4) is out of date.\nVersion 1.4.0 is available online.\n\nOpen the download "
         "page? The utility closes, so that the new installer can replace it."},
        {"newer published, asked",
         {1, 5},
         true,
         NoticeKind::YesNo,
         "This software (version 1.4) is out of date.\nVersion 1.5 is available online.\n\nOpen the download "
         "page? The utility closes, so that the new installer can replace it."},
        {"older published, asked",
         {1, 3, 9},
         true,
         NoticeKind::Information,
         "This software (version 1.4) is newer than latest publicly available."},
        {"older published, quiet", {1, 3, 9}, false, NoticeKind::None, ""},
        {"lookup failed, asked",
         {0, 0, 0},
         true,
         NoticeKind::Information,
         "Unable to check for a newer version of the Utility.\nThe maker's server did not answer in time: try again "
         "later."},
        {"lookup failed, quiet", {0, 0, 0}, false, NoticeKind::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A published version equal to versionNotFound(), here {0, 0, 0}, is sent with
        // LookupProblem::NoAnswer, so those rows stand for a failed lookup and not for a published
        // 0.0.0.
        const orva::UserNotice n = orva::softwareUpdateNotice(
            {1, 4},
            {c.latest, "https://get.example/setup.exe",
             c.latest == orva::versionNotFound() ? orva::LookupProblem::NoAnswer : orva::LookupProblem::None},
            c.asked, kServer);
        EXPECT_EQ(n.kind, c.kind);
        EXPECT_EQ(n.text, c.text);
        EXPECT_EQ(n.title, "Software Status");
        // The download address is handed over only with a Yes/No notice; Information and None
        // notices carry an empty one.
        EXPECT_EQ(n.yesOpens, c.kind == NoticeKind::YesNo ? "https://get.example/setup.exe" : "");
        // Yes closes the utility: Return must not answer it.
        if (c.kind == NoticeKind::YesNo) {
            EXPECT_EQ(n.yesDoes, orva::YesDoes::ClosesUtility);
        }
    }
}

TEST(SoftwareUpdate, NeverOffersAVersionThatWasNotFound) {
    // A program without a version record runs as -1.-1.-1, lower than anything.
    const orva::UserNotice n =
        orva::softwareUpdateNotice({-1, -1, -1}, {{0, 0, 0}, orva::supportPage(kServer)}, false, kServer);
    // Although -1 is below 0 in each part, the published {0, 0, 0} is the not-found marker, so no
    // offer to download it appears.
    EXPECT_EQ(n.kind, NoticeKind::None);
}

TEST(SoftwareUpdate, YesOpensTheDownloadPageInsteadOfAnAddressThatIsNotHttp) {
    orva::LogCapture log;
    // The lookup found a newer version at a "file:" address, so the offer stays but Yes opens
    // kServer's download page, and the swap is logged exactly once.
    const orva::UserNotice n = orva::softwareUpdateNotice({1, 4}, {{1, 5}, "file:///tmp/x.sh"}, false, kServer);
    EXPECT_EQ(n.kind, NoticeKind::YesNo);
    EXPECT_EQ(n.yesOpens, "https://mirror.example:8443/download");
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
