/*
 * Turns the analyse command's option texts into canopy parameters and runs one record file through
 * reading, analysis, tables and writing. canopyRequest applies each option in turn over the
 * defaults of CanopyParameters and throws std::invalid_argument, with a message for the user, for
 * a malformed number, a repeated leaf-distribution or clock-zone choice, or an unknown name.
 * analyseRecordFile turns read, zone and write errors into their own AnalyseOutcome statuses, and
 * on success builds a one-sentence summary of what was counted.
 */
#include "CanopyCommand.h"

#include "CanopyTables.h"
#include "RecordFile.h"
#include "TextUtil.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tq60 {
namespace {

// Every name here needs its own branch in canopyRequest; a name listed here but not handled there
// is accepted by isCanopyOption and then rejected as an unknown option.
const char* const kOptions[] = {"--chi",           "--mean-leaf-angle", "--absorptivity", "--beam-fraction",
                                "--time-zone",     "--utc-offset",      "--latitude",     "--longitude",
                                "--plot-location", "--exclude",         "--zenith-limit", "--above-change",
                                "--segment-limit", "--min-below",       "--plots"};

// Takes the whole value as one finite number. Blanks around it are trimmed and one leading '+' is
// dropped first, because std::from_chars does not accept '+'. Empty text, trailing characters
// ("2x"), and inf or nan (which from_chars does parse) throw, naming the option. Example: " +0.5 "
// gives 0.5.
double numberFrom(const CanopyOption& o) {
    std::string_view s = orva::trimView(o.value);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        throw std::invalid_argument(o.name + " needs a number, not \"" + o.value + "\"");
    return v;
}

// "NAME=LAT,LON" of --plot-location.
std::pair<std::string, Location> plotLocationFrom(const CanopyOption& o) {
    // The last '=' splits the name from the coordinates, so an annotation may itself contain '=';
    // the comma is looked for only after it. "North plot=41.65,-0.88" gives "North plot", 41.65
    // and -0.88. A second comma stays in the longitude text, so numberFrom rejects it.
    const std::size_t eq = o.value.rfind('=');
    const std::size_t comma = o.value.find(',', eq == std::string::npos ? 0 : eq);
    if (eq == std::string::npos || comma == std::string::npos)
        throw std::invalid_argument(o.name +
                                    " needs ANNOTATION=LATITUDE,LONGITUDE, such as \"North plot=41.65,-0.88\"");
    const double lat = numberFrom({o.name, o.value.substr(eq + 1, comma - eq - 1)});
    const double lon = numberFrom({o.name, o.value.substr(comma + 1)});
    return {o.value.substr(0, eq), Location{lat, lon}};
}

// Only n == 1 takes the singular, so zero reads "0 plots".
std::string howMany(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool isCanopyOption(std::string_view name) {
    for (const char* o : kOptions)
        if (name == o) return true;
    return false;
}

// Options are applied in the order given, and a later value overwrites an earlier one except where
// once() forbids it. --exclude accumulates. --plot-location uses map insert, so the first location
// given for an annotation is kept. Latitude and longitude are only collected here and turned into
// a Location after the loop.
CanopyRequest canopyRequest(const std::vector<CanopyOption>& options) {
    CanopyRequest r;
    CanopyParameters& p = r.parameters;
    std::optional<double> lat, lon;
    bool leafGiven = false, zoneGiven = false;
    for (const CanopyOption& o : options) {
        const std::string& n = o.name;
        // --chi and --mean-leaf-angle share one flag, and --time-zone and --utc-offset share
        // another. Repeating either option, or giving both of a pair, throws on the second one.
        auto once = [&](bool& given) {
            if (given)
                throw std::invalid_argument(n +
                                            ": give --chi or --mean-leaf-angle, and --time-zone or "
                                            "--utc-offset, once each");
            given = true;
        };
        if (n == "--chi") {
            once(leafGiven);
            p.chi = numberFrom(o);
        } else if (n == "--mean-leaf-angle") {
            once(leafGiven);
            p.byMeanLeafAngle = true;
            p.meanLeafAngle = numberFrom(o);
        } else if (n == "--absorptivity") {
            p.absorptivity = numberFrom(o);
        } else if (n == "--beam-fraction") {
            p.beamFraction = numberFrom(o);
        } else if (n == "--time-zone") {
            once(zoneGiven);
            // A named zone is stored unchecked; the converter test after the loop rejects a name
            // that cannot be used.
            p.clock = {canopy::ClockZone::Kind::Named, 0, o.value};
        } else if (n == "--utc-offset") {
            once(zoneGiven);
            const std::optional<int> minutes = canopy::parseUtcOffset(o.value);
            if (!minutes)
                throw std::invalid_argument("--utc-offset needs an offset such as +01:00 or -07:00, not \"" + o.value +
                                            "\"");
            p.clock = {canopy::ClockZone::Kind::UtcOffset, *minutes, ""};
        } else if (n == "--latitude") {
            lat = numberFrom(o);
        } else if (n == "--longitude") {
            lon = numberFrom(o);
        } else if (n == "--plot-location") {
            p.annotationLocations.insert(plotLocationFrom(o));
        } else if (n == "--exclude") {
            // The ids are split at commas and trimmed, and empty pieces are skipped. The loop runs
            // while start <= size, so the piece after the last comma is still read. Example: "12,
            // 15,,20" adds 12, 15 and 20.
            std::size_t start = 0;
            while (start <= o.value.size()) {
                std::size_t comma = o.value.find(',', start);
                if (comma == std::string::npos) comma = o.value.size();
                const std::string id(orva::trimView(std::string_view(o.value).substr(start, comma - start)));
                if (!id.empty()) p.excluded.insert(id);
                start = comma + 1;
            }
        } else if (n == "--zenith-limit") {
            p.zenithLimit = numberFrom(o);
        } else if (n == "--above-change") {
            // The option is given in percent and stored as a share: 15 becomes 0.15.
            p.aboveChangeLimit = numberFrom(o) / 100;
        } else if (n == "--segment-limit") {
            p.segmentLimit = numberFrom(o);
        } else if (n == "--min-below") {
            const double v = numberFrom(o);
            // A fractional value throws. The value is clamped to [-1, 1e6] before the int
            // conversion so it always fits: 5e9 becomes 1000000, and -3 becomes -1.
            if (v != std::floor(v)) throw std::invalid_argument("--min-below needs a whole number");
            p.minBelowReadings = int(std::fmax(-1, std::fmin(v, 1e6)));
        } else if (n == "--plots") {
            r.plotsFile = o.value;
        } else {
            throw std::invalid_argument("unknown option " + n);
        }
    }
    if (lat.has_value() != lon.has_value()) throw std::invalid_argument("give --latitude and --longitude together");
    if (lat) p.location = Location{*lat, *lon};
    // The parameter check runs once all options are applied, so it judges the final combination
    // rather than each option alone.
    if (auto problem = canopyParameterProblem(p)) throw std::invalid_argument(*problem);
    try {
        // The converter is built and thrown away only to test the zone. Its ClockZoneError becomes
        // std::invalid_argument, so callers of canopyRequest catch a single type.
        canopy::ClockConverter{p.clock};  // a zone name the database does not know
    } catch (const canopy::ClockZoneError& e) {
        throw std::invalid_argument(e.what());
    }
    return r;
}

AnalyseOutcome analyseRecordFile(const std::string& in, const std::string& out, const CanopyRequest& request,
                                 const std::string& timeFormat) {
    using Status = AnalyseOutcome::Status;
    RecordFile file;
    try {
        file = readRecordFile(in, timeFormat);
    } catch (const RecordFileError& e) {
        return {Status::Unreadable, e.what()};
    }
    // With no summary records the function returns before writing, so `out` is left as it was.
    const std::vector<CanopySet> sets = canopySets(file.tables);
    if (sets.empty())
        return {Status::NoSummaries, "The file " + in +
                                         " holds no summary records, so there is nothing to analyse; nothing was "
                                         "written."};
    CanopyAnalysis analysis;
    try {
        // analyseCanopy throws ClockZoneError for a zone it cannot use; that becomes the BadZone
        // outcome, and nothing is written.
        analysis = analyseCanopy(sets, request.parameters);
    } catch (const canopy::ClockZoneError& e) {
        return {Status::BadZone, e.what()};
    }
    const CanopyTables tables = canopyTables(sets, analysis, request.parameters, dateNumFormat(timeFormat));
    try {
        // The plots file is written only after the main file succeeds. If the plots file then
        // fails, the main file is already written and the status is still WriteFailed.
        writeCanopyFile(tables, out);
        if (request.plotsFile) writePlotsFile(tables, *request.plotsFile);
    } catch (const OutputError& e) {
        return {Status::WriteFailed, e.what()};
    }
    // A row counts as flagged when it has any flag bit, and as having a leaf area index when lai
    // holds a value.
    std::size_t flagged = 0, withLai = 0;
    for (const CanopyRow& row : analysis.rows) {
        if (row.flags) ++flagged;
        if (row.lai) ++withLai;
    }
    std::string text =
        "Analysed " + howMany(sets.size(), "summary record", "summary records") + " of " + in + " into " + out +
        " (instrument clock: " + analysis.clockZone + "): " + howMany(withLai, "leaf area index", "leaf area indices") +
        ", " + howMany(flagged, "set flagged", "sets flagged") + ", " + howMany(analysis.plots.size(), "plot", "plots");
    if (!file.unread.empty()) text += "; " + howMany(file.unread.size(), "line", "lines") + " could not be read";
    return {Status::Done, text + "."};
}

}  // namespace tq60
