/*
 * Defines the application title, the store behind the preference rows declared in the header, and
 * two platform-dependent texts for the time format.
 */
#include "UtilityPrefs.h"

namespace tq60 {

const char kAppTitle[] = "TQ-60 Utility";

namespace prefs {

// A function-local static is built on first use, so the inline rows in the header can add to it
// during static initialisation in any translation unit.
orva::PrefsSchema& detail::rows() {
    static orva::PrefsSchema rows;
    return rows;
}

const orva::PrefsSchema& schema() { return detail::rows(); }

}  // namespace prefs

orva::PrefsMap defaultPreferences() { return prefs::schema().defaults(); }

std::string timeFormatLabel(const std::string& stored) {
#ifndef _WIN32
    // Only the regional value gets a new label, and only off Windows; every other value is shown
    // as stored.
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

}  // namespace tq60
