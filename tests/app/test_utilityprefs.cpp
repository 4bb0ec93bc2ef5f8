// The utility's preference schema: the default map, and the value in force
// of every preference for stored values of every kind, which the window, its
// dialog and tq60-cli all read.
#include "PrefsCodec.h"
#include "UtilityPrefs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orva::PrefsMap;
using orva::PrefsSection;
using orva::PrefValue;

// The default map is compared whole, so adding, dropping or retyping a default fails here. The
// encoded bytes are pinned exactly as well, so any change to the defaults or to encodePrefs
// changes what a fresh preferences file holds.
TEST(UtilityPrefs, DefaultsAreTheMapAlwaysStoredAndTheFileKeepsItsBytes) {
    const PrefsMap expected{
        {"Communications", PrefsSection{{"command_retries", 3LL}, {"max_baud", 115200LL}}},
        {"Data File", PrefsSection{{"include_headers", true}, {"time_format", std::string(tq60::kTimeFormatRegional)}}},
        {"Application", PrefsSection{{"check_updates", true}, {"clock_sync", true}, {"detailed_log", false}}},
    };
    EXPECT_EQ(tq60::defaultPreferences(), expected);
    // The expected bytes list the sections, and the keys within each, in sorted order
    // (Application, Communications, Data File), not in the order the map literal above gives them.
    EXPECT_EQ(orva::encodePrefs(tq60::defaultPreferences()),
              "(dp1\nS'Application'\np2\n(dp3\nS'check_updates'\np4\nI01\nsS'clock_sync'\np5\nI01\n"
              "sS'detailed_log'\np6\nI00\nssS'Communications'\np7\n(dp8\nS'command_retries'\np9\nI3\n"
              "sS'max_baud'\np10\nI115200\nssS'Data File'\np11\n(dp12\nS'include_headers'\np13\nI01\n"
              "sS'time_format'\np14\nVUse Windows Regional and Language Options\np15\nss.");
}

// Each case stores one key alone and reads the schema's value in force. The stored value is kept,
// converted to the key's type, only when it reads and is among those offered; otherwise the
// default shows. For command_retries, 7, "7" and 7.0 all give 7, while 2, 11 and "many" give the
// default 3. For include_headers, 0 and "False" read as false, but "yes" gives the default true.
TEST(UtilityPrefs, ValueInForceIsTheStoredOneOnlyWhenItReadsAndIsOffered) {
    struct Case {
        const char* section;
        const char* key;
        PrefValue stored;
        PrefValue inForce;
    };
    const std::string regional = tq60::kTimeFormatRegional;
    const Case cases[] = {
        {"Communications", "command_retries", 7LL, 7LL},
        {"Communications", "command_retries", 10LL, 10LL},
        {"Communications", "command_retries", std::string("7"), 7LL},
        {"Communications", "command_retries", 7.0, 7LL},
        {"Communications", "command_retries", 2LL, 3LL},  // below what the dialog offers
        {"Communications", "command_retries", 11LL, 3LL},
        {"Communications", "command_retries", 1000000LL, 3LL},
        {"Communications", "command_retries", -1LL, 3LL},
        {"Communications", "command_retries", std::string("many"), 3LL},
        {"Communications", "max_baud", 38400LL, 38400LL},
        {"Communications", "max_baud", 4800LL, 115200LL},
        {"Communications", "max_baud", 115201LL, 115200LL},
        {"Data File", "include_headers", false, false},
        {"Data File", "include_headers", 0LL, false},
        {"Data File", "include_headers", std::string("False"), false},
        {"Data File", "include_headers", std::string("true"), true},
        {"Data File", "include_headers", std::string("yes"), true},  // does not read: the default
        {"Data File", "include_headers", std::string("no"), true},
        {"Data File", "time_format", std::string(tq60::kTimeFormat12h), std::string(tq60::kTimeFormat12h)},
        {"Data File", "time_format", std::string("yyyy-mm-dd"), regional},
        {"Data File", "time_format", 24LL, regional},
        {"Application", "clock_sync", false, false},
        {"Application", "detailed_log", true, true},
        {"Application", "check_updates", std::string("off"), true},
    };
    for (const Case& c : cases) {
        // prefText over a one-entry map, with an empty section and key, renders the stored value
        // as the codec would write it, so a failure names both the key and the value.
        SCOPED_TRACE(std::string(c.key) + " " + orva::prefText(PrefsMap{{"", {{"", c.stored}}}}, "", ""));
        const PrefsMap stored{{c.section, PrefsSection{{c.key, c.stored}}}};
        const PrefsMap inForce = tq60::prefs::schema().inForce(stored);
        // at() throws if inForce dropped the section or the key, which ends the test with an
        // exception rather than a mismatch.
        EXPECT_EQ(inForce.at(c.section).at(c.key), c.inForce);
    }
    // The typed handles read the same.
    const PrefsMap odd{{"Communications", PrefsSection{{"command_retries", 1000000LL}, {"max_baud", 4800LL}}},
                       {"Data File", PrefsSection{{"include_headers", std::string("yes")}}}};
    // The handles fall back in the same way. 1000000 and 4800 are not offered, so the defaults 3
    // and 115200 come back, and "yes" does not read, so includeHeaders is true.
    EXPECT_EQ(tq60::prefs::commandRetries.of(odd), 3);
    EXPECT_EQ(tq60::prefs::maxBaud.of(odd), 115200);
    EXPECT_TRUE(tq60::prefs::includeHeaders.of(odd));
    // "Data File" is present but lacks time_format, and the default still fills that single key.
    EXPECT_EQ(tq60::prefs::timeFormat.of(odd), regional);  // missing from its section
}

// Stored keys the schema does not know survive, and sections never stored come back whole from the
// defaults.
TEST(UtilityPrefs, InForceFillsEverySectionAndKeepsWhatTheSchemaDoesNotKnow) {
    const PrefsMap stored{{"Application", PrefsSection{{"check_updates", false}, {"later_key", 5LL}}},
                          {"Later Section", PrefsSection{{"x", std::string("y")}}}};
    // The expected map is the defaults overlaid with every stored value. check_updates false is a
    // valid value, so it replaces the default, while later_key and the unknown section pass
    // through untouched.
    PrefsMap expected = tq60::defaultPreferences();
    expected["Application"]["check_updates"] = false;
    expected["Application"]["later_key"] = 5LL;
    expected["Later Section"]["x"] = std::string("y");
    EXPECT_EQ(tq60::prefs::schema().inForce(stored), expected);
}

}  // namespace
