/*
 * Builds the three table models of a canopy analysis and writes them to a file whose type follows
 * from its name. canopyTable joins each analysis row with its set through CanopyRow::set. The
 * instrument's texts go in unchanged next to the recomputed figures, which are printed with fixed
 * decimals. plotsTable turns each plot's statistics into cells, left blank where there is no
 * value, and parametersTable lists the settings used. writeTables picks the writer from the output
 * type and reports every failure as OutputError.
 */
#include "CanopyTables.h"

#include "ByteSink.h"
#include "TableXlsx.h"
#include "TextUtil.h"
#include "UtilityPrefs.h"
#include "XlsWorkbook.h"
#include "orvaLogging.h"
#include "version.h"

#include <functional>

namespace tq60 {
namespace {

// Prints a fixed number of decimals: figure(0.41237, 3) gives "0.412". An optional without a value
// gives an empty cell.
std::string figure(double v, int decimals) { return orva::strprintf("%.*f", decimals, v); }
std::string figure(const std::optional<double>& v, int decimals) { return v ? figure(*v, decimals) : std::string(); }

// The separator goes only between texts, so an empty list gives "" and a single text has no
// separator.
std::string joined(const std::vector<std::string>& texts, const char* separator) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : separator) + t;
    return out;
}

// Describes one column by position; a null format means the column takes the dateFormat passed to
// makeTable.
struct Column {
    const char* label;
    const char* kind;  // "text", "float" or "date"
    int width;
    const char* format;  // number format; nullptr: the date format
};

// Styles are set by column index, so every Row must list its cells in the same order as `columns`.
std::shared_ptr<orva::TableModel> makeTable(const std::vector<Column>& columns, std::shared_ptr<orva::Rows> rows,
                                            const std::string& title, const std::string& dateFormat = {}) {
    std::vector<std::string> labels;
    for (const Column& c : columns) labels.push_back(c.label);
    auto t = std::make_shared<orva::TableModel>(std::move(rows), std::vector<std::string>{}, labels, title);
    for (int i = 0; i < int(columns.size()); ++i)
        t->setCellStyle(i, columns[i].kind, columns[i].width, columns[i].format ? columns[i].format : dateFormat);
    t->vertSplit = 1;
    t->rowNumberPrefix = "";  // rows labelled 1, 2, ... in the viewer
    return t;
}

std::shared_ptr<orva::TableModel> canopyTable(const std::vector<CanopySet>& sets, const CanopyAnalysis& a,
                                              const CanopyParameters& p, const std::string& dateFormat) {
    // These twenty columns must match, one for one and in order, the twenty cells pushed for each
    // row below. Adding, removing or moving one means changing both lists. "Tau" holds the
    // recomputed value to four decimals; "Tau (instrument)" holds the file's own text.
    static const std::vector<Column> columns = {
        {"Record ID", "float", 60, "0"},
        {"Date and Time", "date", 160, nullptr},
        {"Annotation", "text", 84, ""},
        {"Tau", "float", 71, "0.0000"},
        {"Zenith Angle (instrument)", "float", 71, "0"},
        {"Zenith Angle (recomputed)", "float", 71, "0.00"},
        {"Leaf Area Index (instrument)", "float", 71, "0.00"},
        {"Leaf Area Index (recomputed)", "float", 71, "0.000"},
        {"Flags", "text", 200, ""},
        {"Clumping Index", "float", 71, "0.000"},
        {"Leaf Area Index (clumping-corrected)", "float", 71, "0.000"},
        {"Average Above PAR", "float", 71, "0.0"},
        {"Average Below PAR", "float", 71, "0.0"},
        {"Tau (instrument)", "float", 71, "0.000"},
        {"Beam Fraction (instrument)", "float", 71, "0.00"},
        {"Beam Fraction (used)", "float", 71, "0.00"},
        {"Latitude (used)", "float", 71, "0.0000"},
        {"Longitude (used)", "float", 71, "0.0000"},
        {"Time (UTC)", "text", 140, ""},
        {"Below Readings", "float", 60, "0"},
    };
    auto rows = std::make_shared<orva::Rows>();
    rows->reserve(a.rows.size());
    for (const CanopyRow& r : a.rows) {
        // r.set indexes `sets`, so the analysis must have been made from this same vector.
        const CanopySet& s = sets[r.set];
        // The "Date and Time" cell keeps the instrument's wall-clock time as a date, while "Time
        // (UTC)" is text built from r.utc and does not depend on dateFormat.
        rows->push_back(orva::Row{
            s.recordId,
            orva::Cell(s.when),
            s.annotation,
            figure(r.tau, 4),
            s.zenithText,
            figure(r.zenith, 2),
            s.laiText,
            figure(r.lai, 3),
            canopyFlagsText(r, p),
            figure(r.clumping, 3),
            figure(r.laiClumped, 3),
            s.aboveText,
            s.belowText,
            s.tauText,
            s.beamText,
            figure(r.beamFraction, 2),
            figure(r.location.latitude, 4),
            figure(r.location.longitude, 4),
            orva::formatPosix(orva::unixToFields(r.utc), "%Y-%m-%d %H:%M:%S"),
            std::to_string(r.belowReadings),
        });
    }
    return makeTable(columns, rows, "Canopy", dateFormat);
}

