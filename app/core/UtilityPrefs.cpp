#include "UtilityPrefs.h"

namespace tq60 {

const char kAppTitle[] = "TQ-60 Utility";

namespace prefs {

orva::PrefsSchema& detail::rows() {
    static orva::PrefsSchema rows;
    return rows;
}

const orva::PrefsSchema& schema() { return detail::rows(); }

}  // namespace prefs

orva::PrefsMap defaultPreferences() { return prefs::schema().defaults(); }

}  // namespace tq60
