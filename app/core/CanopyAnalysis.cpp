/*
 * Turns converted download tables into a canopy analysis. canopySets walks the all-records table
 * in order and buffers ABV and BLW readings until a SUM row closes a set. analyseCanopy recomputes
 * each set's τ, location, beam fraction, solar zenith, leaf area index, clumping and quality flags
 * from the user's parameters, then groups rows by annotation into plots with statistics.
 * canopyParameterProblem checks the parameters on its own, and the flag texts name and explain
 * each flag bit.
 */
#include "CanopyAnalysis.h"

#include "LeafModel.h"
#include "SolarPosition.h"
#include "orvaLogging.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace tq60 {
namespace {

std::string textOf(const orva::Cell& cell) {
    // Text cells are taken as they are; any other cell is formatted by cellText.
    if (cell.isText()) return std::string(cell.text());
    return orva::cellText(cell);
}

// Accepts a numeric cell, or text that is a complete finite decimal after trimming spaces and one
// leading '+', which from_chars would reject. " +3.5 " gives 3.5, while "3.5x" and "" give
// nothing.
std::optional<double> numberOf(const orva::Cell& cell) {
    if (cell.isNumber()) return cell.number();
    if (!cell.isText()) return std::nullopt;
    std::string_view s = cell.text();
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> idOf(const orva::Cell& cell) {
    const std::optional<double> v = numberOf(cell);
    // Only whole values count as ids: "12" gives 12, and "12.5" gives nothing.
    if (!v || *v != std::floor(*v)) return std::nullopt;
    return static_cast<long long>(*v);
}

// Callers pass non-empty ranges: eight segments, or a vector already checked for emptiness.
double mean(const double* begin, const double* end) { return std::accumulate(begin, end, 0.0) / double(end - begin); }

// Takes a copy because nth_element reorders it. For an even n, every element before mid is at most
// v[mid], so the lower middle is their maximum: {4,1,3,2} gives (2 + 3)/2 = 2.5.
double median(std::vector<double> v) {
    const std::size_t n = v.size(), mid = n / 2;
    std::nth_element(v.begin(), v.begin() + mid, v.end());
    const double upper = v[mid];
    if (n % 2) return upper;
    return (*std::max_element(v.begin(), v.begin() + mid) + upper) / 2;
}

// PAR of an above-canopy reading: its segments' mean, or the external
// sensor when the probe read nothing.
double aboveValue(const CanopyReading& r) {
    const double probe = mean(r.segments.data(), r.segments.data() + 8);
    // A probe mean of 0 or below falls back to the external sensor.
    return probe > 0 ? probe : r.external;
}

// Share by which the above-canopy PAR changed between the last reading
// before the first below reading and the first one after the last.
std::optional<double> aboveChange(const std::vector<CanopyReading>& readings) {
    const auto isBelow = [](const CanopyReading& r) { return !r.above; };
    const auto first = std::find_if(readings.begin(), readings.end(), isBelow);
    if (first == readings.end()) return std::nullopt;
    // The reverse iterator's base points one past the last below reading.
    const auto last = std::find_if(readings.rbegin(), readings.rend(), isBelow).base();  // past the last
    // Searches backwards from the reading just before the first below reading for the nearest
    // above reading.
    const auto before = std::find_if(std::make_reverse_iterator(first), readings.rend(),
                                     [](const CanopyReading& r) { return r.above; });
    const auto after = std::find_if(last, readings.end(), [](const CanopyReading& r) { return r.above; });
    if (before == readings.rend() || after == readings.end()) return std::nullopt;
    const double a = aboveValue(*before), b = aboveValue(*after);
    // The negated test also rejects NaN. With a = 1000 and b = 900, the change is 0.1.
    if (!(a > 0)) return std::nullopt;
    return std::abs(b - a) / a;
}

// Each segment's mean below the canopy.
std::array<double, 8> belowSegments(const std::vector<CanopyReading>& readings, int& count) {
    std::array<double, 8> sum{};
    // Readings with no below entries leave all eight sums at 0 and count at 0.
    count = 0;
    for (const CanopyReading& r : readings) {
        if (r.above) continue;
        ++count;
        for (int i = 0; i < 8; ++i) sum[i] += r.segments[i];
    }
    if (count)
        for (double& s : sum) s /= count;
    return sum;
}

// Segments whose modified z-score (Iglewicz & Hoaglin: 0.6745 |v - median| /
// MAD) among the eight is above `limit`. The MAD counts as at least 2 % of
// the median (and 0.01), so that segments that agree to the last digit do
// not make a small difference look far.
unsigned offSegments(const std::array<double, 8>& v, double limit) {
    const std::vector<double> values(v.begin(), v.end());
    const double m = median(values);
    std::vector<double> dev;
    for (double x : values) dev.push_back(std::abs(x - m));
    const double mad = std::max({median(dev), 0.02 * std::abs(m), 0.01});
    unsigned bits = 0;
    for (int i = 0; i < 8; ++i) {
        if (0.6745 * dev[i] / mad > limit) bits |= 1u << i;
    }
    return bits;
}

// Lang & Xiang: ln(mean τ) / mean(ln τ) over the segments' τ.
std::optional<double> clumpingIndex(const std::array<double, 8>& below, double above) {
    // Every segment's τ must be positive, and mean τ must be below 1 with a negative mean log, so
    // both logs are negative. For example, τ of 0.2 in four segments and 0.8 in four gives ln 0.5
    // / -0.916 ≈ 0.757.
    if (!(above > 0)) return std::nullopt;
    double sumTau = 0, sumLn = 0;
    for (double b : below) {
        const double tau = b / above;
        if (!(tau > 0)) return std::nullopt;
        sumTau += tau;
        sumLn += std::log(tau);
    }
    const double meanTau = sumTau / 8, meanLn = sumLn / 8;
    if (!(meanTau < 1) || !(meanLn < 0)) return std::nullopt;
    return std::log(meanTau) / meanLn;
}

std::string fixed(double v, int decimals) { return orva::strprintf("%.*f", decimals, v); }

}  // namespace

std::vector<CanopySet> canopySets(const OutputTables& tables) {
    std::vector<CanopySet> sets;
    // Without the all-records table there are no sets; the summary table's row count only sizes
    // the reservation.
    if (!tables.all) return sets;
    if (tables.summary) sets.reserve(std::size_t(tables.summary->GetNumberRows()));
    struct Pending {
        std::optional<long long> id;
        CanopyReading reading;
    };
    std::vector<Pending> pending;  // readings since the last summary
    orva::Row row;
    for (const orva::RowRef stored : *tables.all->data) {
        // One row is reused across records, and resizing keeps every column index below in range
        // for short rows.
        row.assign(stored.begin(), stored.end());  // each cell decoded once
        row.resize(kRecordColumnCount);
        const std::string_view type = row[kColRecordType].text();
        if (type == "ABV" || type == "BLW") {
            Pending p;
            p.id = idOf(row[kColRecordId]);
            p.reading.above = type == "ABV";
            // Readings whose segment or external PAR is not a number count as 0.
            for (int i = 0; i < 8; ++i) p.reading.segments[i] = numberOf(row[kColSegment1Par + i]).value_or(0);
            p.reading.external = numberOf(row[kColExternalPar]).value_or(0);
            pending.push_back(p);
            continue;
        }
        // Other record types are skipped and leave the buffered readings in place.
        if (type != "SUM") continue;
        CanopySet s;
        s.recordId = textOf(row[kColRecordId]);
        s.annotation = textOf(row[kColAnnotation]);
        s.when = row[kColDateTime].dateTime();
        s.aboveText = textOf(row[kColAbovePar]);
        s.belowText = textOf(row[kColBelowPar]);
        s.tauText = textOf(row[kColTau]);
        s.laiText = textOf(row[kColLai]);
        s.chiText = textOf(row[kColLeafDistribution]);
        s.beamText = textOf(row[kColBeamFraction]);
        s.zenithText = textOf(row[kColZenithAngle]);
        s.latText = textOf(row[kColLatitude]);
        s.lonText = textOf(row[kColLongitude]);
        s.above = numberOf(row[kColAbovePar]);
        s.below = numberOf(row[kColBelowPar]);
        s.beamFraction = numberOf(row[kColBeamFraction]);
        s.latitude = numberOf(row[kColLatitude]);
        s.longitude = numberOf(row[kColLongitude]);
        const std::optional<long long> raw = idOf(row[kColRawRecordId]);
        const std::optional<long long> own = idOf(row[kColRecordId]);
        for (const Pending& p : pending) {
            // The set: from the raw record id up to the summary's own id.
            if (raw && p.id && (*p.id < *raw || (own && *p.id >= *own))) continue;
            s.readings.push_back(p.reading);
        }
        // The buffer is emptied at every summary, including readings that were filtered out, so
        // none can join a later set.
        pending.clear();
        sets.push_back(std::move(s));
    }
    return sets;
}

double chiOf(const CanopyParameters& p) {
    // The mean leaf angle is held in degrees and converted to radians here.
    return p.byMeanLeafAngle ? canopy::chiOfMeanLeafAngle(canopy::radians(p.meanLeafAngle)) : p.chi;
}

std::optional<std::string> canopyParameterProblem(const CanopyParameters& p) {
    // isfinite rejects NaN and infinities, and both bounds are inclusive.
    auto within = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    if (p.byMeanLeafAngle) {
        if (!within(p.meanLeafAngle, 1, 90))
            return "The mean leaf angle must be from 1 to 90 degrees (57.3 for leaves at random angles).";
    } else if (!within(p.chi, 0, 100)) {
        return "The leaf distribution x must be from 0 (vertical leaves) to 100 (horizontal leaves); 1 is leaves "
               "at random angles.";
    }
    if (!within(p.absorptivity, 0.5, 1))
        return "The leaf absorptivity must be from 0.5 to 1 (0.9 for most green leaves).";
    if (p.beamFraction && !within(*p.beamFraction, 0, 0.99))
        return "The beam fraction must be from 0 to 0.99 (0 under an overcast sky).";
    auto placeProblem = [&](const Location& l) -> std::optional<std::string> {
        if (!within(l.latitude, -90, 90)) return "A latitude must be from -90 (south) to 90 (north) degrees.";
        if (!within(l.longitude, -180, 180)) return "A longitude must be from -180 (west) to 180 (east) degrees.";
        return std::nullopt;
    };
    // The general location is checked before the per-annotation ones, and the first problem found
    // is returned.
    if (p.location)
        if (auto problem = placeProblem(*p.location)) return problem;
    for (const auto& [annotation, place] : p.annotationLocations)
        if (auto problem = placeProblem(place)) return problem;
    if (!within(p.zenithLimit, 0, 90)) return "The zenith angle limit must be from 0 to 90 degrees.";
    // The limit is a share, so 10 stands for 1000 %.
    if (!within(p.aboveChangeLimit, 0, 10)) return "The limit of the above-canopy change must be from 0 to 1000 %.";
    if (!within(p.segmentLimit, 0.5, 100)) return "The segment limit must be from 0.5 to 100.";
    if (p.minBelowReadings < 0 || p.minBelowReadings > 1000)
        return "The minimum of below-canopy readings must be from 0 to 1000.";
    return std::nullopt;
}

const std::vector<CanopyFlagText>& canopyFlagTexts() {
    // Built once on first use; this order is the order in which canopyFlagsText lists names.
    static const std::vector<CanopyFlagText> texts = {
        {kFlagTauOutOfRange, "tau out of range",
         "Tau is not between 0 and 1, so no leaf area index can be computed: the above-canopy reading was lower "
         "than the below-canopy one (taken in shade, or the light changed), or one of them is zero. Measure the set "
         "again, or exclude it."},
        {kFlagSunLow, "sun low",
         "The sun stood lower than the zenith angle limit at the record's time and place: the model is unreliable "
         "near the horizon. If the set was taken in daylight, the instrument's clock, the time zone or the location "
         "is wrong: check them in the parameters."},
        {kFlagSunDown, "sun below the horizon",
         "At the record's time and place the sun was below the horizon, so the clock, the time zone or the location "
         "must be wrong: check the time zone (or UTC offset) and the location in the parameters."},
        {kFlagAboveChanged, "above PAR changed",
         "The above-canopy PAR changed by more than the set share between the readings before and after the "
         "below-canopy readings, as when clouds pass: tau is doubtful. Measure again under a steady sky, or "
         "exclude the set."},
        {kFlagSegmentOff, "segment off",
         "A probe segment read far from the other seven (more than the limit in robust deviations): it may have "
         "been shaded by a stem or the user, or be dirty. Look at the readings, clean the probe, or exclude the "
         "set."},
        {kFlagFewBelow, "few below readings",
         "The set has fewer below-canopy readings than the minimum you set: its tau rests on too few samples. "
         "Take more readings per set, or exclude it."},
        {kFlagIncomplete, "incomplete record",
         "A figure the recomputation needs (average PAR, beam fraction, latitude or longitude) is not a number in "
         "the file. Give the value in the parameters, or exclude the set."},
        {kFlagExcluded, "excluded", "You excluded the set: it is listed but left out of the plot figures."},
    };
    return texts;
}

// Joins the names of the set flags with "; " in table order, adding details for some, as in "few
// below readings (3 of 5)".
std::string canopyFlagsText(const CanopyRow& row, const CanopyParameters& p) {
    std::string out;
    for (const CanopyFlagText& f : canopyFlagTexts()) {
        if (!(row.flags & f.flag)) continue;
        if (!out.empty()) out += "; ";
        out += f.name;
        switch (f.flag) {
        case kFlagSunLow:
        case kFlagSunDown: out += " (" + fixed(row.zenith, 1) + "\xC2\xB0)"; break;
        // analyseCanopy sets this flag only when aboveChange holds a value.
        case kFlagAboveChanged: out += " by " + fixed(*row.aboveChange * 100, 0) + " %"; break;
        case kFlagSegmentOff: {
            std::string which;
            for (int i = 0; i < 8; ++i)
                if (row.offSegments & (1u << i)) which += (which.empty() ? "" : ", ") + std::to_string(i + 1);
            out += " (" + which + ")";
            break;
        }
        case kFlagFewBelow:
            out += " (" + std::to_string(row.belowReadings) + " of " + std::to_string(p.minBelowReadings) + ")";
            break;
        default: break;
        }
    }
    return out;
}

// Takes the vector by value so median can reorder it. sd is the sample deviation (n - 1) and se is
// sd/√n; both stay unset for a single value. {1,2,3} gives a mean of 2, an sd of 1 and an se of
// about 0.577.
CanopyStats canopyStats(std::vector<double> values) {
    CanopyStats s;
    s.count = int(values.size());
    if (values.empty()) return s;
    s.mean = mean(values.data(), values.data() + values.size());
    s.min = *std::min_element(values.begin(), values.end());
    s.max = *std::max_element(values.begin(), values.end());
    if (values.size() > 1) {
        double ss = 0;
        for (double v : values) ss += (v - s.mean) * (v - s.mean);
        s.sd = std::sqrt(ss / double(values.size() - 1));
        s.se = *s.sd / std::sqrt(double(values.size()));
    }
    s.median = median(std::move(values));
    return s;
}

CanopyAnalysis analyseCanopy(const std::vector<CanopySet>& sets, const CanopyParameters& p) {
    // Converts the instrument's wall-clock times to UTC as p.clock sets out.
    const canopy::ClockConverter clock(p.clock);
    CanopyAnalysis out;
    out.chi = chiOf(p);
    out.clockZone = clock.description();
    // Λ depends only on x, so it is computed once for all sets.
    const double lambda = canopy::leafLambda(out.chi);
    out.rows.reserve(sets.size());

    std::unordered_map<std::string, std::size_t> plotOf;
    std::vector<std::vector<double>> plotLai, plotTau;

    for (std::size_t i = 0; i < sets.size(); ++i) {
        const CanopySet& s = sets[i];
        CanopyRow row;
        row.set = i;
        bool incomplete = false;
        // A missing PAR marks the row incomplete and suppresses the τ flag, while an above PAR of
        // 0 or below with both present leaves τ empty and raises the out-of-range flag.
        if (s.above && s.below && *s.above > 0) row.tau = *s.below / *s.above;
        else incomplete = !s.above || !s.below;
        const bool tauUsable = row.tau && *row.tau > 0 && *row.tau < 1;
        if (!tauUsable && !incomplete) row.flags |= kFlagTauOutOfRange;

        const auto byAnnotation = p.annotationLocations.find(s.annotation);
        // Precedence: the annotation's location, then the general location, then the record's own;
        // with none of these, the row is incomplete and keeps its default location.
        if (byAnnotation != p.annotationLocations.end()) row.location = byAnnotation->second;
        else if (p.location) row.location = *p.location;
        else if (s.latitude && s.longitude) row.location = {*s.latitude, *s.longitude};
        else incomplete = true;

        // A beam fraction in the parameters overrides the record's value.
        if (p.beamFraction) row.beamFraction = *p.beamFraction;
        else if (s.beamFraction) row.beamFraction = *s.beamFraction;
        else incomplete = true;

        // The zenith is computed even for incomplete rows, so the sun flags can still be raised.
        row.utc = clock.toUtc(orva::fieldsToUnix(s.when));
        row.zenith = canopy::solarZenithDegrees(row.utc, row.location.latitude, row.location.longitude);
        // At 90° or more the sun-down flag is raised in place of sun low.
        if (row.zenith >= 90) row.flags |= kFlagSunDown;
        else if (row.zenith > p.zenithLimit) row.flags |= kFlagSunLow;

        // Without beam radiation the zenith angle plays no part.
        const bool sunUsable = row.zenith < 90 || row.beamFraction == 0;
        if (tauUsable && sunUsable && !incomplete) {
            // With the sun down and a beam fraction of 0, K is only a placeholder: laiPerLnTau
            // multiplies the K term by fb = 0.
            const double k =
                row.zenith < 90 ? canopy::extinctionCoefficient(out.chi, canopy::radians(row.zenith), lambda) : 1;
            row.lai = canopy::laiFromTau(*row.tau, k, row.beamFraction, p.absorptivity);
        }

        // Also stores the number of below-canopy readings in the row.
        const std::array<double, 8> below = belowSegments(s.readings, row.belowReadings);
        if (row.belowReadings < p.minBelowReadings) row.flags |= kFlagFewBelow;
        if (row.belowReadings > 0) {
            row.offSegments = offSegments(below, p.segmentLimit);
            if (row.offSegments) row.flags |= kFlagSegmentOff;
            // The clumping index divides the segments by the summary's above PAR, not by the
            // individual above readings.
            if (s.above) row.clumping = clumpingIndex(below, *s.above);
        }
        // With an LAI of 2 and Ω = 0.8, the clumped LAI is 2.5.
        if (row.lai && row.clumping && *row.clumping > 0) row.laiClumped = *row.lai / *row.clumping;
        row.aboveChange = aboveChange(s.readings);
        if (row.aboveChange && *row.aboveChange > p.aboveChangeLimit) row.flags |= kFlagAboveChanged;
        if (incomplete) row.flags |= kFlagIncomplete;
        const bool excluded = p.excluded.count(s.recordId) > 0;
        if (excluded) row.flags |= kFlagExcluded;

        // Plots keep the order of first appearance, and emplace leaves an existing annotation's
        // index unchanged.
        auto [it, added] = plotOf.emplace(s.annotation, out.plots.size());
        if (added) {
            out.plots.push_back(PlotRow{s.annotation, 0, {}, {}, {}});
            plotLai.emplace_back();
            plotTau.emplace_back();
        }
        PlotRow& plot = out.plots[it->second];
        // Excluded sets are listed in the plot by record id and kept in rows, but they count
        // neither in sets nor in the statistics.
        if (excluded) {
            plot.excluded.push_back(s.recordId);
        } else {
            ++plot.sets;
            if (row.lai) plotLai[it->second].push_back(*row.lai);
            // τ is collected even when it is out of range, while LAI is collected only where it
            // was computed.
            if (row.tau) plotTau[it->second].push_back(*row.tau);
        }
        out.rows.push_back(row);
    }
    // Statistics are computed once every set has been assigned to its plot.
    for (std::size_t i = 0; i < out.plots.size(); ++i) {
        out.plots[i].lai = canopyStats(std::move(plotLai[i]));
        out.plots[i].tau = canopyStats(std::move(plotTau[i]));
    }
    return out;
}

}  // namespace tq60