// The sixteen columns are the annotation, two counts, six LAI figures, six Tau figures, then the
// excluded sets. The cell order of each row must follow this list.
std::shared_ptr<orva::TableModel> plotsTable(const CanopyAnalysis& a) {
    static const std::vector<Column> columns = {
        {"Annotation", "text", 84, ""},        {"Sets", "float", 50, "0"},
        {"Sets with LAI", "float", 50, "0"},   {"Mean LAI", "float", 60, "0.000"},
        {"Median LAI", "float", 60, "0.000"},  {"SD LAI", "float", 60, "0.000"},
        {"SE LAI", "float", 60, "0.000"},      {"Min LAI", "float", 60, "0.000"},
        {"Max LAI", "float", 60, "0.000"},     {"Mean Tau", "float", 60, "0.0000"},
        {"Median Tau", "float", 60, "0.0000"}, {"SD Tau", "float", 60, "0.0000"},
        {"SE Tau", "float", 60, "0.0000"},     {"Min Tau", "float", 60, "0.0000"},
        {"Max Tau", "float", 60, "0.0000"},    {"Excluded Sets", "text", 120, ""},
    };
    auto rows = std::make_shared<orva::Rows>();
    // Emits six cells in the column order mean, median, SD, SE, min, max. When count is 0, the
    // zero defaults of mean, median, min and max are blanked instead of shown. sd and se are empty
    // whenever they hold no value, so with a single value they stay blank.
    auto stats = [](const CanopyStats& s, int decimals, orva::Row& row) {
        const bool any = s.count > 0;
        row.emplace_back(any ? figure(s.mean, decimals) : "");
        row.emplace_back(any ? figure(s.median, decimals) : "");
        row.emplace_back(figure(s.sd, decimals));
        row.emplace_back(figure(s.se, decimals));
        row.emplace_back(any ? figure(s.min, decimals) : "");
        row.emplace_back(any ? figure(s.max, decimals) : "");
    };
    for (const PlotRow& plot : a.plots) {
        // "Sets with LAI" is the count of LAI values behind the statistics, which can be lower
        // than plot.sets.
        orva::Row row{plot.annotation, std::to_string(plot.sets), std::to_string(plot.lai.count)};
        stats(plot.lai, 3, row);
        stats(plot.tau, 4, row);
        row.emplace_back(joined(plot.excluded, ", "));
        rows->push_back(std::move(row));
    }
    // No date format is passed, because this table has no date column.
    return makeTable(columns, rows, "Plots");
}

