// Zones of the system's zone database (/usr/share/zoneinfo) through the date
// library's tz (built to read the system's database).
#include "ClockZone.h"

#include <date/tz.h>

#include <chrono>
#include <cstdlib>

namespace canopy {

// NamedZone only carries the date library's zone pointer; findNamedZone hands it out through a
// shared_ptr to const, so callers hold the zone by the NamedZone type alone.
struct NamedZone {
    const date::time_zone* zone;
};

std::shared_ptr<const NamedZone> findNamedZone(const std::string& name) {
    try {
        return std::make_shared<NamedZone>(NamedZone{date::locate_zone(name)});
    } catch (const std::exception&) {
        // Any exception from locate_zone, such as an unknown name, becomes a ClockZoneError that
        // suggests a zone name or a UTC offset instead.
        throw ClockZoneError("There is no time zone \"" + name +
                             "\" in this computer's zone database: give a name such as Europe/Madrid or "
                             "America/Denver, or a UTC offset such as -07:00.");
    }
}

// `wall` is a local reading counted in seconds as if it were UTC, and subtracting the zone's
// offset gives UTC: 12:00 at +02:00 (7200 s) becomes 10:00 UTC.
std::int64_t namedZoneToUtc(const NamedZone& zone, std::int64_t wall) {
    const date::local_seconds local{std::chrono::seconds(wall)};
    const date::local_info info = zone.zone->get_info(local);
    switch (info.result) {
    case date::local_info::unique:
    // In a repeated hour, info.first holds the earlier offset, so the earlier of the two instants
    // is returned.
    case date::local_info::ambiguous:  // the first occurrence
        return wall - info.first.offset.count();
    case date::local_info::nonexistent:  // the moment of the change
        // A reading inside a skipped hour maps to the UTC instant where the earlier period ends.
        return std::chrono::duration_cast<std::chrono::seconds>(info.first.end.time_since_epoch()).count();
    }
    return wall - info.first.offset.count();
}

std::string computerZoneName() {
    // A non-empty TZ variable takes precedence, and a leading ':' is dropped from it; if
    // current_zone throws, the result is an empty name.
    if (const char* tz = std::getenv("TZ"); tz && *tz) return tz[0] == ':' ? tz + 1 : tz;
    try {
        return date::current_zone()->name();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace canopy
