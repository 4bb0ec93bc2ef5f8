// The sun's zenith angle at a place and moment: the NOAA solar calculator's
// algorithm (after Meeus, Astronomical Algorithms), without the correction
// for atmospheric refraction.
#pragma once

#include <cstdint>

namespace canopy {

// Degrees from the zenith (above 90 when the sun is below the horizon) at
// `utcSeconds` (seconds since 1970-01-01 00:00:00 UTC), latitude north and
// longitude east in degrees.
double solarZenithDegrees(std::int64_t utcSeconds, double latitude, double longitude);

}  // namespace canopy
