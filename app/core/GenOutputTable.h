// Record lines of a download -> the summary table and the all-records table ->
// the output file the user chose (.xls or .xlsx workbook, tab-delimited .txt
// or comma-delimited .csv).
#pragma once

#include "Cancel.h"
#include "Notice.h"
#include "TableModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tq60 {

// Values of the time_format preference.
extern const char kTimeFormatRegional[];  // "Use Windows Regional and Language Options"
extern const char kTimeFormat24h[];       // "dd Mmm YYYY with 24-hour time"
extern const char kTimeFormat12h[];       // "dd Mmm YYYY with 12-hour time"

// A conversion or write that failed; what() is meant for the user.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record line that was left out, and why.
struct LeftOutLine {
    std::size_t index = 0;  // into the converted lines
    std::string why;
};

struct ConvertResult {
    int converted = 0;                 // rows of the all-records table
    int skipped = 0;                   // malformed record lines
    int unknownType = 0;               // lines of a type other than ABV, BLW and SUM
    std::vector<LeftOutLine> leftOut;  // the first kLeftOutKept skipped and unknown-type lines, in order, each logged
    // Record ids of the records whose annotation a workbook holds shortened
    // (longer than a cell takes); the text files keep every annotation whole.
    std::vector<std::string> shortened;
};

// Columns of a converted record (the all-records table has all 23, the
// summary table the first kSummaryColumnCount).
enum RecordColumn {
    kColRecordType = 0,
    kColDateTime = 1,
    kColAnnotation = 2,
    kColAbovePar = 3,
    kColBelowPar = 4,
    kColTau = 5,
    kColLai = 6,
    kColLeafDistribution = 7,
    kColBeamFraction = 8,
    kColZenithAngle = 9,
    kColLatitude = 10,
    kColLongitude = 11,
    kColSegment1Par = 12,  // to kColSegment1Par + 7: segments 1 to 8
    kColExternalPar = 20,
    kColRecordId = 21,
    kColRawRecordId = 22,
    kRecordColumnCount = 23,
};
constexpr int kSummaryColumnCount = 12;
// The labels of the 23 columns, in order (UTF-8).
const std::vector<std::string>& recordColumnLabels();

enum class OutputType { Xls, Txt, Csv, Xlsx };
// The type named by the text after the file name's last "." (any case).
std::optional<OutputType> outputTypeOf(const std::string& fname);
// "The file NAME must end in .xls, .xlsx, .txt or .csv."
std::string unsupportedTypeText(const std::string& fname);

// Workbook number format of the date column for a time_format value; an
// unknown value is logged and treated as the 12-hour format.
std::string dateNumFormat(const std::string& timeFormat);

struct OutputTables {
    std::shared_ptr<orva::TableModel> summary;  // SUM records, 12 labelled columns
    std::shared_ptr<orva::TableModel> all;      // every converted record, 23 columns
    ConvertResult counts;
};
// Left-out lines kept (and logged) by name; the rest are only counted.
constexpr std::size_t kLeftOutKept = 20;
// The longest record line read from a file; a longer one is a malformed line.
constexpr std::size_t kLongestRecordLine = 65536;

// Record lines to rows, one line at a time (a file need not be held whole).
class RecordConverter {
public:
    RecordConverter();
    void reserve(std::size_t lines) { all_->reserve(lines); }
    // Line `index` (from 0) of the input.
    void add(std::string_view line, std::size_t index);
    // Line `index` was longer than kLongestRecordLine: left out as malformed.
    void tooLong(std::size_t index, std::uint64_t bytes);
    OutputTables finish(const std::string& timeFormat, bool includeHeader);

private:
    void leaveOut(std::size_t index, const std::string& why, bool unknownType, const std::string& logText);
    std::shared_ptr<orva::Rows> summary_, all_;
    ConvertResult counts_;
};

// With a cancel check, throws orva::CancelError once it answers true (looked
// at every few thousand lines).
OutputTables buildOutputTables(const std::vector<std::string>& lines, const std::string& timeFormat, bool includeHeader,
                               const orva::CancelCheck& cancelled = {});
// The two tables over rows already converted (23 cells each), with the
// column styles and the date column's number format `dateFormat`.
OutputTables makeOutputTables(std::shared_ptr<orva::Rows> summary, std::shared_ptr<orva::Rows> all,
                              const std::string& dateFormat, bool includeHeader);

// Converts the lines and writes fname. The file is written under a temporary
// name in the same folder and renamed over fname only when complete, so a
// failure or a cancel leaves an existing file untouched; when no line
// converts, nothing is written (an existing file stays as it was). Throws OutputError,
// or orva::CancelError when `cancelled` answers true during the conversion.
ConvertResult GenOutputTable(const std::vector<std::string>& lines, const std::string& fname,
                             const std::string& timeFormat = kTimeFormat12h, bool includeHeader = true,
                             const orva::CancelCheck& cancelled = {});
// Writes tables already built to fname, by its type: the two sheets of a
// workbook (.xls, .xlsx) or the all-records table as delimited text (.txt,
// .csv), as GenOutputTable does (nothing when they hold no record); the file
// replaces fname only when complete. Returns their counts, with the records
// whose annotations a workbook holds shortened.
ConvertResult writeOutputTables(const OutputTables& tables, const std::string& fname,
                                const orva::CancelCheck& cancelled = {});
// What the user is told when the workbook `fname` holds annotations
// shortened (the records by their ids); nothing when it holds them whole.
std::optional<Notice> shortenedNotice(const ConvertResult& result, const std::string& fname);
// The same, handing back the two tables written (for a viewer).
OutputTables genOutputTables(const std::vector<std::string>& lines, const std::string& fname,
                             const std::string& timeFormat = kTimeFormat12h, bool includeHeader = true,
                             const orva::CancelCheck& cancelled = {});

}  // namespace tq60
