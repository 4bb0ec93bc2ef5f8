/*
 * Turns the summary table into time-sorted points and picks the ticks and labels of the plot's
 * value and time axes. Value axes search steps of 1, 2 and 5 times a power of ten. Time axes try
 * kTimeSteps shortest first: tickTimes places the ticks of a step and timeTicks labels them.
 */
#include "PlotAxes.h"

#include "GenOutputTable.h"
#include "TextUtil.h"
#include "orvaLogging.h"
#include "orvasecond.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tq60 {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMinute = 60, kHour = 3600, kDay = 86400;

// A column past the row's end, a non-number non-text cell, or text that does not parse as a
// decimal after trimming gives NaN, the missing value of SummaryPoint.
double numberIn(const orva::RowRef& row, int col) {
    if (col >= static_cast<int>(row.size())) return kNaN;
    const orva::Cell cell = row[col];
    if (cell.isNumber()) return cell.number();
    double v = 0;
    return cell.isText() && orva::parseDecimal(orva::trimView(cell.text()), v) ? v : kNaN;
}

// Fractional seconds are floored first, so 59.9 s and 59.0 s label as the same second.
std::string format(double t, const char* pattern) {
    return orva::formatPosix(orva::unixToFields(static_cast<std::int64_t>(std::floor(t))), pattern);
}

// Months since year 0 of a time, and the time at the start of such a month.
long monthIndex(double t) {
    // Example: year 10, month 3 gives 10*12 + 2 = 122; monthStart(122) splits it back into year
    // 122/12 = 10 and month 122%12 + 1 = 3.
    const orva::OrvaDateTime f = orva::unixToFields(static_cast<std::int64_t>(std::floor(t)));
    return f.year * 12L + (f.month - 1);
}
double monthStart(long index) {
    orva::OrvaDateTime f;
    f.year = static_cast<int>(index / 12);
    f.month = static_cast<int>(index % 12) + 1;
    return static_cast<double>(orva::fieldsToUnix(f));
}

// The steps of a time axis, shortest first.
struct TimeStep {
    double seconds;  // fixed steps
    int months;      // calendar steps (0: fixed)
};
// Twenty-one fixed steps up to 14 days, then eleven calendar steps up to 1200 months; timeAxis
// relies on this order and falls back to the last entry.
const TimeStep kTimeSteps[] = {{1, 0},
                               {2, 0},
                               {5, 0},
                               {10, 0},
                               {15, 0},
                               {30, 0},
                               {kMinute, 0},
                               {2 * kMinute, 0},
                               {5 * kMinute, 0},
                               {10 * kMinute, 0},
                               {15 * kMinute, 0},
                               {30 * kMinute, 0},
                               {kHour, 0},
                               {2 * kHour, 0},
                               {3 * kHour, 0},
                               {6 * kHour, 0},
                               {12 * kHour, 0},
                               {kDay, 0},
                               {2 * kDay, 0},
                               {7 * kDay, 0},
                               {14 * kDay, 0},
                               {0, 1},
                               {0, 2},
                               {0, 3},
                               {0, 6},
                               {0, 12},
                               {0, 24},
                               {0, 60},
                               {0, 120},
                               {0, 240},
                               {0, 600},
                               {0, 1200}};

// The times of a step from `lo` to `hi`, or nothing when they are more than maxTicks.
std::vector<double> tickTimes(const TimeStep& s, double lo, double hi, int maxTicks) {
    std::vector<double> times;
    // Month indices count from year 0, so 3-month ticks fall on January, April, July and October,
    // and 24-month ticks on even years.
    if (s.months) {
        for (long m = monthIndex(lo); m <= monthIndex(hi); ++m) {
            const double t = monthStart(m);
            if (m % s.months != 0 || t < lo || t > hi) continue;
            // One tick too many makes the whole step unusable, reported as an empty vector.
            if (static_cast<int>(times.size()) == maxTicks) return std::vector<double>{};
            times.push_back(t);
        }
        return times;
    }
    // Weeks start on Mondays (1970-01-05 was one); other steps at multiples from midnight.
    const double origin = s.seconds >= 7 * kDay ? 4 * kDay : 0;
    // Rejects a step far too short before looping, so one-second steps over years cost no loop.
    if ((hi - lo) / s.seconds > maxTicks + 1) return times;
    // First tick is the first multiple of the step from origin at or after lo: lo = 100 with a 30
    // s step gives ceil(3.33)*30 = 120, then 150, 180.
    for (double t = std::ceil((lo - origin) / s.seconds) * s.seconds + origin; t <= hi; t += s.seconds) {
        if (static_cast<int>(times.size()) == maxTicks) return std::vector<double>{};
        times.push_back(t);
    }
    return times;
}

