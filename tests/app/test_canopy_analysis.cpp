// The canopy analysis of a record file: sets, recomputed figures, flags,
// clumping, plot statistics and the written tables.
#include "CanopyAnalysis.h"
#include "CanopyTables.h"
#include "RecordFile.h"
#include "orvaLogging.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace tq60;

namespace {

// Device seconds of a wall-clock time.
long long device(int y, int mo, int d, int h, int mi, int s) {
    // Counts seconds from the instrument's epoch: the Unix time of the fields minus
    // kOrvaEpochUnix. This is the form of the time column that reading and summary write.
    return orva::fieldsToUnix(orva::OrvaDateTime{y, mo, d, h, mi, s}) - orva::kOrvaEpochUnix;
}

// Builds a reading line as "id,type,time", then each segment value with two decimals, then a
// closing ",0.00". With kEven this gives eight fields of 1000.00 and then 0.00.
std::string reading(int id, const char* type, long long t, const std::vector<double>& seg) {
    std::string line = std::to_string(id) + "," + type + "," + std::to_string(t);
    for (double v : seg) line += "," + orva::strprintf("%.2f", v);
    return line + ",0.00";
}

std::string summary(int id, long long t, double above, double below, int raw, int lat, int lon,
                    const std::string& annotation, double fb = 0.5) {
    return orva::strprintf("%d,SUM,%lld,%.2f,%.2f,%.3f,1.00,1.00,%.2f,40,%d,%d,%d,", id, t, above, below, below / above,
                           fb, raw, lat, lon) +
           annotation;
}

// Joins the lines with line feeds, parses them as a record file named records.raw in the 24-hour
// format, and groups the parsed tables into canopy sets.
std::vector<CanopySet> setsOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return canopySets(parseRecordFile(text, "records.raw", kTimeFormat24h).tables);
}

// Eight segments of 1000, used as the above reading. Against a below segment of 300 it gives τ
// 0.3.
const std::vector<double> kEven(8, 1000);

}  // namespace

TEST(CanopyAnalysis, RecomputesFromTheSetsAtTheirTimeAndPlace) {
    // The NREL SPA case: 12:30:30 on the instrument's clock at UTC-7; the record holds whole degrees.
    const long long t = device(2003, 10, 17, 12, 30, 30);
    const std::vector<CanopySet> sets = setsOf({
        reading(10, "ABV", t - 3, kEven),
        reading(11, "BLW", t - 2, {300, 310, 290, 305, 295, 300, 300, 300}),
        reading(12, "BLW", t - 1, {300, 290, 310, 295, 305, 300, 300, 300}),
        reading(13, "ABV", t - 1, kEven),
        summary(14, t, 1000, 300, 10, 40, -105, "north field"),
    });
    // All four readings come before summary 14, so they form its one set.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].readings.size(), 4u);
    EXPECT_EQ(sets[0].annotation, "north field");
    EXPECT_EQ(sets[0].zenithText, "40");

    CanopyParameters p;
    // The offset is in minutes: -7 × 60 = -420. The given location replaces the whole degrees
    // written in the summary.
    p.clock = {canopy::ClockZone::Kind::UtcOffset, -7 * 60, ""};
    p.location = Location{39.742476, -105.1786};
    const CanopyAnalysis a = analyseCanopy(sets, p);
    ASSERT_EQ(a.rows.size(), 1u);
    const CanopyRow& r = a.rows[0];
    // The zenith is recomputed at the exact place and at 19:30:30 UTC. The instrument's text "40"
    // plays no part in it.
    EXPECT_NEAR(r.zenith, 50.128, 0.01);
    EXPECT_EQ(a.clockZone, "UTC-07:00");
    // Each below reading averages 300 over its segments, so τ = 300 / 1000.
    EXPECT_DOUBLE_EQ(*r.tau, 0.3);
    EXPECT_EQ(r.belowReadings, 2);
    EXPECT_EQ(r.flags, 0u) << canopyFlagsText(r, p);
    // x = 1: 1/(2K) = cos θ.
    const double th = r.zenith * M_PI / 180;
    // The expected value assumes x = 1, absorptivity factor 0.86071 and the beam fraction 0.5
    // taken from the summary.
    EXPECT_NEAR(*r.lai, ((1 - std::cos(th)) * 0.5 - 1) * std::log(0.3) / (0.86071 * (1 - 0.47 * 0.5)), 1e-6);
    // Segment τ = 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3 on average: no clumping.
    EXPECT_NEAR(*r.clumping, 1, 1e-12);
    EXPECT_NEAR(*r.laiClumped, *r.lai, 1e-12);

    // The zone by name (Denver kept summer time on 17 October 2003) and the record's own whole degrees.
    p.clock = {canopy::ClockZone::Kind::Named, 0, "America/Denver"};
    // With no location given, the record's own latitude 40 and longitude -105 are used.
    p.location.reset();
    const CanopyAnalysis denver = analyseCanopy(sets, p);
    // Summer time in Denver is UTC-6, so 12:30:30 local time is 18:30:30 UTC. That is one hour
    // before the fixed UTC-7 result.
    EXPECT_EQ(denver.rows[0].utc, a.rows[0].utc - 3600);
    EXPECT_NEAR(denver.rows[0].location.latitude, 40, 0);
    CanopyParameters nowhere;
    nowhere.clock = {canopy::ClockZone::Kind::Named, 0, "Nowhere/Town"};
    // An unknown zone name stops the whole analysis with ClockZoneError.
    EXPECT_THROW(analyseCanopy(sets, nowhere), canopy::ClockZoneError);
}

