/*
 * Computes the sun's zenith angle from a UTC time. Julian centuries since J2000.0 give the sun's
 * declination and the equation of time. The equation of time, the time of day and the longitude
 * then give the hour angle, and the spherical cosine formula combines it with the declination and
 * latitude.
 */
#include "SolarPosition.h"

#include "LeafModel.h"

#include <cmath>

namespace canopy {

double solarZenithDegrees(std::int64_t utcSeconds, double latitude, double longitude) {
    const double days = double(utcSeconds) / 86400.0;
    // 2440587.5 is the Julian day of the Unix epoch, 1970-01-01 00:00 UTC.
    const double julianDay = days + 2440587.5;
    const double t = (julianDay - 2451545.0) / 36525.0;  // Julian centuries since J2000.0

    const double meanLong = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
    const double meanAnom = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double eccent = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double m = radians(meanAnom);
    const double centre = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                          std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
    const double trueLong = meanLong + centre;
    const double omega = radians(125.04 - 1934.136 * t);
    const double apparentLong = trueLong - 0.00569 - 0.00478 * std::sin(omega);
    const double meanObliq = 23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60;
    const double obliq = radians(meanObliq + 0.00256 * std::cos(omega));
    const double declination = std::asin(std::sin(obliq) * std::sin(radians(apparentLong)));

    const double y = std::tan(obliq / 2) * std::tan(obliq / 2);
    const double l0 = radians(meanLong);
    const double eqTimeMinutes =
        4 * degrees(y * std::sin(2 * l0) - 2 * eccent * std::sin(m) + 4 * eccent * y * std::sin(m) * std::cos(2 * l0) -
                    0.5 * y * y * std::sin(4 * l0) - 1.25 * eccent * eccent * std::sin(2 * m));

    // UTC minutes since midnight; floor keeps the fraction in 0..1 for times before 1970 as well.
    const double minutesOfDay = (days - std::floor(days)) * 1440.0;
    // Each degree of east longitude adds 4 minutes of solar time. At 12:00 UTC, longitude 15 and a
    // zero equation of time, this gives 780 minutes and an hour angle of 780/4 - 180 = 15°.
    double trueSolarMinutes = std::fmod(minutesOfDay + eqTimeMinutes + 4 * longitude, 1440.0);
    // fmod keeps the dividend's sign, so a negative sum is wrapped into 0..1440.
    if (trueSolarMinutes < 0) trueSolarMinutes += 1440.0;
    const double hourAngle = trueSolarMinutes / 4 < 0 ? trueSolarMinutes / 4 + 180 : trueSolarMinutes / 4 - 180;

    const double lat = radians(latitude);
    double cosZenith =
        std::sin(lat) * std::sin(declination) + std::cos(lat) * std::cos(declination) * std::cos(radians(hourAngle));
    // Clamping absorbs rounding just beyond ±1, which would make acos return NaN.
    cosZenith = std::fmax(-1.0, std::fmin(1.0, cosZenith));
    return degrees(std::acos(cosZenith));
}

}  // namespace canopy
