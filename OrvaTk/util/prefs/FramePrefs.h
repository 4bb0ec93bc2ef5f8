// The preferences the toolkit reads itself, with the toolkit's defaults: the
// frame base's update check at start, the detail of the error file and the
// contact details the feedback form starts with. An
// application's schema takes them over with its own defaults
// (Pref::withDefault).
#pragma once

#include "PrefsSchema.h"

namespace orva::framePrefs {

inline const Pref<bool> checkUpdates{PrefRow{"Application", "check_updates", false, {}}};
inline const Pref<bool> detailedLog{PrefRow{"Application", "detailed_log", true, {}}};
// The contact details of the last feedback sent, which the next form starts with.
inline const Pref<std::string> feedbackName{PrefRow{"Feedback", "name", std::string(), {}}};
inline const Pref<std::string> feedbackEmail{PrefRow{"Feedback", "email", std::string(), {}}};
inline const Pref<std::string> feedbackTelephone{PrefRow{"Feedback", "telephone", std::string(), {}}};

}  // namespace orva::framePrefs
