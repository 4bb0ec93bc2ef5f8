// The utility's preferences: the default map that the main window, the
// preferences dialog and tq60-cli start from.
#pragma once

#include "PrefsMap.h"

#include <string>

namespace tq60 {

// The application's title, which also names its preferences and data folder:
// "TQ-60 Utility". The window and tq60-cli share them.
extern const char kAppTitle[];

// "Communications": command_retries 3, max_baud 115200; "Data File":
// include_headers true, time_format "Use Windows Regional and Language
// Options"; "Application": check_updates true, clock_sync true,
// detailed_log false.
orva::PrefsMap defaultPreferences();

// How the preferences dialog shows a stored time_format. On Windows each is
// shown as stored; elsewhere the regional one reads "Use this computer's
// regional format" (stored all the same as "Use Windows Regional and Language
// Options").
std::string timeFormatLabel(const std::string& stored);
// The note under the time format: what the regional format does.
const char* timeFormatNote();

// The download rate a stored max_baud gives the link: the stored rate when the
// instrument knows it, else the default 115200, which the preferences dialog
// also shows for it. (A rate the instrument does not know, from a file edited
// by hand say, would end every download in a failure.)
int maxBaudFromPrefs(long long stored);

}  // namespace tq60
