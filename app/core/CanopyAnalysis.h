// The canopy figures of a record file recomputed with the user's parameters:
// one row per summary record (tau, the sun's zenith angle at the record's
// time and place, the leaf area index, the clumping index of its eight probe
// segments, and flags for doubtful readings), and one row per plot (the
// annotation typed on the instrument) with the statistics of its sets. The
// instrument's own figures are kept as they came, beside the recomputed ones.
#pragma once

#include "ClockZone.h"
#include "GenOutputTable.h"
#include "orvasecond.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tq60 {

// One reading of a set, above or below the canopy.
struct CanopyReading {
    bool above = false;
    std::array<double, 8> segments{};  // PAR of probe segments 1 to 8
    double external = 0;               // PAR of the external sensor
};

// A summary record and the readings of its set, as the file holds them.
struct CanopySet {
    std::string recordId;
    std::string annotation;
    orva::OrvaDateTime when;  // the instrument's clock (local wall-clock time)
    // The instrument's figures as they came (text of the file).
    std::string aboveText, belowText, tauText, laiText, chiText, beamText, zenithText, latText, lonText;
    // The same as numbers; nothing where the field is not a number.
    std::optional<double> above, below, beamFraction, latitude, longitude;
    std::vector<CanopyReading> readings;  // in record order
};

// The summary records of a record file's tables with their sets' readings
// (the records from the summary's raw record id up to its own id).
std::vector<CanopySet> canopySets(const OutputTables& tables);

struct Location {
    double latitude = 0;   // degrees north
    double longitude = 0;  // degrees east
};

struct CanopyParameters {
    // The leaf angle distribution: x itself, or the mean leaf angle it comes from.
    bool byMeanLeafAngle = false;
    double chi = 1;                                       // x: 1 spherical, 0 vertical, large horizontal
    double meanLeafAngle = 57.3;                          // degrees from the horizontal
    double absorptivity = 0.9;                            // of the leaves, for PAR
    std::optional<double> beamFraction;                   // nothing: each record's own
    canopy::ClockZone clock;                              // the instrument clock's zone
    std::optional<Location> location;                     // nothing: each record's own latitude and longitude
    std::map<std::string, Location> annotationLocations;  // by annotation, before `location`
    // Flag limits.
    double zenithLimit = 80;         // degrees
    double aboveChangeLimit = 0.15;  // share of the first above-canopy reading
    double segmentLimit = 3.5;       // modified z-score of a segment among the eight
    int minBelowReadings = 1;
    std::set<std::string> excluded;  // record ids excluded by hand
};

// x of the parameters (from the mean leaf angle when that is chosen).
double chiOf(const CanopyParameters& p);
// What is wrong with the parameters, for the user; nothing when they can be used.
std::optional<std::string> canopyParameterProblem(const CanopyParameters& p);

// Doubtful readings; a row holds a set of them.
enum CanopyFlag : unsigned {
    kFlagTauOutOfRange = 1u << 0,  // τ ≤ 0 or ≥ 1 (or no PAR above): no leaf area index
    kFlagSunLow = 1u << 1,         // zenith above the limit
    kFlagSunDown = 1u << 2,        // the sun below the horizon
    kFlagAboveChanged = 1u << 3,   // passing clouds
    kFlagSegmentOff = 1u << 4,     // a probe segment far from the other seven
    kFlagFewBelow = 1u << 5,       // fewer below-canopy readings than the minimum
    kFlagIncomplete = 1u << 6,     // a figure the recomputation needs is not a number
    kFlagExcluded = 1u << 7,       // excluded by hand
};

// A flag's texts, all in one place: its name in the table, and what it means
// and what to do about it (the viewer's tips and the help page).
struct CanopyFlagText {
    CanopyFlag flag;
    const char* name;
    const char* advice;
};
const std::vector<CanopyFlagText>& canopyFlagTexts();

struct CanopyRow {
    std::size_t set = 0;               // index into the sets
    std::optional<double> tau;         // below ÷ above
    std::int64_t utc = 0;              // the record's time, seconds since 1970 UTC
    Location location;                 // the place used
    double zenith = 0;                 // recomputed, degrees
    double beamFraction = 0;           // used
    std::optional<double> lai;         // recomputed (effective) leaf area index
    std::optional<double> clumping;    // Lang & Xiang index of the eight segments
    std::optional<double> laiClumped;  // lai ÷ clumping
    int belowReadings = 0;
    std::optional<double> aboveChange;  // share between the readings bracketing the below readings
    unsigned offSegments = 0;           // bit i: segment i + 1 far from the others
    unsigned flags = 0;                 // CanopyFlag bits
};

// Statistics of a plot's figure; sd and se need two values.
struct CanopyStats {
    int count = 0;
    double mean = 0, median = 0, min = 0, max = 0;
    std::optional<double> sd, se;  // sample standard deviation, standard error of the mean
};
CanopyStats canopyStats(std::vector<double> values);

struct PlotRow {
    std::string annotation;
    int sets = 0;                       // sets in the figures
    std::vector<std::string> excluded;  // record ids of the sets left out
    CanopyStats lai, tau;
};

struct CanopyAnalysis {
    std::vector<CanopyRow> rows;  // one per set, in file order
    std::vector<PlotRow> plots;   // in order of first appearance
    double chi = 1;               // x used
    std::string clockZone;        // the zone used, as shown
};

// Throws canopy::ClockZoneError for a zone name that cannot be used.
CanopyAnalysis analyseCanopy(const std::vector<CanopySet>& sets, const CanopyParameters& p);

// The row's flags for the table: "sun low (83.1°); segment 3 off".
std::string canopyFlagsText(const CanopyRow& row, const CanopyParameters& p);

}  // namespace tq60