TEST(CanopyAnalysis, FlagsExplainDoubtfulSets) {
    const long long noon = device(2024, 6, 20, 12, 0, 0), night = device(2024, 6, 20, 23, 30, 0);
    std::vector<double> shaded = {500, 510, 490, 505, 495, 500, 60, 500};
    // Each summary closes a set. Sets 2 and 4 hold no above reading of their own.
    const std::vector<CanopySet> sets = setsOf({
        // 1: τ above 1.
        reading(1, "ABV", noon, kEven),
        reading(2, "BLW", noon, std::vector<double>(8, 1100)),
        summary(3, noon, 1000, 1100, 1, 0, 0, "a"),
        // 2: at night at longitude 0.
        reading(4, "BLW", night, kEven),
        summary(5, night, 2000, 1000, 4, 45, 0, "a"),
        // 3: clouds: 1000 before, 700 after.
        reading(6, "ABV", noon, kEven),
        reading(7, "BLW", noon, std::vector<double>(8, 400)),
        reading(8, "ABV", noon, std::vector<double>(8, 700)),
        summary(9, noon, 850, 400, 6, 45, 0, "b"),
        // 4: segment 7 shaded; only one below reading.
        reading(10, "BLW", noon, shaded),
        summary(11, noon, 1000, 445, 10, 45, 0, "b"),
    });
    ASSERT_EQ(sets.size(), 4u);
    CanopyParameters p;
    p.clock = {canopy::ClockZone::Kind::UtcOffset, 0, ""};
    p.minBelowReadings = 2;
    const CanopyAnalysis a = analyseCanopy(sets, p);
    // Set 1 has τ 1100 / 1000 = 1.1, and it holds only one below reading against the minimum of 2.
    EXPECT_EQ(a.rows[0].flags, unsigned(kFlagTauOutOfRange | kFlagFewBelow));
    // No LAI is given for a τ outside its range.
    EXPECT_FALSE(a.rows[0].lai);
    EXPECT_EQ(canopyFlagsText(a.rows[0], p), "tau out of range; few below readings (1 of 2)");
    // At 23:30 UTC on longitude 0 the sun is below the horizon.
    EXPECT_EQ(a.rows[1].flags & kFlagSunDown, unsigned(kFlagSunDown));
    EXPECT_FALSE(a.rows[1].lai);  // beam fraction 0.5 at night
    EXPECT_NE(canopyFlagsText(a.rows[1], p).find("sun below the horizon ("), std::string::npos);
    // Set 3 also has a single below reading, so kFlagFewBelow is masked off. The change of the
    // above reading is then the only flag left.
    EXPECT_EQ(a.rows[2].flags & ~kFlagFewBelow, unsigned(kFlagAboveChanged));
    // (1000 - 700) / 1000 = 0.3.
    EXPECT_NEAR(*a.rows[2].aboveChange, 0.3, 1e-12);
    EXPECT_NE(canopyFlagsText(a.rows[2], p).find("above PAR changed by 30 %"), std::string::npos);
    // The seventh segment (60 against about 500) is bit 6. The flag text numbers segments from 1.
    EXPECT_EQ(a.rows[3].offSegments, 1u << 6);
    EXPECT_NE(canopyFlagsText(a.rows[3], p).find("segment off (7)"), std::string::npos);
    // The shaded segment makes the set clumped: LX = ln(mean τ) / mean(ln τ) < 1.
    double sumTau = 0, sumLn = 0;
    // Each segment's τ is its value over 1000, the summary's above figure, since the set holds no
    // above reading.
    for (double v : shaded) sumTau += v / 1000, sumLn += std::log(v / 1000);
    EXPECT_NEAR(*a.rows[3].clumping, std::log(sumTau / 8) / (sumLn / 8), 1e-12);
    EXPECT_LT(*a.rows[3].clumping, 1);
    // A clumping index below 1 gives a clumping-corrected LAI larger than the plain one.
    EXPECT_GT(*a.rows[3].laiClumped, *a.rows[3].lai);

    // With the beam fraction 0 the sun's position plays no part: L = -ln τ / A.
    p.beamFraction = 0;
    // Set 2's summary gives τ = 1000 / 2000 = 0.5. With the beam fraction forced to 0, even the
    // night row gets an LAI.
    EXPECT_NEAR(*analyseCanopy(sets, p).rows[1].lai, -std::log(0.5) / 0.86071, 1e-5);
}

