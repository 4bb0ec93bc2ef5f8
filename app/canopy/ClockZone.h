// The time zone of the instrument's clock, which keeps local wall-clock time
// without a zone: the computer's own zone, a fixed offset from UTC or a zone
// of the system's zone database by its name ("Europe/Madrid"), daylight
// saving time included.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace canopy {

struct ClockZone {
    enum class Kind { Computer, UtcOffset, Named };
    Kind kind = Kind::Computer;
    int offsetMinutes = 0;  // UtcOffset: wall clock = UTC + offset
    std::string name;       // Named: the zone's name
};

// "+02:00", "-07:00", "+0530", "-3" (hours) -> minutes east of UTC; nothing
// for any other text or an offset beyond ±14:00.
std::optional<int> parseUtcOffset(std::string_view text);
// "UTC+02:00", "UTC-07:30", "UTC".
std::string utcOffsetText(int minutes);

// A zone that cannot be used; what() is meant for the user.
class ClockZoneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct NamedZone;  // the platform's zone (ClockZonePosix.cpp, ClockZoneWin32.cpp)

// Wall-clock times of a zone to UTC; the zone is looked up once.
class ClockConverter {
public:
    // Throws ClockZoneError for a name the zone database does not know.
    explicit ClockConverter(const ClockZone& zone);
    // Seconds since 1970 UTC of the wall-clock time `wallSeconds` (its fields
    // counted as if they were UTC). A time that the change to summer time
    // skips counts as the moment of the change; one that the change back
    // repeats as its first occurrence.
    std::int64_t toUtc(std::int64_t wallSeconds) const;
    // The zone as the parameters show it: "Europe/Madrid", "UTC-07:00",
    // "this computer's time zone (Europe/Madrid)".
    std::string description() const;

private:
    ClockZone zone_;
    std::shared_ptr<const NamedZone> named_;
    // The computer zone's offset in the last quarter of an hour asked for
    // (so a converter serves one thread at a time).
    mutable std::optional<std::int64_t> cachedQuarter_;
    mutable std::int64_t cachedOffset_ = 0;
};

// The platform's side.
// The zone called `name`; throws ClockZoneError when there is none.
std::shared_ptr<const NamedZone> findNamedZone(const std::string& name);
std::int64_t namedZoneToUtc(const NamedZone& zone, std::int64_t wallSeconds);
// The name of the computer's own zone, or empty when the system does not say.
std::string computerZoneName();

}  // namespace canopy
