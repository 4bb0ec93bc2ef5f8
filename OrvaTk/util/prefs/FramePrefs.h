// The preferences the toolkit reads itself, with the toolkit's defaults: the
// frame base's update check at start and the detail of the error file. An
// application's schema takes them over with its own defaults
// (Pref::withDefault).
#pragma once

#include "PrefsSchema.h"

namespace orva::framePrefs {

inline const Pref<bool> checkUpdates{PrefRow{"Application", "check_updates", false, {}}};
inline const Pref<bool> detailedLog{PrefRow{"Application", "detailed_log", true, {}}};

}  // namespace orva::framePrefs
