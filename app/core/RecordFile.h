// Record files opened for viewing: the record lines of a download as they
// came, one a line (tq60-cli's raw downloads and the raw copies the utility
// keeps), through the same conversion as a download; and the .txt and .csv
// files the utility writes, by their own columns. Lines that cannot be read
// are counted and named, never dropped silently.
#pragma once

#include "GenOutputTable.h"
#include "Notice.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tq60 {

// The file name of `path` without its folders ("/" or "\\" before it).
std::string baseName(const std::string& path);

// A file that cannot be read at all; what() is meant for the user.
class RecordFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A line of the file that could not be read.
struct UnreadLine {
    int line = 0;  // from 1
    std::string why;
};

struct RecordFile {
    enum class Kind { RecordLines, Delimited };
    Kind kind = Kind::RecordLines;
    OutputTables tables;             // the summary and the all-records table
    std::vector<UnreadLine> unread;  // in file order
};

// Reads the file named `path` (a workbook of the utility's: WorkbookFile.h). Record lines are converted with the date
// format of `timeFormat` (a time_format value); a delimited file keeps the
// date form it was written with. Throws RecordFileError.
RecordFile readRecordFile(const std::string& path, const std::string& timeFormat);
// The same for the file's text; `fileName` tells a .csv from a .txt when the
// text alone does not.
RecordFile parseRecordFile(std::string_view text, const std::string& fileName, const std::string& timeFormat);

// A date and time as the text writers write it ("05 Mar 2012 03:04:05 PM",
// "05 Mar 2012 15:04:05", or "2012-03-05 15:04:05"); `twelveHour` tells
// whether it had AM or PM.
std::optional<orva::OrvaDateTime> parseWrittenDate(std::string_view text, bool* twelveHour = nullptr);

// A download's tables as a record file (its left-out lines counted from 1 in
// the order the records came).
RecordFile downloadedRecords(const OutputTables& tables);

// A table as the viewer shows it: only the labelled columns (the summary
// table's rows hold all 23 cells), rows labelled 1, 2, ...; the cells are
// shared with `table` when no column is left out.
std::shared_ptr<orva::TableModel> viewedTable(const orva::TableModel& table);

// What the user is told about a file opened for viewing: an error when it
// holds no record (nothing is shown then), a warning naming the lines that
// could not be read, or nothing.
std::optional<Notice> recordFileNotice(const RecordFile& file, const std::string& fileName);
// One line about what the viewer shows: "1,204 records, 120 summaries; 3
// lines could not be read".
std::string recordFileSummary(const RecordFile& file);

}  // namespace tq60
