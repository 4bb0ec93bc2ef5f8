// What the viewer's plot shows, without a display: the summary points and the
// ticks of its axes.
#include "PlotAxes.h"

#include "GenOutputTable.h"
#include "RecordGenerator.h"
#include "orvasecond.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq60;

namespace {

// Collects each tick's label, in axis order.
std::vector<std::string> labels(const Axis& a) {
    std::vector<std::string> out;
    for (const auto& t : a.ticks) out.push_back(t.label);
    return out;
}

// Collects each tick's context text; in the cases below a tick has one only where the date or year
// shown changes.
std::vector<std::string> contexts(const Axis& a) {
    std::vector<std::string> out;
    for (const auto& t : a.ticks) out.push_back(t.context);
    return out;
}

// A time at whole minutes, as the seconds value that orva::fieldsToUnix gives for these fields.
double at(int year, int month, int day, int hour = 0, int minute = 0) {
    return static_cast<double>(orva::fieldsToUnix({year, month, day, hour, minute, 0}));
}

}  // namespace

// Ticks fall at round steps and the axis spans the data. For example, 0 to 7.3 with at most 6
// ticks uses a step of 2 (0 to 8, five ticks); a step of 1 would need nine.
TEST(PlotAxes, ValueTicksAtRoundSteps) {
    struct Case {
        double lo, hi;
        int maxTicks;
        std::vector<std::string> labels;
    };
    // The last case has no range at all: 5 to 5 still gets an axis around the value, with ticks 2
    // to 8.
    const std::vector<Case> cases{
        {0, 7.3, 6, {"0", "2", "4", "6", "8"}},
        {0, 0.974, 6, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {0, 2150, 6, {"0", "500", "1000", "1500", "2000", "2500"}},
        {0, 2150, 4, {"0", "1000", "2000", "3000"}},
        {-0.3, 0.25, 8, {"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3"}},
        {5, 5, 5, {"2", "4", "6", "8"}},
    };
    for (const Case& c : cases) {
        const Axis a = valueAxis(c.lo, c.hi, c.maxTicks);
        EXPECT_EQ(labels(a), c.labels) << c.lo << " to " << c.hi;
        EXPECT_LE(static_cast<int>(a.ticks.size()), c.maxTicks);
        // The axis may reach past the data but must hold all of it.
        EXPECT_LE(a.lo, std::min(c.lo, c.hi));
        EXPECT_GE(a.hi, std::max(c.lo, c.hi));
    }
}

// The first tick carries the full date, or the year for day and month ticks; later ticks carry a
// context only where the day or year changes, as at 00:00 after midnight and at Jan in the new
// year.
TEST(PlotAxes, TimeTicksAtRoundTimesWithTheDateWhereItChanges) {
    struct Case {
        const char* what;
        double lo, hi;
        int maxTicks;
        std::vector<std::string> labels, contexts;
    };
    const std::vector<Case> cases{
        {"an afternoon",
         at(2010, 4, 7, 10, 49),
         at(2010, 4, 7, 14, 55),
         5,
         {"11:00", "12:00", "13:00", "14:00"},
         {"07 Apr 2010", "", "", ""}},
        {"across midnight",
         at(2010, 4, 7, 20, 10),
         at(2010, 4, 8, 3, 0),
         4,
         {"22:00", "00:00", "02:00"},
         {"07 Apr 2010", "08 Apr 2010", ""}},
        {"seven weeks",
         at(2010, 4, 7),
         at(2010, 5, 27),
         8,
         {"12 Apr", "19 Apr", "26 Apr", "03 May", "10 May", "17 May", "24 May"},
         {"2010", "", "", "", "", "", ""}},
        {"over new year",
         at(2010, 10, 20),
         at(2011, 3, 10),
         6,
         {"Nov", "Dec", "Jan", "Feb", "Mar"},
         {"2010", "", "2011", "", ""}},
        {"years", at(2003, 6, 1), at(2011, 2, 1), 5, {"2004", "2006", "2008", "2010"}, {"", "", "", ""}},
        {"seconds",
         at(2010, 4, 7, 10, 49) + 3,
         at(2010, 4, 7, 10, 49) + 40,
         5,
         {"10:49:10", "10:49:20", "10:49:30", "10:49:40"},
         {"07 Apr 2010", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Axis a = timeAxis(c.lo, c.hi, c.maxTicks);
        EXPECT_EQ(labels(a), c.labels);
        EXPECT_EQ(contexts(a), c.contexts);
        EXPECT_LE(static_cast<int>(a.ticks.size()), c.maxTicks);
        // Unlike value ticks, time ticks stay inside the data range.
        for (const auto& t : a.ticks) {
            EXPECT_GE(t.value, c.lo);
            EXPECT_LE(t.value, c.hi);
        }
    }
}

// One point per summary row, in rising time order.
TEST(PlotAxes, SummaryPointsOfTheSummaryTable) {
    const auto lines = tq60sim::generateSets(6);
    const OutputTables tables = buildOutputTables(lines, kTimeFormat12h, true);
    const auto points = summaryPoints(*tables.summary);
    ASSERT_EQ(points.size(), 6u);
    for (size_t i = 1; i < points.size(); ++i) EXPECT_LT(points[i - 1].time, points[i].time);
    // The last line is the last set's summary: time, above, below, tau, LAI.
    std::vector<std::string> f;
    // Splits the last line on commas; the field after the final comma is left out, which is fine
    // because only fields 2 to 6 are used.
    for (size_t pos = 0, c; (c = lines.back().find(',', pos)) != std::string::npos; pos = c + 1)
        f.push_back(lines.back().substr(pos, c - pos));
    // A point's time is the instrument's epoch in Unix seconds plus field 2 of the SUM line.
    EXPECT_EQ(points.back().time, static_cast<double>(orva::kOrvaEpochUnix + std::stoll(f[2])));
    EXPECT_DOUBLE_EQ(points.back().above, std::stod(f[3]));
    EXPECT_DOUBLE_EQ(points.back().below, std::stod(f[4]));
    EXPECT_DOUBLE_EQ(points.back().tau, std::stod(f[5]));
    EXPECT_DOUBLE_EQ(points.back().lai, std::stod(f[6]));

    // A summary without a number keeps its place with the value missing.
    tables.summary->data->set(0, kColLai, orva::Cell(""));
    EXPECT_TRUE(std::isnan(summaryPoints(*tables.summary)[0].lai));
}
