/*
 * Turns the instrument's comma-separated record lines into two tables and writes them as a
 * spreadsheet or a text file. RecordConverter takes lines one at a time and checks each with
 * splitCommas and problemOf. It adds every good ABV, BLW or SUM record to the all-data rows, adds
 * SUM records to the summary rows as well, and counts what it leaves out. finish wraps both sets
 * of rows in styled TableModels through makeOutputTables; writeOutputTables then picks the writer
 * by the file name's ending. genOutputTables chains the two steps and turns any failure other than
 * a cancel into OutputError.
 */
#include "GenOutputTable.h"

#include "TableXlsx.h"
#include "TextUtil.h"
#include "orvaLogging.h"
#include "orvasecond.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace tq60 {

// The time-format settings are matched by their exact text in dateNumFormat, so changing one of
// these strings changes which setting a stored value selects.
const char kTimeFormatRegional[] = "Use Windows Regional and Language Options";
const char kTimeFormat24h[] = "dd Mmm YYYY with 24-hour time";
const char kTimeFormat12h[] = "dd Mmm YYYY with 12-hour time";

namespace {

// The summary uses only the first 12 specs, Record Type through Longitude, so those columns must
// stay first in kSpec.
constexpr int kColumns = 23;
constexpr int kSummaryColumns = 12;

struct ColumnSpec {
    const char* label;
    const char* kind;
    int width;
    const char* format;  // nullptr: none; "" for the date column (chosen by time format)
};

// The fields of a record line: id, type, device seconds, then the values;
// a SUM record's values are those of the columns kColAbovePar to
// kColZenithAngle, then these.
enum RecordField {
    kFieldId = 0,
    kFieldType = 1,
    kFieldSeconds = 2,
    kFieldFirstValue = 3,
    // A SUM line has 14 fields: id, type, seconds, seven averages and angles (fields 3 to 9), raw
    // id, latitude, longitude and then the annotation; an ABV or BLW line has 12, with nine PAR
    // values in fields 3 to 11.
    kFieldSumRawId = 10,
    kFieldSumLatitude = 11,
    kFieldSumLongitude = 12,
    kFieldSumAnnotation = 13,
};

// Row cells are placed by the kCol constants while labels and styles are taken from here by
// position, so the order of this table must match those constants.
const ColumnSpec kSpec[kColumns] = {
    {"Record Type", "text", 71, nullptr},
    {"Date and Time", "date", 190, ""},
    {"Annotation", "text", 84, nullptr},
    {"Average Above PAR", "float", 71, "0.0"},
    {"Average Below PAR", "float", 71, "0.0"},
    {"Tau [\xCE\xA4]", "float", 71, "0.000"},
    {"Leaf Area Index [LAI]", "float", 71, "0.00"},
    {"Leaf Distribuition [\xCE\xA7]", "float", 71, "0.00"},
    {"Beam Fraction [Fb]", "float", 71, "0.00"},
    {"Zenith Angle", "float", 71, "0\"\xC2\xB0\""},
    {"Latitude", "float", 71, "0\"\xC2\xB0\""},
    {"Longitude", "float", 71, "0\"\xC2\xB0\""},
    {"Segment 1 PAR", "float", 76, "0.0"},
    {"Segment 2 PAR", "float", 76, "0.0"},
    {"Segment 3 PAR", "float", 76, "0.0"},
    {"Segment 4 PAR", "float", 76, "0.0"},
    {"Segment 5 PAR", "float", 76, "0.0"},
    {"Segment 6 PAR", "float", 76, "0.0"},
    {"Segment 7 PAR", "float", 76, "0.0"},
    {"Segment 8 PAR", "float", 76, "0.0"},
    {"External Sensor PAR", "float", 64, "0.0"},
    {"Record ID", "float", 71, "0"},
    {"Raw Record ID", "float", 71, "0"},
};

// parseDecimal decides what counts as a number; out is written only when parsing succeeds, so
// callers may pass it uninitialised.
bool isNumber(std::string_view s, double* out = nullptr) {
    double v;
    if (!orva::parseDecimal(s, v)) return false;
    if (out) *out = v;
    return true;
}

// Splits at the commas into at most kMaxFields fields; the last one keeps
// the rest of the line, commas included (a summary's annotation).
constexpr std::size_t kAbvFields = 12;
constexpr std::size_t kSumFields = 14;
constexpr std::size_t kMaxFields = kSumFields;
struct Fields {
    std::string_view f[kMaxFields];
    std::size_t n = 0;      // fields held, at most kMaxFields
    std::size_t count = 0;  // fields of the whole line
    std::string_view operator[](std::size_t i) const { return f[i]; }
};
Fields splitCommas(std::string_view s) {
    Fields out;
    std::size_t pos = 0;
    // Stops one field short of kMaxFields so the last field keeps the rest of the line: a SUM line
    // whose annotation is "x,y" gives n = 14, with f[13] = "x,y" and count = 15.
    while (out.n + 1 < kMaxFields) {
        std::size_t c = s.find(',', pos);
        if (c == std::string_view::npos) break;
        out.f[out.n++] = s.substr(pos, c - pos);
        pos = c + 1;
    }
    out.f[out.n++] = s.substr(pos);
    const std::string_view rest = out.f[out.n - 1];
    // count adds the commas left in the last field, so it equals the number of fields the whole
    // line would split into, even though n is capped.
    out.count = out.n + std::size_t(std::count(rest.begin(), rest.end(), ','));
    return out;
}

// Checks a record's fields; returns why it cannot be converted, or "".
std::string problemOf(const Fields& f, bool sum, double& t) {
    // A summary's annotation may hold commas: its fields are at least 14.
    const std::size_t want = sum ? kSumFields : kAbvFields;
    // An exact count for ABV and BLW, e.g. a 13-field ABV line gives "ABV needs 12 fields, got
    // 13"; because count is exact and capped only at 14, every index checked below is held in f.
    if (sum ? f.count < want : f.count != want)
        return std::string(f[kFieldType]) + " needs " + std::to_string(want) + " fields, got " +
               std::to_string(f.count);
    // 2.5e11 device seconds is past the year 9999.
    if (!isNumber(f[kFieldSeconds], &t) || t >= 2.5e11 || t <= -2.5e11)
        return "time \"" + std::string(f[kFieldSeconds]) + "\" is not a device time";
    // Every field but the type and the time, up to a summary's annotation, is a number.
    const std::size_t last = sum ? std::size_t(kFieldSumLongitude) : want - 1;
    // For a SUM line last is 12, so the annotation in field 13 is never parsed; for ABV and BLW
    // last is 11; the message numbers fields from 1.
    for (std::size_t i = 0; i <= last; ++i) {
        if (i == kFieldType || i == kFieldSeconds) continue;
        if (!isNumber(f[i])) return "field " + std::to_string(i + 1) + " \"" + std::string(f[i]) + "\" is not a number";
    }
    return {};
}

// The labels are the first n specs in order, which is how the summary gets exactly its 12 column
// names.
std::vector<std::string> labels(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(kSpec[i].label);
    return out;
}

void styleTable(orva::TableModel& t, const std::string& dateFormat, bool includeHeader) {
    for (int c = 0; c < kColumns; ++c) {
        const ColumnSpec& s = kSpec[c];
        // nullptr gives no format and a non-empty string is used as it stands; only the date
        // column's empty string is replaced by dateFormat.
        std::string fmt = s.format == nullptr ? "" : *s.format ? s.format : dateFormat;
        t.setCellStyle(c, s.kind, s.width, fmt);
    }
    t.vertSplit = 3;
    t.writeHeader = includeHeader;
}

}  // namespace

