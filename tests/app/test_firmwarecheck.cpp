// The firmware decision for each tier of firmware and each verbose report,
// and the check of a connection to the simulated TQ-60 with its lookup.
#include "FirmwareCheck.h"
#include "MakerInfo.h"
#include "SimLink.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

namespace {

using orva::NoticeKind;

// The server base given to every check. The expected texts build its /updates and /download pages
// from it.
const std::string kServer = "https://mirror.example:8443";
const char* const kFwAddress = "https://get.example/fw/tq60-1.60.hex";

// The expected question for firmware that must be updated, naming the published version from the
// lookup.
std::string updateRequired(const std::string& firmwareStr, const std::string& latestText) {
    return "Your firmware, " + firmwareStr + ", is out of date and incompatible with this utility.\nVersion " +
           latestText +
           " is now available. You must download a firmware update from\nhttps://mirror.example:8443/updates to use "
           "this utility.\n\nOpen the download page?";
}

TEST(FirmwareCheck, TiersAndReports) {
    struct Case {
        const char* what;
        std::vector<int> firmware;
        const char* firmwareStr;
        std::vector<int> latest;  // {0, 0, 0}: the lookup failed
        bool verbose;
        bool usable;
        NoticeKind kind;
        std::string text;
        const char* yesOpens;
    };
    // The send-back text ends with the maker's name, support address and telephone, taken from
    // maker() rather than written into the test.
    const std::string sendBack = "is out of date.\nYou need to send your device to Orvane for an update." +
                                 std::string("\nContact " + orva::maker().name + ": " + orva::maker().supportEmail +
                                             ", " + orva::maker().telephone + ".");
    const Case cases[] = {
        {"1.48.9",
         {1, 48, 9},
         "TQ60 1.48.9",
         {1, 60},
         false,
         false,
         NoticeKind::Warning,
         "Your firmware, TQ60 1.48.9, " + sendBack,
         ""},
        {"too old to report a number",
         {0, 0},
         "TQ-60 v1-34 or earlier",
         {1, 60},
         false,
         false,
         NoticeKind::Warning,
         "Your firmware, TQ-60 v1-34 or earlier, " + sendBack,
         ""},
        {"1.49",
         {1, 49},
         "TQ60 1.49",
         {1, 60},
         false,
         false,
         NoticeKind::YesNo,
         updateRequired("TQ60 1.49", "TQ60 1.60"),
         kFwAddress},
        {"1.51.7",
         {1, 51, 7},
         "TQ60 1.51.7",
         {1, 60},
         true,
         false,
         NoticeKind::YesNo,
         updateRequired("TQ60 1.51.7", "TQ60 1.60"),
         kFwAddress},
        {"1.52",
         {1, 52},
         "TQ60 1.52",
         {1, 60},
         false,
         false,
         NoticeKind::YesNo,
         updateRequired("TQ60 1.52", "TQ60 1.60"),
         kFwAddress},
        {"1.52, lookup failed",
         {1, 52},
         "TQ60 1.52",
         {0, 0, 0},
         false,
         false,
         NoticeKind::YesNo,
         "Your firmware, TQ60 1.52, is out of date and incompatible with this utility.\nYou must download a "
         "firmware update from\nhttps://mirror.example:8443/updates to use this utility.\n\nOpen the download page?",
         "https://mirror.example:8443/download"},
        {"1.52.20 quiet", {1, 52, 20}, "TQ60 1.52.20", {1, 60}, false, true, NoticeKind::None, "", ""},
        {"1.53 quiet", {1, 53}, "TQ60 1.53", {1, 60}, false, true, NoticeKind::None, "", ""},
        {"Unknown",
         {0, 0},
         "Unknown",
         {1, 60},
         false,
         false,
         NoticeKind::Warning,
         "Communication failed: not connected to a compatible TQ-60.",
         ""},
        {"another model",
         {1, 60},
         "PX80 1.60",
         {1, 60},
         true,
         false,
         NoticeKind::Warning,
         "Communication failed: not connected to a compatible TQ-60.",
         ""},
        {"model name in lower case",
         {1, 60},
         "tq60 1.60",
         {1, 60},
         true,
         false,
         NoticeKind::Warning,
         "Communication failed: not connected to a compatible TQ-60.",
         ""},
        {"verbose, lookup failed",
         {1, 60},
         "TQ60 1.60",
         {0, 0, 0},
         true,
         true,
         NoticeKind::Information,
         "Unable to check for a newer firmware.\nThe maker's server gave an answer that could not be understood: try "
         "again later.\nYour firmware is TQ60 1.60.",
         ""},
        {"verbose, [1,60] vs [1,60,0]",
         {1, 60},
         "TQ60 1.60",
         {1, 60, 0},
         true,
         true,
         NoticeKind::YesNo,
         "Your firmware TQ60 1.60 is compatible, but a newer one, TQ60 1.60.0, is available.\n\nOpen the download "
         "page?",
         kFwAddress},
        {"verbose, [1,61] vs [1,60]",
         {1, 61},
         "TQ60 1.61",
         {1, 60},
         true,
         true,
         NoticeKind::Information,
         "Your firmware (TQ60 1.61) is newer than the latest that is publicly available.",
         ""},
        {"verbose, equal",
         {1, 60},
         "TQ60 1.60",
         {1, 60},
         true,
         true,
         NoticeKind::Information,
         "Your firmware (TQ60 1.60) is the latest available.",
         ""},
        {"verbose, 1.52.20 vs 1.60",
         {1, 52, 20},
         "TQ60 1.52.20",
         {1, 60},
         true,
         true,
         NoticeKind::YesNo,
         "Your firmware TQ60 1.52.20 is compatible, but a newer one, TQ60 1.60, is available.\n\nOpen the download "
         "page?",
         kFwAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A latest version of {0,0,0} marks a failed lookup. The address then falls back to the
        // download page, and the problem is given as NotUnderstood.
        const bool failed = c.latest == std::vector<int>{0, 0, 0};
        const orva::LatestVersion latest{c.latest, failed ? orva::downloadPage(kServer) : kFwAddress,
                                         failed ? orva::LookupProblem::NotUnderstood : orva::LookupProblem::None};
        const tq60::FirmwareVerdict v = tq60::checkFirmware(c.firmware, c.firmwareStr, latest, c.verbose, kServer);
        EXPECT_EQ(v.usable, c.usable);
        EXPECT_EQ(v.notice.kind, c.kind);
        EXPECT_EQ(v.notice.text, c.text);
        EXPECT_EQ(v.notice.yesOpens, c.yesOpens);
        // The title is only checked when there is a notice to show.
        if (c.kind != NoticeKind::None) {
            EXPECT_EQ(v.notice.title, "Firmware Status");
        }
    }
}

TEST(FirmwareCheck, TheLookupIsNeededOnlyWhenItsResultIsShown) {
    struct Case {
        std::vector<int> firmware;
        const char* firmwareStr;
        bool verbose;
        bool needed;
    };
    // A lookup is needed only when its result appears in a notice: a verbose report for usable
    // firmware, or the update question, which names the published version. It is not needed for
    // quiet usable firmware, for firmware that must be sent back, or for an unknown instrument.
    const Case cases[] = {
        {{1, 52, 20}, "TQ60 1.52.20", false, false},  // usable, quiet: nothing to report
        {{1, 52, 20}, "TQ60 1.52.20", true, true},
        {{1, 50}, "TQ60 1.50", false, true},  // the question names the published version
        {{1, 48}, "TQ60 1.48", true, false},
        {{0, 0}, "Unknown", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmwareStr);
        EXPECT_EQ(tq60::firmwareCheckNeedsLatest(c.firmware, c.firmwareStr, c.verbose), c.needed);
        if (!c.needed) {
            // With no lookup made, the verdict is the same as with any published version.
            const auto without = tq60::checkFirmware(c.firmware, c.firmwareStr, {}, c.verbose, kServer);
            const auto with = tq60::checkFirmware(c.firmware, c.firmwareStr, {{1, 60}, kFwAddress}, c.verbose, kServer);
            EXPECT_EQ(without.usable, with.usable);
            EXPECT_EQ(without.notice.text, with.notice.text);
        }
    }
}

TEST(FirmwareCheck, AnUnsafeReplyAddressOpensTheDownloadPage) {
    orva::LogCapture log;
    const auto v = tq60::checkFirmware({1, 50}, "TQ60 1.50", {{1, 60}, "javascript:alert(1)"}, false, kServer);
    // The address from the reply is not used. Yes opens the server's download page instead, and
    // exactly one log line is written.
    EXPECT_EQ(v.notice.yesOpens, "https://mirror.example:8443/download");
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(FirmwareCheck, AConnectionIsCheckedWithALookupWhenItCounts) {
    struct Case {
        const char* firmware;  // the simulator's answer to "get -ver"
        tq60::LookupWhen when;
        bool verbose;
        int lookups;
        bool usable;
        NoticeKind kind;
    };
    using W = tq60::LookupWhen;
    // With WhenShown, the lookup counter shows a lookup made only where the check needs it. With
    // Always, exactly one lookup is made even where the verdict would not show it. Another model's
    // firmware never triggers a lookup when WhenShown is used.
    const Case cases[] = {
        {"TQ60 1.53.4", W::WhenShown, false, 0, true, NoticeKind::None},  // compatible: no network
        {"TQ60 1.53.4", W::Always, false, 1, true, NoticeKind::None},
        {"TQ60 1.53.4", W::WhenShown, true, 1, true, NoticeKind::YesNo},  // newer published
        {"TQ60 1.50", W::WhenShown, false, 1, false, NoticeKind::YesNo},  // update required, naming 1.60
        {"TQ60 1.48.9", W::WhenShown, false, 0, false, NoticeKind::Warning},
        {"TQ60 1.48.9", W::Always, false, 1, false, NoticeKind::Warning},  // first, whatever the instrument
        {"XR90 2.01", W::WhenShown, true, 0, false, NoticeKind::Warning},
    };
    tq60sim::SimOptions options;
    options.pace = false;
    tq60sim::SimulatedTQ60 sim(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + (c.when == W::Always ? " always" : " when shown"));
        sim.setFirmware(c.firmware);
        // Each case gets a new connection after the simulator's firmware string is changed. The
        // connection is closed right after the check, before the next case connects.
        auto link = testing_support::connect(sim);
        int lookups = 0;
        const auto lookup = [&]() -> orva::LatestVersion {
            ++lookups;
            return {{1, 60}, kFwAddress};
        };
        const tq60::FirmwareVerdict v = tq60::checkCompatibility(*link, c.verbose, lookup, c.when, kServer);
        link->close();
        EXPECT_EQ(lookups, c.lookups);
        EXPECT_EQ(v.usable, c.usable);
        EXPECT_EQ(v.notice.kind, c.kind);
        if (c.kind == NoticeKind::YesNo) {
            // The question names the lookup's published version and opens the address the lookup
            // returned.
            EXPECT_NE(v.notice.text.find("TQ60 1.60"), std::string::npos) << v.notice.text;
            EXPECT_EQ(v.notice.yesOpens, kFwAddress);
        }
    }
}

}  // namespace
