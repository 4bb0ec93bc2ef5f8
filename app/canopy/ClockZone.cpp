#include "ClockZone.h"

#include "orvasecond.h"

#include <cstdio>
#include <ctime>

namespace canopy {

std::optional<int> parseUtcOffset(std::string_view s) {
    if (s.size() >= 3 && (s.substr(0, 3) == "UTC" || s.substr(0, 3) == "GMT")) s.remove_prefix(3);
    if (s.empty() || (s[0] != '+' && s[0] != '-')) return std::nullopt;
    const int sign = s[0] == '-' ? -1 : 1;
    s.remove_prefix(1);
    auto digits = [&](std::size_t most, int& value) {
        std::size_t n = 0;
        value = 0;
        while (n < most && n < s.size() && s[n] >= '0' && s[n] <= '9') value = value * 10 + (s[n++] - '0');
        s.remove_prefix(n);
        return n;
    };
    int hours = 0, minutes = 0;
    const std::size_t n = digits(4, hours);
    if (n == 0) return std::nullopt;
    if (n > 2) {  // +0530
        if (n != 4) return std::nullopt;
        minutes = hours % 100;
        hours /= 100;
    } else if (!s.empty() && s[0] == ':') {
        s.remove_prefix(1);
        if (digits(2, minutes) != 2) return std::nullopt;
    }
    if (!s.empty() || minutes > 59 || hours * 60 + minutes > 14 * 60) return std::nullopt;
    return sign * (hours * 60 + minutes);
}

std::string utcOffsetText(int minutes) {
    if (minutes == 0) return "UTC";
    char text[16];
    const int m = minutes < 0 ? -minutes : minutes;
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", minutes < 0 ? '-' : '+', m / 60, m % 60);
    return text;
}

namespace {

// Seconds since 1970 UTC of a wall-clock time of the computer's zone, with
// daylight saving time left for mktime to find.
std::int64_t computerZoneToUtc(std::int64_t wall) {
    const orva::OrvaDateTime dt = orva::unixToFields(wall);
    std::tm fields{};
    fields.tm_year = dt.year - 1900;
    fields.tm_mon = dt.month - 1;
    fields.tm_mday = dt.day;
    fields.tm_hour = dt.hour;
    fields.tm_min = dt.minute;
    fields.tm_sec = dt.second;
    fields.tm_isdst = -1;
    const std::time_t utc = std::mktime(&fields);
    return utc == std::time_t(-1) ? wall : std::int64_t(utc);
}

}  // namespace

ClockConverter::ClockConverter(const ClockZone& zone) : zone_(zone) {
    if (zone.kind == ClockZone::Kind::Named) named_ = findNamedZone(zone.name);
}

std::int64_t ClockConverter::toUtc(std::int64_t wall) const {
    switch (zone_.kind) {
    case ClockZone::Kind::UtcOffset: return wall - std::int64_t(zone_.offsetMinutes) * 60;
    case ClockZone::Kind::Named: return namedZoneToUtc(*named_, wall);
    case ClockZone::Kind::Computer: break;
    }
    // The computer's zone through the C library (both platforms), which looks
    // at the system's zone on every call: the offset is found once per
    // quarter of an hour of wall-clock time (zones change their offsets only
    // at such times) and kept while records follow in the same quarter.
    const std::int64_t quarter = wall - ((wall % 900) + 900) % 900;
    if (!cachedQuarter_ || *cachedQuarter_ != quarter) {
        cachedQuarter_ = quarter;
        cachedOffset_ = quarter - computerZoneToUtc(quarter);
    }
    return wall - cachedOffset_;
}

std::string ClockConverter::description() const {
    switch (zone_.kind) {
    case ClockZone::Kind::UtcOffset: return utcOffsetText(zone_.offsetMinutes);
    case ClockZone::Kind::Named: return zone_.name;
    case ClockZone::Kind::Computer: break;
    }
    const std::string name = computerZoneName();
    return name.empty() ? "this computer's time zone" : "this computer's time zone (" + name + ")";
}

}  // namespace canopy