std::optional<OutputType> outputTypeOf(const std::string& fname) {
    std::size_t dot = fname.rfind('.');
    // With no dot the whole name is tested, so a bare "csv" counts as .csv; the ending is
    // lower-cased first, so "DATA.XLSX" is Xlsx.
    std::string ext = dot == std::string::npos ? fname : fname.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "xls") return OutputType::Xls;
    if (ext == "txt") return OutputType::Txt;
    if (ext == "csv") return OutputType::Csv;
    if (ext == "xlsx") return OutputType::Xlsx;
    return std::nullopt;
}

std::string unsupportedTypeText(const std::string& fname) {
    return "The file " + orva::escapeControls(fname) + " must end in .xls, .xlsx, .txt or .csv.";
}

std::string dateNumFormat(const std::string& timeFormat) {
    // An unknown setting is logged and falls back to the 12-hour format instead of failing.
    if (timeFormat == kTimeFormatRegional) return orva::getLocaleFormat();
    if (timeFormat == kTimeFormat24h) return "d mmm yyyy h:mm:ss";
    if (timeFormat != kTimeFormat12h)
        orva::logLine("unknown time format \"" + timeFormat + "\", using the 12-hour format");
    return "d mmm yyyy h:mm:ss AM/PM";
}

RecordConverter::RecordConverter() : summary_(std::make_shared<orva::Rows>()), all_(std::make_shared<orva::Rows>()) {}

