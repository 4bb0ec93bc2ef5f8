// What the viewer's plot shows, without drawing it: the points of the summary
// records over time, and the ticks of the value and time axes with their
// labels.
#pragma once

#include "TableModel.h"

#include <string>
#include <vector>

namespace tq60 {

// One summary record. Times are wall-clock seconds counted as if UTC since
// 1970 (the instrument's clock has no time zone); a value missing from the
// record is NaN.
struct SummaryPoint {
    double time = 0;
    double lai = 0, tau = 0;
    double above = 0, below = 0;  // average PAR above and below the canopy
};

// The summary table's rows in time order (rows without a date are left out).
std::vector<SummaryPoint> summaryPoints(const orva::TableModel& summary);

struct AxisTick {
    double value = 0;
    std::string label;
    std::string context;  // a second line under a time tick (the date or year where it changes), or ""
};

struct Axis {
    double lo = 0, hi = 1;  // the range the axis shows
    std::vector<AxisTick> ticks;
};

// A value axis from `lo` to `hi`, widened to whole steps of 1, 2 or 5 times a
// power of ten with at most `maxTicks` ticks. An empty range gets a range of
// its own around the value.
Axis valueAxis(double lo, double hi, int maxTicks);

// A time axis over exactly `lo` to `hi` with at most `maxTicks` ticks at round
// times (seconds to years). Labels are times of day for steps below a day
// ("14:30", with the date as context at the first tick and where the day
// changes), days ("05 Mar", year as context), months ("Mar", year as context)
// or years.
Axis timeAxis(double lo, double hi, int maxTicks);

}  // namespace tq60