// Builds rows of two text cells, name and value. The mean-leaf-angle row appears only when x comes
// from it, and there is one row per annotation location, in the map's sorted order of annotations.
std::shared_ptr<orva::TableModel> parametersTable(const std::vector<CanopySet>& sets, const CanopyAnalysis& a,
                                                  const CanopyParameters& p) {
    auto rows = std::make_shared<orva::Rows>();
    auto add = [&](const std::string& name, const std::string& value) { rows->push_back(orva::Row{name, value}); };
    add("Program", std::string(kAppTitle) + " " + kVersionText);
    add("Summary records", std::to_string(sets.size()));
    add("Leaf distribution (x)", figure(a.chi, 4) + (p.byMeanLeafAngle ? " (from the mean leaf angle)" : ""));
    if (p.byMeanLeafAngle) add("Mean leaf angle (degrees)", figure(p.meanLeafAngle, 2));
    add("Leaf absorptivity", figure(p.absorptivity, 3));
    add("Beam fraction", p.beamFraction ? figure(*p.beamFraction, 3) : "each record's own");
    add("Time zone of the instrument's clock", a.clockZone);
    add("Location", p.location ? figure(p.location->latitude, 4) + ", " + figure(p.location->longitude, 4)
                               : "each record's own latitude and longitude");
    for (const auto& [annotation, place] : p.annotationLocations)
        add("Location of \"" + annotation + "\"", figure(place.latitude, 4) + ", " + figure(place.longitude, 4));
    add("Zenith angle limit (degrees)", figure(p.zenithLimit, 1));
    // The limit is stored as a share and shown in percent again: 0.15 prints as "15.0".
    add("Above-canopy change limit (%)", figure(p.aboveChangeLimit * 100, 1));
    add("Segment limit (robust z-score)", figure(p.segmentLimit, 2));
    add("Minimum below-canopy readings", std::to_string(p.minBelowReadings));
    // The excluded ids are listed in the set's sorted order, not in the order they were given.
    add("Excluded sets", joined(std::vector<std::string>(p.excluded.begin(), p.excluded.end()), ", "));
    // These last four rows are fixed texts; they are not derived from the parameters.
    add("Extinction coefficient", "ellipsoidal leaves, exact form (Campbell 1986; Campbell & Norman 1998, eq. 15.4)");
    add("Leaf area index", "Norman & Jarvis 1975, as simplified by Campbell & Norman 1989");
    add("Solar zenith angle", "NOAA solar calculator algorithm (Meeus), without refraction");
    add("Clumping index", "Lang & Xiang 1986 over the eight probe segments");
    return makeTable({{"Parameter", "text", 180, ""}, {"Value", "text", 300, ""}}, rows, "Parameters");
}

// The output type comes from the file name. An unknown type throws before anything is written.
// .xls builds the whole workbook in memory and then writes it through writeFile, and .xlsx goes to
// genXlsx. Any std::exception raised while writing is rethrown as OutputError with the same
// message.
void writeTables(const std::string& fname, const orva::XlsxSheets& sheets) {
    const std::optional<OutputType> type = outputTypeOf(fname);
    if (!type) throw OutputError(unsupportedTypeText(fname));
    try {
        switch (*type) {
        case OutputType::Xls: {
            orva::xls::Workbook wb;
            // Sheets are added in the order given in `sheets`.
            for (const auto& [name, table] : sheets) table->addExcelSheet(wb, name);
            orva::writeFile(fname, [&](orva::ByteSink& out) { wb.write(out); });
            break;
        }
        case OutputType::Xlsx: orva::genXlsx(fname, sheets); break;
        // Delimited text holds only the first sheet, tab-separated for .txt and comma-separated
        // for .csv. So the main file carries the Canopy table and the plots file carries the Plots
        // table.
        case OutputType::Txt:
        case OutputType::Csv: {
            const std::string separator = *type == OutputType::Txt ? "\t" : ",";
            orva::writeFile(fname, [&](orva::ByteSink& out) { sheets.front().second->writeText(out, separator); });
            break;
        }
        }
    } catch (const std::exception& e) {
        throw OutputError(e.what());
    }
}

}  // namespace

CanopyTables canopyTables(const std::vector<CanopySet>& sets, const CanopyAnalysis& analysis, const CanopyParameters& p,
                          const std::string& dateFormat) {
    // All three tables are built together from the same sets, analysis and parameters.
    return {canopyTable(sets, analysis, p, dateFormat), plotsTable(analysis), parametersTable(sets, analysis, p)};
}

void writeCanopyFile(const CanopyTables& t, const std::string& fname) {
    // The order of the sheets decides which one a .csv or .txt output holds, so Canopy must stay
    // first.
    writeTables(fname, {{"Canopy", t.canopy.get()}, {"Plots", t.plots.get()}, {"Parameters", t.parameters.get()}});
}

void writePlotsFile(const CanopyTables& t, const std::string& fname) { writeTables(fname, {{"Plots", t.plots.get()}}); }

}  // namespace tq60
