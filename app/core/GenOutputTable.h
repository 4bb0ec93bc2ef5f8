// Record lines of a download -> the summary table and the all-records table ->
// the output file the user chose (.xls workbook, tab-delimited .txt or
// comma-delimited .csv).
#pragma once

#include "Cancel.h"
#include "TableModel.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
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
    int converted = 0;    // rows of the all-records table
    int skipped = 0;      // malformed record lines, each logged
    int unknownType = 0;  // lines of a type other than ABV, BLW and SUM, each logged
    std::vector<LeftOutLine> leftOut;  // the skipped and unknown-type lines, in order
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
    kColRecordId = 21,
    kRecordColumnCount = 23,
};
constexpr int kSummaryColumnCount = 12;
// The labels of the 23 columns, in order (UTF-8).
const std::vector<std::string>& recordColumnLabels();

enum class OutputType { Xls, Txt, Csv };
// The type named by the text after the file name's last "." (any case).
std::optional<OutputType> outputTypeOf(const std::string& fname);

// Workbook number format of the date column for a time_format value; an
// unknown value is logged and treated as the 12-hour format.
std::string dateNumFormat(const std::string& timeFormat);

struct OutputTables {
    std::shared_ptr<orva::TableModel> summary;  // SUM records, 12 labelled columns
    std::shared_ptr<orva::TableModel> all;      // every converted record, 23 columns
    ConvertResult counts;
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
// failure or a cancel leaves an existing file untouched. Throws OutputError,
// or orva::CancelError when `cancelled` answers true during the conversion.
ConvertResult GenOutputTable(const std::vector<std::string>& lines, const std::string& fname,
                             const std::string& timeFormat = kTimeFormat12h, bool includeHeader = true,
                             const orva::CancelCheck& cancelled = {});
// The same, handing back the two tables written (for a viewer).
OutputTables genOutputTables(const std::vector<std::string>& lines, const std::string& fname,
                             const std::string& timeFormat = kTimeFormat12h, bool includeHeader = true,
                             const orva::CancelCheck& cancelled = {});

}  // namespace tq60