void RecordConverter::leaveOut(std::size_t index, const std::string& why, bool unknownType,
                               const std::string& logText) {
    // Unknown types and malformed lines are counted separately, and both keep counting after the
    // kept list is full.
    ++(unknownType ? counts_.unknownType : counts_.skipped);
    // A file of bad lines must not fill the memory or the log: the first few
    // are kept and logged, the rest counted.
    if (counts_.leftOut.size() >= kLeftOutKept) return;
    orva::logLine(logText);
    counts_.leftOut.push_back({index, why});
}

void RecordConverter::add(std::string_view raw, std::size_t index) {
    // A line without a comma is dropped without counting, so it never shows in skipped,
    // unknownType or leftOut.
    if (raw.find(',') == std::string_view::npos) return;  // echoes, blank lines, end markers
    std::string_view line = orva::trimView(raw);
    Fields f = splitCommas(line);
    // With fewer than three fields there is no type or time to judge the line by.
    if (f.n < 3) {
        return leaveOut(index, "fewer than 3 fields", false,
                        "skipping malformed record line (fewer than 3 fields): " + std::string(line));
    }
    bool sum = f[kFieldType] == "SUM";
    // Only SUM, ABV and BLW are converted; the type is compared exactly, so "sum" is unknown.
    if (!sum && f[kFieldType] != "ABV" && f[kFieldType] != "BLW") {
        return leaveOut(index, "unknown record type \"" + std::string(f[kFieldType]) + "\"", true,
                        "skipping unknown data type: " + std::string(f[kFieldType]));
    }
    double t = 0;
    std::string problem = problemOf(f, sum, t);
    if (!problem.empty()) {
        return leaveOut(index, problem, false,
                        "skipping malformed record line (" + problem + "): " + std::string(line));
    }
    orva::Row row(kColumns);
    row[kColRecordType] = orva::Cell(f[kFieldType]);
    // problemOf has already confined t to within 2.5e11 seconds of zero, so the conversion to a
    // date only sees values in that range.
    row[kColDateTime] = orva::Cell(orva::orvaToDatetime(t));
    row[kColRecordId] = orva::Cell(f[kFieldId]);
    if (sum) {
        row[kColAnnotation] = orva::Cell(f[kFieldSumAnnotation]);
        // Average above PAR to zenith angle, in the record's order.
        for (int i = 0; i <= kColZenithAngle - kColAbovePar; ++i)
            row[kColAbovePar + i] = orva::Cell(f[kFieldFirstValue + i]);
        row[kColLatitude] = orva::Cell(f[kFieldSumLatitude]);
        row[kColLongitude] = orva::Cell(f[kFieldSumLongitude]);
        row[kColRawRecordId] = orva::Cell(f[kFieldSumRawId]);
        // The summary gets a copy of the row; the row is moved into all_ only afterwards, so this
        // push_back must stay first.
        summary_->push_back(row);
    } else {
        // Segments 1 to 8 and the external sensor.
        for (int i = 0; i <= kColExternalPar - kColSegment1Par; ++i)
            row[kColSegment1Par + i] = orva::Cell(f[kFieldFirstValue + i]);
    }
    all_->push_back(std::move(row));
}

