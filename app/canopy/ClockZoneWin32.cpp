// Windows: zones by name are not looked up yet; fixed offsets and the
// computer's own zone (ClockZone.cpp) serve.
#include "ClockZone.h"

namespace canopy {

struct NamedZone {};

std::shared_ptr<const NamedZone> findNamedZone(const std::string& name) {
    throw ClockZoneError("Time zones by name (\"" + name +
                         "\") are not available in this version for Windows: give the instrument clock's UTC "
                         "offset instead, such as +01:00, or use this computer's time zone.");
}

std::int64_t namedZoneToUtc(const NamedZone&, std::int64_t wall) { return wall; }

std::string computerZoneName() { return {}; }

}  // namespace canopy
