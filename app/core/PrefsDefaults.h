// The utility's preferences: the default map that the main window, the
// preferences dialog and tq60-cli start from.
#pragma once

#include "PrefsMap.h"

namespace tq60 {

// "Communications": command_retries 3, max_baud 115200; "Data File":
// include_headers true, time_format "Use Windows Regional and Language
// Options"; "Application": check_updates true, clock_sync true,
// detailed_log false.
orva::PrefsMap defaultPreferences();

}  // namespace tq60
