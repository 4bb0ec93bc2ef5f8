// Record files opened for viewing: the record lines of a download as they
// came, one a line (tq60-cli's raw downloads and the raw copies the utility
// keeps), through the same conversion as a download; and the .txt and .csv
// files the utility writes, by their own columns. Lines that cannot be read
// are counted and named, never dropped silently.
#pragma once

#include "Cancel.h"
#include "GenOutputTable.h"
#include "Notice.h"

#include <functional>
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
    std::vector<UnreadLine> unread;  // the first kLeftOutKept lines that could not be read, in file order
    std::size_t unreadCount = 0;     // all of them
};

// Counts line `line` of `file` as not read; the first kLeftOutKept are kept
// and logged (`logText`), the rest only counted.
void addUnread(RecordFile& file, int line, const std::string& why, const std::string& logText);
// Logs how many unread lines of `file` were not logged, when any.
void logUnreadRest(const RecordFile& file);

// Reports how far the reading of a file has come and asks whether to stop;
// both are called on the thread that reads, often.
struct ReadProgress {
    std::function<void(double fraction)> reached;  // 0 to 1
    orva::CancelCheck cancelled;                   // true: the read ends with orva::CancelError
    // Reports `fraction` and throws orva::CancelError when asked to stop.
    void at(double fraction) const;
};

// Reads the file named `path` (a workbook of the utility's: WorkbookFile.h). Record lines are converted with the date
// format of `timeFormat` (a time_format value); a delimited file keeps the
// date form it was written with. Throws RecordFileError, or orva::CancelError
// when `progress` asks to stop.
RecordFile readRecordFile(const std::string& path, const std::string& timeFormat, const ReadProgress& progress = {});

// A record file opened for viewing, or why not.
struct OpenedRecordFile {
    enum class Status { Opened, Failed, Cancelled };
    Status status = Status::Failed;
    RecordFile file;               // Opened
    std::optional<Notice> notice;  // Opened: the lines that could not be read; Failed: why (Cancelled: nothing)
};
// Reads `path` as readRecordFile does, and turns every failure (a file that
// cannot be read, one that holds no record, too little memory, any other
// error) into the message the user is shown.
OpenedRecordFile openRecordFile(const std::string& path, const std::string& timeFormat,
                                const ReadProgress& progress = {});
// What the user is told when the memory ran out opening `path` (logged).
Notice notEnoughMemory(const std::string& path);
// ... and when anything else failed; `detail` (what the failure said, maybe
// nothing) goes to the log only.
Notice openFailed(const std::string& path, const std::string& detail);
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
