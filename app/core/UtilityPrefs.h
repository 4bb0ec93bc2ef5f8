// The utility's preferences: the one table of what is stored (section, key,
// type, default, the values the preferences dialog offers), read through its
// typed handles by the main window, the preferences dialog, the start of the
// program and tq60-cli.
//
// A stored value that the dialog does not offer, or that does not read as its
// type, is taken as the default everywhere (PrefsSchema.h): a hand-edited
// command_retries of 1,000,000 gives 3, an include_headers of "yes" gives
// true, in the window and in tq60-cli alike.
//
// A new preference is one row below (and its widget on a page of the dialog).
#pragma once

#include "FramePrefs.h"
#include "GenOutputTable.h"
#include "PrefsSchema.h"

#include <string>

namespace tq60 {

// The application's title, which also names its preferences and data folder:
// "TQ-60 Utility". The window and tq60-cli share them.
extern const char kAppTitle[];

namespace prefs {
namespace detail {
orva::PrefsSchema& rows();  // filled by the rows below, in their order
}  // namespace detail

// clang-format off
//                                             section            key                default                           values the dialog offers
inline const auto includeHeaders = detail::rows().add("Data File",      "include_headers", true);
inline const auto timeFormat     = detail::rows().add("Data File",      "time_format",     std::string(kTimeFormatRegional), {std::string(kTimeFormatRegional), std::string(kTimeFormat24h), std::string(kTimeFormat12h)});
inline const auto commandRetries = detail::rows().add("Communications", "command_retries", 3LL,                              {3LL, 4LL, 5LL, 6LL, 7LL, 8LL, 9LL, 10LL});
inline const auto maxBaud        = detail::rows().add("Communications", "max_baud",        115200LL,                         {9600LL, 19200LL, 38400LL, 57600LL, 115200LL});
inline const auto checkUpdates   = detail::rows().add(orva::framePrefs::checkUpdates.withDefault(true));
inline const auto clockSync      = detail::rows().add("Application",    "clock_sync",      true);
inline const auto detailedLog    = detail::rows().add(orva::framePrefs::detailedLog.withDefault(false));
// clang-format on

// Every row above.
const orva::PrefsSchema& schema();

}  // namespace prefs

// The default map: every row's default.
orva::PrefsMap defaultPreferences();

// How the preferences dialog shows a stored time_format. On Windows each is
// shown as stored; elsewhere the regional one reads "Use this computer's
// regional format" (stored all the same as "Use Windows Regional and Language
// Options").
std::string timeFormatLabel(const std::string& stored);
// The note under the time format: what the regional format does.
const char* timeFormatNote();

}  // namespace tq60
