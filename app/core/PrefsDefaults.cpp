/*
 * Supplies the default preference map, the platform-dependent wording of the time format setting,
 * and the check that turns a stored max_baud into a rate the serial link knows.
 */
#include "PrefsDefaults.h"

#include "GenOutputTable.h"
#include "SerialComm.h"
#include "orvaLogging.h"

namespace tq60 {

const char kAppTitle[] = "TQ-60 Utility";

orva::PrefsMap defaultPreferences() {
    using orva::PrefsSection;
    // Numbers are long long and time_format a std::string, the text type that readers such as
    // textSetting take from a section.
    return orva::PrefsMap{
        {"Communications", PrefsSection{{"command_retries", 3LL}, {"max_baud", 115200LL}}},
        {"Data File", PrefsSection{{"include_headers", true}, {"time_format", std::string(kTimeFormatRegional)}}},
        {"Application", PrefsSection{{"check_updates", true}, {"clock_sync", true}, {"detailed_log", false}}},
    };
}

std::string timeFormatLabel(const std::string& stored) {
#ifndef _WIN32
    if (stored == kTimeFormatRegional) return "Use this computer's regional format";
#endif
    return stored;
}

const char* timeFormatNote() {
#ifdef _WIN32
    return "Note: Windows Regional and Language Options are only supported\n"
           "    when saving files as MS Excel Workbook Files.";
#else
    return "Note: the regional format is the date format of this computer's\n"
           "    locale (LC_TIME); workbooks, text and CSV files all use it.";
#endif
}

int maxBaudFromPrefs(long long stored) {
    constexpr int kDefault = 115200;
    const auto known = orva::SerialComm::baudmap.find(static_cast<int>(stored));
    // The round-trip test rejects a stored value outside int range, whose cast would differ from
    // it, even if the cast value is a baudmap key.
    if (stored == static_cast<int>(stored) && known != orva::SerialComm::baudmap.end()) return known->first;
    orva::logLine("max_baud " + std::to_string(stored) + " is not a rate of the TQ-60; using " +
                  std::to_string(kDefault));
    return kDefault;
}

}  // namespace tq60