void RecordConverter::tooLong(std::size_t index, std::uint64_t bytes) {
    // Counts an over-long line as malformed; the log numbers lines from 1 while index counts from
    // 0.
    leaveOut(index, "longer than " + std::to_string(kLongestRecordLine) + " bytes", false,
             orva::strprintf("skipping malformed record line %zu: %llu bytes long", index + 1,
                             static_cast<unsigned long long>(bytes)));
}

// Meant as the last call: counts_ is moved into the result, so the converter's own counts are no
// longer what it collected.
OutputTables RecordConverter::finish(const std::string& timeFormat, bool includeHeader) {
    all_->shrink_to_fit();
    summary_->shrink_to_fit();
    OutputTables out = makeOutputTables(summary_, all_, dateNumFormat(timeFormat), includeHeader);
    counts_.converted = int(all_->size());
    // Lines left out beyond the kept list get one summary log line, e.g. with 25 left out and 10
    // kept the log adds "15 more record lines skipped, not logged".
    const std::size_t leftOut = std::size_t(counts_.skipped) + std::size_t(counts_.unknownType);
    if (leftOut > counts_.leftOut.size())
        orva::logLine(orva::strprintf("%zu more record lines skipped, not logged", leftOut - counts_.leftOut.size()));
    out.counts = std::move(counts_);
    return out;
}

OutputTables buildOutputTables(const std::vector<std::string>& lines, const std::string& timeFormat, bool includeHeader,
                               const orva::CancelCheck& cancelled) {
    RecordConverter converter;
    converter.reserve(lines.size());
    std::size_t sinceCheck = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The cancel check runs once every 4096 lines to keep its cost low, so a list of fewer
        // than 4096 lines is never checked.
        if (cancelled && ++sinceCheck == 4096) {
            sinceCheck = 0;
            if (cancelled()) throw orva::CancelError();
        }
        converter.add(lines[i], i);
    }
    return converter.finish(timeFormat, includeHeader);
}

OutputTables makeOutputTables(std::shared_ptr<orva::Rows> summary, std::shared_ptr<orva::Rows> all,
                              const std::string& dateFormat, bool includeHeader) {
    OutputTables out;
    // Both tables get the same styling, but the summary has only 12 labels while the all-data
    // table has all 23.
    out.summary = std::make_shared<orva::TableModel>(std::move(summary), std::vector<std::string>{},
                                                     labels(kSummaryColumns), "Summary Data");
    out.all =
        std::make_shared<orva::TableModel>(std::move(all), std::vector<std::string>{}, labels(kColumns), "All Data");
    styleTable(*out.summary, dateFormat, includeHeader);
    styleTable(*out.all, dateFormat, includeHeader);
    // converted is the number of rows in All Data, i.e. every accepted record, SUM lines included.
    out.counts.converted = out.all->GetNumberRows();
    return out;
}

const std::vector<std::string>& recordColumnLabels() {
    static const std::vector<std::string> all = labels(kColumns);
    return all;
}

// Returns only the counts; the tables themselves are released once the file is written.
ConvertResult GenOutputTable(const std::vector<std::string>& lines, const std::string& fname,
                             const std::string& timeFormat, bool includeHeader, const orva::CancelCheck& cancelled) {
    return genOutputTables(lines, fname, timeFormat, includeHeader, cancelled).counts;
}

