#include "PrefsDefaults.h"

#include "GenOutputTable.h"

namespace tq60 {

orva::PrefsMap defaultPreferences() {
    using orva::PrefsSection;
    return orva::PrefsMap{
        {"Communications", PrefsSection{{"command_retries", 3LL}, {"max_baud", 115200LL}}},
        {"Data File", PrefsSection{{"include_headers", true}, {"time_format", std::string(kTimeFormatRegional)}}},
        {"Application", PrefsSection{{"check_updates", true}, {"clock_sync", true}, {"detailed_log", false}}},
    };
}

}  // namespace tq60