// The ticks at `times` labelled for `step`: the date or year as context
// where it changes.
std::vector<AxisTick> timeTicks(const std::vector<double>& times, const TimeStep& step) {
    // Steps under a day label the time with the date as context; whole days the day and month with
    // the year; months the month with the year; 12 months or more only the year, without context.
    const bool timeOfDay = !step.months && step.seconds < kDay;
    const bool withSeconds = timeOfDay && step.seconds < kMinute;
    const bool days = !step.months && !timeOfDay;
    const bool years = step.months >= 12;
    std::vector<AxisTick> ticks;
    std::string lastContext;
    for (double t : times) {
        AxisTick tick;
        tick.value = t;
        std::string context;
        if (timeOfDay) {
            tick.label = format(t, withSeconds ? "%H:%M:%S" : "%H:%M");
            context = format(t, "%d %b %Y");
        } else if (days) {
            tick.label = format(t, "%d %b");
            context = format(t, "%Y");
        } else if (!years) {
            tick.label = format(t, "%b");
            context = format(t, "%Y");
        } else {
            tick.label = format(t, "%Y");
        }
        // Context shows on the first tick and where it changes, so ticks within one day show its
        // date once.
        if (context != lastContext) tick.context = context;
        lastContext = context;
        ticks.push_back(tick);
    }
    return ticks;
}

}  // namespace

std::vector<SummaryPoint> summaryPoints(const orva::TableModel& summary) {
    std::vector<SummaryPoint> points;
    points.reserve(summary.data->size());
    for (const orva::RowRef row : *summary.data) {
        const orva::Cell when = row[kColDateTime];
        // Rows without a date-time are skipped, so points can be fewer than rows.
        if (!when.isDateTime()) continue;
        SummaryPoint p;
        p.time = static_cast<double>(orva::fieldsToUnix(when.dateTime()));
        p.lai = numberIn(row, kColLai);
        p.tau = numberIn(row, kColTau);
        p.above = numberIn(row, kColAbovePar);
        p.below = numberIn(row, kColBelowPar);
        points.push_back(p);
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const SummaryPoint& a, const SummaryPoint& b) { return a.time < b.time; });
    return points;
}

Axis valueAxis(double lo, double hi, int maxTicks) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) lo = 0, hi = 1;
    if (hi < lo) std::swap(lo, hi);
    // lo = hi = 4 is padded by 2 to 2..6; lo = hi = 0 by 1 to -1..1.
    if (hi - lo < 1e-12) {
        const double pad = lo == 0 ? 1 : std::abs(lo) * 0.5;
        lo -= pad;
        hi += pad;
    }
    maxTicks = std::max(2, maxTicks);
    double step = 0;
    // Starts one decade below (hi - lo)/maxTicks and keeps the first step whose ticks from
    // floor(lo/s) to ceil(hi/s) number at most maxTicks; the 1e-9 terms stop rounding adding a
    // tick. Example: 0.3 to 9.7 with 6 ticks rejects 0.1, 0.2, 0.5 and 1 (11 ticks), takes 2:
    // ticks 0 to 10.
    for (double decade = std::pow(10.0, std::floor(std::log10((hi - lo) / maxTicks))) / 10;; decade *= 10) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double s = m * decade;
            if ((std::ceil(hi / s - 1e-9) - std::floor(lo / s + 1e-9)) + 1 <= maxTicks) {
                step = s;
                break;
            }
        }
        if (step > 0) break;
    }
    Axis axis;
    axis.lo = std::floor(lo / step + 1e-9) * step;
    axis.hi = std::ceil(hi / step - 1e-9) * step;
    // Step 2 gives 0 decimals, 0.05 gives 2.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    for (long i = std::lround(axis.lo / step); i <= std::lround(axis.hi / step); ++i) {
        const double v = i * step;
        // A value within half a step of zero prints as 0, never as a rounded negative zero.
        axis.ticks.push_back({v, orva::strprintf("%.*f", decimals, std::abs(v) < step / 2 ? 0.0 : v), ""});
    }
    return axis;
}

Axis timeAxis(double lo, double hi, int maxTicks) {
    maxTicks = std::max(1, maxTicks);
    // The shortest step that puts one to maxTicks ticks in the range; the longest when none does.
    const TimeStep* chosen = &kTimeSteps[std::size(kTimeSteps) - 1];
    std::vector<double> times;
    for (const TimeStep& s : kTimeSteps) {
        times = tickTimes(s, lo, hi, maxTicks);
        // The last step is kept even with no ticks, leaving the axis unlabelled.
        if (!times.empty() || &s == chosen) {
            chosen = &s;
            break;
        }
    }
    Axis axis;
    // Unlike valueAxis the range is not widened, so its ends need not carry ticks.
    axis.lo = lo;
    axis.hi = hi;
    axis.ticks = timeTicks(times, *chosen);
    return axis;
}

}  // namespace tq60