class CanopyFiles : public testsupport::TempDirTest {};

// There are four sets. Their below values of 100, 200, 300 and 250 against 1000 give τ 0.1, 0.2,
// 0.3 and 0.25, in plots P1, P1, P1 and P2. Their summary ids are 2, 12, 22 and 32, and their beam
// fraction is 0.
TEST_F(CanopyFiles, PlotsLeaveExcludedSetsOut) {
    const long long t = device(2024, 6, 20, 12, 0, 0);
    std::vector<std::string> lines;
    const double below[] = {100, 200, 300, 250};
    const char* plot[] = {"P1", "P1", "P1", "P2"};
    for (int i = 0; i < 4; ++i) {
        lines.push_back(reading(10 * i + 1, "BLW", t, std::vector<double>(8, below[i])));
        lines.push_back(summary(10 * i + 2, t, 1000, below[i], 10 * i + 1, 45, 0, plot[i], 0));
    }
    const std::vector<CanopySet> sets = setsOf(lines);
    CanopyParameters p;
    p.clock = {canopy::ClockZone::Kind::UtcOffset, 0, ""};
    // Exclusions name summary record ids as text. Id 22 is the third set, the one with τ 0.3.
    p.excluded = {"22"};
    const CanopyAnalysis a = analyseCanopy(sets, p);
    ASSERT_EQ(a.plots.size(), 2u);
    const PlotRow& p1 = a.plots[0];
    EXPECT_EQ(p1.annotation, "P1");
    EXPECT_EQ(p1.sets, 2);
    // The excluded set keeps its row, carrying only kFlagExcluded. The plot lists it but does not
    // count it.
    EXPECT_EQ(p1.excluded, std::vector<std::string>{"22"});
    EXPECT_EQ(a.rows[2].flags, unsigned(kFlagExcluded));
    const double l1 = -std::log(0.1) / 0.86071, l2 = -std::log(0.2) / 0.86071;
    EXPECT_NEAR(p1.lai.mean, (l1 + l2) / 2, 1e-9);
    EXPECT_NEAR(p1.lai.median, (l1 + l2) / 2, 1e-9);
    // For two values, the sample SD with n - 1 is |l1 - l2| / √2. The SE, SD / √2, is |l1 - l2| /
    // 2.
    EXPECT_NEAR(*p1.lai.sd, std::abs(l1 - l2) / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(*p1.lai.se, std::abs(l1 - l2) / 2, 1e-9);
    // τ 0.3 of the excluded set is missing from the range.
    EXPECT_NEAR(p1.tau.min, 0.1, 1e-12);
    EXPECT_NEAR(p1.tau.max, 0.2, 1e-12);
    EXPECT_EQ(a.plots[1].sets, 1);
    EXPECT_FALSE(a.plots[1].lai.sd);  // one set: no spread

    // The workbook's three sheets and the .csv's Canopy table.
    const CanopyTables tables = canopyTables(sets, a, p, dateNumFormat(kTimeFormat24h));
    // The Canopy table has one row per set, the excluded one included. The plots table has one row
    // per plot.
    EXPECT_EQ(tables.canopy->GetNumberRows(), 4);
    EXPECT_EQ(tables.plots->GetNumberRows(), 2);
    writeCanopyFile(tables, (dir_ / "canopy.csv").string());
    const std::string csv = testsupport::slurp(dir_ / "canopy.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "Record ID,Date and Time,Annotation,Tau,Zenith Angle (instrument),Zenith Angle (recomputed),Leaf Area "
              "Index (instrument),Leaf Area Index (recomputed),Flags,Clumping Index,Leaf Area Index "
              "(clumping-corrected),Average Above PAR,Average Below PAR,Tau (instrument),Beam Fraction (instrument),"
              "Beam Fraction (used),Latitude (used),Longitude (used),Time (UTC),Below Readings");
    // Record 22's row shows the 24-hour date, plot P1, τ with four decimals and the instrument's
    // zenith text 40.
    EXPECT_NE(csv.find("\n22,20 Jun 2024 12:00:00,P1,0.3000,40,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",excluded,"), std::string::npos);
    writeCanopyFile(tables, (dir_ / "canopy.xlsx").string());
    EXPECT_GT(testsupport::slurp(dir_ / "canopy.xlsx").size(), 1000u);
    // The output format follows the extension: .csv and .xlsx are written, and .pdf raises
    // OutputError.
    EXPECT_THROW(writeCanopyFile(tables, (dir_ / "canopy.pdf").string()), OutputError);
}
