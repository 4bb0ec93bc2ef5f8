// The canopy model against its published identities and values, the solar
// zenith angle against the NREL SPA case, and the clock's time zones.
#include "ClockZone.h"
#include "LeafModel.h"
#include "SolarPosition.h"

#include "orvasecond.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace canopy;

namespace {

std::int64_t utc(int y, int mo, int d, int h, int mi, int s) {
    return orva::fieldsToUnix(orva::OrvaDateTime{y, mo, d, h, mi, s});
}

}  // namespace

TEST(LeafModel, ExtinctionCoefficientIdentities) {
    for (double deg : {0.0, 15.0, 30.0, 45.0, 60.0, 75.0, 85.0}) {
        const double th = radians(deg);
        SCOPED_TRACE(deg);
        // Spherical leaves: K = 1/(2 cos θ).
        EXPECT_NEAR(extinctionCoefficient(1, th), 1 / (2 * std::cos(th)), 1e-12);
        // Vertical leaves: K = 2 tan θ / π.
        EXPECT_NEAR(extinctionCoefficient(0, th), 2 * std::tan(th) / kPi, 1e-12);
        // Horizontal leaves: K → 1.
        EXPECT_NEAR(extinctionCoefficient(1e6, th), 1, 1e-5);
    }
}

TEST(LeafModel, LambdaIsContinuousAndNearItsApproximation) {
    // Both branches meet at x = 1, also within the series' reach.
    for (double d : {1e-3, 1e-6, 1e-9, 1e-12}) {
        EXPECT_NEAR(leafLambda(1 - d), 2, 2 * d);
        EXPECT_NEAR(leafLambda(1 + d), 2, 2 * d);
    }
    EXPECT_DOUBLE_EQ(leafLambda(0), kPi / 2);
    for (double x : {0.0, 0.3, 0.5, 0.9, 1.0, 1.5, 2.0, 3.0, 5.0, 10.0, 100.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(leafLambdaApprox(x) / leafLambda(x), 1, 0.0016);
    }
}

TEST(LeafModel, LeafAreaIndexPublishedValues) {
    EXPECT_NEAR(absorptivityFactor(0.9), 0.86071, 1e-9);
    // Without beam radiation the zenith angle and x play no part: L = -ln τ / A.
    EXPECT_NEAR(laiFromTau(0.2, extinctionCoefficient(1, radians(50)), 0, 0.9), 1.8699, 5e-5);
    EXPECT_NEAR(laiFromTau(0.2, extinctionCoefficient(0.3, radians(10)), 0, 0.9), -std::log(0.2) / 0.86071, 1e-9);

    // The published values, computed with the approximate Λ (x = 1, a = 0.9, τ = 0.2).
    struct Case {
        double zenith, fb, lai;
    };
    for (const Case& c : {Case{30, 0.5, 2.2813}, Case{45, 0.8, 2.2956}, Case{60, 0.5, 1.8336}}) {
        SCOPED_TRACE(c.zenith);
        const double k = extinctionCoefficient(1, radians(c.zenith), leafLambdaApprox(1));
        EXPECT_NEAR(laiFromTau(0.2, k, c.fb, 0.9), c.lai, 5e-5);
        // With the exact Λ (2 for x = 1), 1/(2K) = cos θ.
        const double exact =
            ((1 - std::cos(radians(c.zenith))) * c.fb - 1) * std::log(0.2) / (0.86071 * (1 - 0.47 * c.fb));
        EXPECT_NEAR(laiFromTau(0.2, extinctionCoefficient(1, radians(c.zenith)), c.fb, 0.9), exact, 1e-9);
        EXPECT_LT(std::abs(exact - c.lai) / c.lai, 0.002);
    }
}

TEST(LeafModel, TauRoundTrip) {
    for (double x : {0.0, 0.5, 1.0, 3.0})
        for (double fb : {0.0, 0.4, 0.9})
            for (double lai : {0.1, 1.0, 3.5, 8.0}) {
                const double k = extinctionCoefficient(x, radians(35));
                const double tau = tauFromLai(lai, k, fb, 0.85);
                EXPECT_GT(tau, 0);
                EXPECT_LT(tau, 1);
                EXPECT_NEAR(laiFromTau(tau, k, fb, 0.85), lai, 1e-10);
            }
}

TEST(LeafModel, MeanLeafAngle) {
    // Spherical leaves: θ̄ ≈ 9.65 × 4^-1.65 rad = 0.980 rad = 56.1° (the exact mean is 57.3°).
    EXPECT_NEAR(meanLeafAngleOfChi(1), 0.980, 0.0005);
    for (double x : {0.0, 0.5, 1.0, 2.0, 5.0}) EXPECT_NEAR(chiOfMeanLeafAngle(meanLeafAngleOfChi(x)), x, 1e-9);
    // Steeper leaves, smaller x; at and past the vertical end, x = 0.
    EXPECT_GT(chiOfMeanLeafAngle(radians(30)), chiOfMeanLeafAngle(radians(60)));
    EXPECT_EQ(chiOfMeanLeafAngle(radians(90.5)), 0);
}

TEST(SolarPosition, NrelSpaCase) {
    // 2003-10-17 12:30:30 at UTC-7, 39.742476° N, 105.1786° W: geometric zenith about 50.128°.
    const std::int64_t when = utc(2003, 10, 17, 12, 30, 30) + 7 * 3600;
    EXPECT_NEAR(solarZenithDegrees(when, 39.742476, -105.1786), 50.128, 0.01);
}

TEST(SolarPosition, NoonAndNight) {
    // Near the equinox at the equator and longitude 0 the sun stands almost overhead at noon UTC
    // (the declination and the equation of time move it by less than 2°) and below the horizon at midnight.
    EXPECT_LT(solarZenithDegrees(utc(2024, 3, 20, 12, 7, 0), 0, 0), 1);
    EXPECT_GT(solarZenithDegrees(utc(2024, 3, 20, 0, 0, 0), 0, 0), 170);
    // At a solstice noon, zenith = |latitude - declination| (declination 23.44°).
    EXPECT_NEAR(solarZenithDegrees(utc(2024, 6, 20, 12, 2, 0), 50, 0), 50 - 23.44, 0.1);
}

TEST(ClockZone, UtcOffsets) {
    struct Case {
        const char* text;
        std::optional<int> minutes;
    };
    for (const Case& c : {Case{"+02:00", 120}, Case{"-07:00", -420}, Case{"+0530", 330}, Case{"-3", -180},
                          Case{"UTC+01:00", 60}, Case{"+14:00", 840}, Case{"+14:01", std::nullopt},
                          Case{"02:00", std::nullopt}, Case{"+2:0", std::nullopt}, Case{"+02:60", std::nullopt},
                          Case{"+", std::nullopt}, Case{"", std::nullopt}, Case{"+02:00x", std::nullopt}}) {
        EXPECT_EQ(parseUtcOffset(c.text), c.minutes) << c.text;
    }
    EXPECT_EQ(utcOffsetText(-450), "UTC-07:30");
    EXPECT_EQ(utcOffsetText(60), "UTC+01:00");
    const ClockConverter fixed(ClockZone{ClockZone::Kind::UtcOffset, -420, ""});
    EXPECT_EQ(fixed.toUtc(utc(2003, 10, 17, 12, 30, 30)), utc(2003, 10, 17, 19, 30, 30));
    EXPECT_EQ(fixed.description(), "UTC-07:00");
}

#ifndef _WIN32
TEST(ClockZone, NamedZonesFollowDaylightSavingTime) {
    const ClockConverter madrid(ClockZone{ClockZone::Kind::Named, 0, "Europe/Madrid"});
    EXPECT_EQ(madrid.description(), "Europe/Madrid");
    EXPECT_EQ(madrid.toUtc(utc(2024, 1, 15, 12, 0, 0)), utc(2024, 1, 15, 11, 0, 0));
    EXPECT_EQ(madrid.toUtc(utc(2024, 7, 1, 12, 0, 0)), utc(2024, 7, 1, 10, 0, 0));
    // 02:30 on 31 March 2024 did not happen (clocks went from 02:00 to 03:00 = 01:00 UTC).
    EXPECT_EQ(madrid.toUtc(utc(2024, 3, 31, 2, 30, 0)), utc(2024, 3, 31, 1, 0, 0));
    // 02:30 on 27 October 2024 happened twice: the first, still in summer time.
    EXPECT_EQ(madrid.toUtc(utc(2024, 10, 27, 2, 30, 0)), utc(2024, 10, 27, 0, 30, 0));
    const ClockConverter denver(ClockZone{ClockZone::Kind::Named, 0, "America/Denver"});
    EXPECT_EQ(denver.toUtc(utc(2003, 10, 17, 12, 30, 30)), utc(2003, 10, 17, 18, 30, 30));  // MDT, UTC-6

    try {
        ClockConverter(ClockZone{ClockZone::Kind::Named, 0, "Europe/Atlantis"});
        FAIL() << "an unknown zone was accepted";
    } catch (const ClockZoneError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Europe/Atlantis\""), std::string::npos) << e.what();
    }
}

TEST(ClockZone, ComputerZone) {
    const char* was = std::getenv("TZ");
    const std::string saved = was ? was : "";
    setenv("TZ", "America/Denver", 1);
    tzset();
    const ClockConverter computer(ClockZone{});
    EXPECT_EQ(computer.toUtc(utc(2024, 1, 15, 12, 0, 0)), utc(2024, 1, 15, 19, 0, 0));
    EXPECT_EQ(computer.toUtc(utc(2024, 7, 1, 12, 0, 0)), utc(2024, 7, 1, 18, 0, 0));
    EXPECT_EQ(computer.description(), "this computer's time zone (America/Denver)");
    if (was) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}
#endif