OutputTables genOutputTables(const std::vector<std::string>& lines, const std::string& fname,
                             const std::string& timeFormat, bool includeHeader, const orva::CancelCheck& cancelled) {
    // The ending is checked before any conversion, so a wrong name fails at once;
    // writeOutputTables checks it again for callers that reach it directly.
    if (!outputTypeOf(fname)) throw OutputError(unsupportedTypeText(fname));
    OutputTables tables;
    try {
        tables = buildOutputTables(lines, timeFormat, includeHeader, cancelled);  // the regional format may fail
    } catch (const orva::CancelError&) {
        throw;
    } catch (const std::exception& e) {
        throw OutputError(e.what());
    }
    // The write's counts replace the tables' own, adding the records whose annotations were
    // shortened.
    tables.counts = writeOutputTables(tables, fname, cancelled);
    return tables;
}

ConvertResult writeOutputTables(const OutputTables& tables, const std::string& fname,
                                const orva::CancelCheck& cancelled) {
    std::optional<OutputType> type = outputTypeOf(fname);
    if (!type) throw OutputError(unsupportedTypeText(fname));
    // A file without a record would only replace whatever the name held.
    if (tables.counts.converted == 0) return tables.counts;
    std::vector<std::string> shortened;
    if (*type == OutputType::Xls || *type == OutputType::Xlsx) {
        // Only the spreadsheet types limit a cell, so shortened lists the Record ID of each row
        // whose annotation does not fit; text files keep every annotation whole.
        for (const orva::RowRef row : *tables.all->data) {
            if (!orva::xls::fitsCell(row[kColAnnotation].text())) shortened.emplace_back(row[kColRecordId].text());
        }
    }
    try {
        switch (*type) {
        case OutputType::Xls: {
            orva::xls::Workbook wb;
            tables.summary->addExcelSheet(wb, "Summary Data");
            tables.all->addExcelSheet(wb, "All Data");
            // Both .xls and the text types go through writeFile with the cancel check, so a cancel
            // can stop a long write.
            orva::writeFile(
                fname, [&](orva::ByteSink& out) { wb.write(out); }, cancelled);
            break;
        }
        case OutputType::Xlsx:
            orva::genXlsx(fname, {{"Summary Data", tables.summary.get()}, {"All Data", tables.all.get()}}, cancelled);
            break;
        case OutputType::Txt:
        case OutputType::Csv: {
            // What genText and genCSV write, with the cancel check.
            const std::string separator = *type == OutputType::Txt ? "\t" : ",";
            orva::writeFile(
                fname, [&](orva::ByteSink& out) { tables.all->writeText(out, separator); }, cancelled);
            break;
        }
        }
    } catch (const orva::CancelError&) {
        // A cancel passes through unchanged; any other failure becomes an OutputError carrying its
        // text, which describeFailure reports as a File failure.
        throw;
    } catch (const std::exception& e) {
        throw OutputError(e.what());
    }
    ConvertResult counts = tables.counts;
    counts.shortened = std::move(shortened);
    return counts;
}

std::optional<Notice> shortenedNotice(const ConvertResult& result, const std::string& fname) {
    const std::vector<std::string>& ids = result.shortened;
    // No shortened record means no notice, so the caller shows nothing.
    if (ids.empty()) return std::nullopt;
    constexpr std::size_t kNamed = 10;
    std::string named;
    // Names at most 10 ids: 3 ids give "a, b and c", while 12 give the first ten joined by commas
    // followed by " and 2 more".
    for (std::size_t i = 0; i < std::min(ids.size(), kNamed); ++i) {
        if (i) named += i + 1 == ids.size() ? " and " : ", ";
        named += orva::escapeControls(ids[i]);
    }
    if (ids.size() > kNamed) named += " and " + std::to_string(ids.size() - kNamed) + " more";
    // The wording switches between singular and plural depending on whether exactly one record was
    // shortened.
    return Notice{Notice::Kind::Warning, "Annotations Shortened",
                  std::string(ids.size() == 1 ? "The annotation of record " : "The annotations of records ") + named +
                      (ids.size() == 1 ? " is" : " are") +
                      " longer than the 32,767 characters a cell of an Excel 97-2003 workbook holds, so " +
                      orva::escapeControls(fname) + (ids.size() == 1 ? " holds it" : " holds them") +
                      " shortened. A .csv or .txt file keeps every annotation whole.",
                  true};
}

}  // namespace tq60
