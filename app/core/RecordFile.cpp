#include "RecordFile.h"

#include "DelimitedText.h"
#include "RecordLines.h"
#include "RegularFile.h"
#include "TextUtil.h"
#include "WorkbookFile.h"
#include "orvaLogging.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tq60 {

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Files are read whole; anything larger than this is not a record file.
constexpr std::uintmax_t kMaxFileBytes = 512u << 20;
// Lines named in the warning; the rest are counted.
constexpr std::size_t kLinesNamed = 10;

bool isRecordType(std::string_view s) { return s == "ABV" || s == "BLW" || s == "SUM"; }

std::string counted(long long n, const char* one, const char* many) {
    return orva::withThousands(n) + " " + (n == 1 ? one : many);
}

// The first line with text, and how the file's fields are separated: a tab or
// a comma for a delimited file, nothing for record lines.
std::optional<char> delimiterOf(std::string_view text, const std::string& fileName) {
    std::string_view first;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) lf = text.size();
        first = orva::trimView(text.substr(pos, lf - pos));
        if (!first.empty()) break;
        pos = lf + 1;
    }
    if (first.find('\t') != std::string_view::npos) return '\t';
    std::string_view head = first.substr(0, first.find(','));
    if (head == "Record Type" || head == "\"Record Type\"" || isRecordType(head)) return ',';
    // Nothing tells: the name does.
    if (first.empty()) {
        auto type = outputTypeOf(fileName);
        if (type == OutputType::Csv) return ',';
        if (type == OutputType::Txt) return '\t';
    }
    return std::nullopt;
}

// Record lines as they come: the converted ones into the tables, the others
// counted by their line numbers.
class RecordLinesInput {
public:
    explicit RecordLinesInput(RecordFile& file) : file_(file) { file_.kind = RecordFile::Kind::RecordLines; }
    LineHandlers handlers() {
        return {[this](std::string_view raw, std::size_t index) {
                    const std::string_view line = orva::trimView(raw);
                    if (line.empty()) return;
                    if (line.find(',') == std::string_view::npos) {
                        addUnread(file_, int(index + 1), "not a record line",
                                  "not a record line (line " + std::to_string(index + 1) + "): " + std::string(line));
                        return;
                    }
                    converter_.add(line, index);
                },
                [this](std::size_t index, std::uint64_t bytes) { converter_.tooLong(index, bytes); },
                {}};
    }
    void finish(const std::string& timeFormat) {
        logUnreadRest(file_);
        file_.tables = converter_.finish(timeFormat, true);
        const ConvertResult& counts = file_.tables.counts;
        for (const LeftOutLine& left : counts.leftOut) file_.unread.push_back({int(left.index + 1), left.why});
        file_.unreadCount += std::size_t(counts.skipped) + std::size_t(counts.unknownType);
        std::sort(file_.unread.begin(), file_.unread.end(),
                  [](const UnreadLine& a, const UnreadLine& b) { return a.line < b.line; });
        // Each kind kept its first lines; the first of both are the first of all.
        if (file_.unread.size() > kLeftOutKept) file_.unread.resize(kLeftOutKept);
    }

private:
    RecordFile& file_;
    RecordConverter converter_;
};

RecordFile readRecordLines(std::string_view text, const std::string& timeFormat) {
    RecordFile file;
    RecordLinesInput input(file);
    splitLines(text, input.handlers());
    input.finish(timeFormat);
    return file;
}

RecordFile readDelimitedFile(std::string_view text, char separator, const ReadProgress& progress) {
    const std::vector<std::string>& labels = recordColumnLabels();
    RecordFile file;
    file.kind = RecordFile::Kind::Delimited;
    auto summary = std::make_shared<orva::Rows>();
    auto all = std::make_shared<orva::Rows>();
    std::vector<int> columnOf;  // file column -> record column, -1: not shown
    std::optional<bool> twelveHour;
    bool first = true;
    auto unread = [&](int line, const std::string& why) {
        addUnread(file, line, why, "cannot read line " + std::to_string(line) + ": " + why);
    };
    const double lines = double(std::count(text.begin(), text.end(), '\n') + 1);

    orva::readDelimited(text, separator, [&](const orva::DelimitedRecord& r) {
        if (r.line % 4096 == 0) progress.at(0.5 + 0.5 * r.line / lines);
        if (r.problem.empty() && r.fields.size() == 1 && orva::trimView(r.fields[0]).empty()) return;  // blank line
        if (first) {
            first = false;
            if (r.problem.empty() && r.fields[0] == labels[kColRecordType]) {
                for (const std::string& label : r.fields) {
                    auto it = std::find(labels.begin(), labels.end(), label);
                    columnOf.push_back(it == labels.end() ? -1 : int(it - labels.begin()));
                    if (it == labels.end()) orva::logLine("column \"" + label + "\" is not a record column; not shown");
                }
                if (std::find(columnOf.begin(), columnOf.end(), int(kColDateTime)) == columnOf.end())
                    throw RecordFileError("The file has no \"Date and Time\" column.");
                return;
            }
            for (int c = 0; c < kRecordColumnCount; ++c) columnOf.push_back(c);
        }
        if (!r.problem.empty()) return unread(r.line, r.problem);
        if (r.fields.size() != columnOf.size())
            return unread(
                r.line, std::to_string(r.fields.size()) + " fields, " + std::to_string(columnOf.size()) + " expected");
        orva::Row row(kRecordColumnCount);
        for (std::size_t i = 0; i < r.fields.size(); ++i) {
            // A text our writers guarded against spreadsheet formulas reads as it was typed.
            if (columnOf[i] >= 0) row[columnOf[i]] = orva::Cell(orva::withoutFormulaGuard(r.fields[i]));
        }
        const std::string_view type = row[kColRecordType].text();
        if (!isRecordType(type)) return unread(r.line, "unknown record type \"" + std::string(type) + "\"");
        bool twelve = false;
        auto when = parseWrittenDate(row[kColDateTime].text(), &twelve);
        if (!when) return unread(r.line, "\"" + std::string(row[kColDateTime].text()) + "\" is not a date and time");
        if (!twelveHour) twelveHour = twelve;
        row[kColDateTime] = orva::Cell(*when);
        if (type == "SUM") summary->push_back(row);
        all->push_back(std::move(row));
    });
    logUnreadRest(file);
    if (first) return file;  // nothing but blank lines
    file.tables = makeOutputTables(summary, all,
                                   dateNumFormat(twelveHour.value_or(true) ? kTimeFormat12h : kTimeFormat24h), true);
    file.tables.counts.skipped = int(file.unreadCount);
    return file;
}

bool readNumber(std::string_view& s, int digitsMin, int digitsMax, int& value) {
    int n = 0;
    value = 0;
    while (n < digitsMax && n < int(s.size()) && s[n] >= '0' && s[n] <= '9') value = value * 10 + (s[n++] - '0');
    if (n < digitsMin) return false;
    s.remove_prefix(n);
    return true;
}

bool take(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

int daysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

void addUnread(RecordFile& file, int line, const std::string& why, const std::string& logText) {
    if (file.unreadCount++ >= kLeftOutKept) return;
    orva::logLine(logText);
    file.unread.push_back({line, why});
}

void logUnreadRest(const RecordFile& file) {
    if (file.unreadCount > file.unread.size())
        orva::logLine(std::to_string(file.unreadCount - file.unread.size()) +
                      " more lines could not be read, not logged");
}

void ReadProgress::at(double fraction) const {
    if (cancelled && cancelled()) throw orva::CancelError();
    if (reached) reached(fraction);
}

std::optional<orva::OrvaDateTime> parseWrittenDate(std::string_view text, bool* twelveHour) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string_view s = orva::trimView(text);
    orva::OrvaDateTime dt;
    bool twelve = false;
    if (s.size() >= 5 && s[4] == '-') {  // 2012-03-05 15:04:05
        if (!readNumber(s, 4, 4, dt.year) || !take(s, '-') || !readNumber(s, 1, 2, dt.month) || !take(s, '-') ||
            !readNumber(s, 1, 2, dt.day) || !take(s, ' '))
            return std::nullopt;
    } else {  // 05 Mar 2012
        if (!readNumber(s, 1, 2, dt.day) || !take(s, ' ') || s.size() < 4) return std::nullopt;
        dt.month = 0;
        for (int m = 0; m < 12; ++m) {
            if (orva::startsWithNoCase(s, months[m])) dt.month = m + 1;
        }
        if (!dt.month) return std::nullopt;
        s.remove_prefix(3);
        if (!take(s, ' ') || !readNumber(s, 4, 4, dt.year) || !take(s, ' ')) return std::nullopt;
    }
    if (!readNumber(s, 1, 2, dt.hour) || !take(s, ':') || !readNumber(s, 2, 2, dt.minute) || !take(s, ':') ||
        !readNumber(s, 2, 2, dt.second))
        return std::nullopt;
    if (!s.empty()) {
        const bool pm = orva::startsWithNoCase(s, " PM");
        if (!(pm || orva::startsWithNoCase(s, " AM")) || s.size() != 3 || dt.hour < 1 || dt.hour > 12)
            return std::nullopt;
        twelve = true;
        dt.hour = dt.hour % 12 + (pm ? 12 : 0);
    }
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > daysIn(dt.year, dt.month) || dt.hour > 23 ||
        dt.minute > 59 || dt.second > 59)
        return std::nullopt;
    if (twelveHour) *twelveHour = twelve;
    return dt;
}

RecordFile parseRecordFile(std::string_view text, const std::string& fileName, const std::string& timeFormat) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark from an editor
    const std::optional<char> separator = delimiterOf(text, fileName);
    RecordFile file = separator ? readDelimitedFile(text, *separator, {}) : readRecordLines(text, timeFormat);
    if (!file.tables.all)
        file.tables = makeOutputTables(std::make_shared<orva::Rows>(), std::make_shared<orva::Rows>(),
                                       dateNumFormat(timeFormat), true);
    return file;
}

namespace {

ssize_t readSome(int fd, char* into, std::size_t n) {
#ifdef _WIN32
    return ::_read(fd, into, static_cast<unsigned>(n));
#else
    return ::read(fd, into, n);
#endif
}

// Up to `n` more bytes of `fd` appended to `text`; false at the end of the file.
bool readMore(int fd, std::string& text, std::size_t n, const std::string& path) {
    const std::size_t had = text.size();
    text.resize(had + n);
    ssize_t got;
    while ((got = readSome(fd, text.data() + had, n)) < 0 && errno == EINTR) {}
    if (got < 0) throw RecordFileError("Cannot read " + path + ": " + std::strerror(errno) + ".");
    text.resize(had + static_cast<std::size_t>(got));
    return got > 0;
}

}  // namespace

RecordFile readRecordFile(const std::string& path, const std::string& timeFormat, const ReadProgress& progress) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(nullptr, std::fclose);
    try {
        f.reset(orva::openRegularFile(path, orva::OpenFor::Reading));  // a pipe is refused, never waited on
    } catch (const orva::FileError& e) {
        throw RecordFileError("Cannot open " + path + ": " + e.what() + ".");
    }
    if (const std::optional<WorkbookKind> kind = workbookKindOf(path)) {
        try {
            return readWorkbookFile(path, *kind, timeFormat, progress);
        } catch (const RecordFileError& e) {
            throw RecordFileError("Cannot show " + path + ". " + e.what());
        }
    }
    const int fd = ::fileno(f.get());
    struct stat st {};
    const std::uintmax_t size = ::fstat(fd, &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
    if (size > kMaxFileBytes) throw RecordFileError(path + " is too large to be a file of TQ-60 records.");
    // The first lines tell record lines from a delimited file; record lines
    // are converted as they are read, never held whole.
    std::string text;
    bool more = true;
    while (more && text.size() < (1u << 16)) more = readMore(fd, text, 1u << 16, path);
    try {
        if (text.substr(0, 3) != "\xEF\xBB\xBF" && !delimiterOf(text, path) && !orva::trimView(text).empty()) {
            RecordFile file;
            RecordLinesInput input(file);
            LineHandlers handlers = input.handlers();
            handlers.advanced = [&](std::uint64_t bytes) {
                if (progress.reached && size) progress.reached(std::min(1.0, double(bytes) / double(size)));
            };
            try {
                if (more) {
                    readLines(fd, handlers, progress.cancelled, text);
                } else {
                    splitLines(text, handlers);
                }
            } catch (const LineReadError& e) {
                throw RecordFileError("Cannot read " + path + ": " + e.what() + ".");
            }
            input.finish(timeFormat);
            if (!file.tables.all)
                file.tables = makeOutputTables(std::make_shared<orva::Rows>(), std::make_shared<orva::Rows>(),
                                               dateNumFormat(timeFormat), true);
            return file;
        }
        while (more) {
            progress.at(size ? 0.5 * double(text.size()) / double(size) : 0);
            more = readMore(fd, text, 1u << 20, path);
            if (text.size() > kMaxFileBytes)
                throw RecordFileError(path + " is too large to be a file of TQ-60 records.");
        }
        std::string_view view = text;
        if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);  // a byte-order mark from an editor
        if (const std::optional<char> separator = delimiterOf(view, path)) {
            RecordFile file = readDelimitedFile(view, *separator, progress);
            if (!file.tables.all)
                file.tables = makeOutputTables(std::make_shared<orva::Rows>(), std::make_shared<orva::Rows>(),
                                               dateNumFormat(timeFormat), true);
            return file;
        }
        return parseRecordFile(text, path, timeFormat);
    } catch (const RecordFileError& e) {
        throw RecordFileError("Cannot show " + path + ". " + e.what());
    }
}

Notice notEnoughMemory(const std::string& path) {
    const std::string why = "There is not enough memory to show " + baseName(path) +
                            ". Close other programs or viewers and try again, or open a smaller file.";
    orva::logLine(why);
    return Notice{Notice::Kind::Error, "Open Record File", why, true};
}

Notice openFailed(const std::string& path, const std::string& detail) {
    orva::logLine("opening " + path + " failed: " + (detail.empty() ? "an unknown error" : detail));
    return Notice{Notice::Kind::Error, "Open Record File",
                  "Cannot show " + baseName(path) + ": reading it failed unexpectedly." +
                      (detail.empty() ? "" : " The log holds the details."),
                  true};
}

OpenedRecordFile openRecordFile(const std::string& path, const std::string& timeFormat, const ReadProgress& progress) {
    OpenedRecordFile opened;
    try {
        opened.file = readRecordFile(path, timeFormat, progress);
        opened.notice = recordFileNotice(opened.file, path);
        if (!opened.notice || opened.notice->kind != Notice::Kind::Error)
            opened.status = OpenedRecordFile::Status::Opened;
        return opened;
    } catch (const orva::CancelError&) {
        orva::logLine("opening " + path + " cancelled");
        return {OpenedRecordFile::Status::Cancelled, RecordFile{}, std::nullopt};
    } catch (const RecordFileError& e) {
        orva::logLine(e.what());
        return {OpenedRecordFile::Status::Failed, RecordFile{},
                Notice{Notice::Kind::Error, "Open Record File", e.what(), true}};
    } catch (const std::bad_alloc&) {
        return {OpenedRecordFile::Status::Failed, RecordFile{}, notEnoughMemory(path)};
    } catch (const std::exception& e) {
        return {OpenedRecordFile::Status::Failed, RecordFile{}, openFailed(path, e.what())};
    } catch (...) {
        return {OpenedRecordFile::Status::Failed, RecordFile{}, openFailed(path, "")};
    }
}

RecordFile downloadedRecords(const OutputTables& tables) {
    RecordFile file;
    file.tables = tables;
    for (const LeftOutLine& left : tables.counts.leftOut) file.unread.push_back({int(left.index) + 1, left.why});
    file.unreadCount = std::size_t(tables.counts.skipped) + std::size_t(tables.counts.unknownType);
    return file;
}

std::shared_ptr<orva::TableModel> viewedTable(const orva::TableModel& table) {
    auto view = std::make_shared<orva::TableModel>(table);
    const std::size_t columns = table.colLabels.size();
    if (table.GetNumberCols() > static_cast<int>(columns)) {
        auto rows = std::make_shared<orva::Rows>();
        rows->reserve(table.data->size());
        for (const orva::RowRef row : *table.data) rows->push_back(row.cells(columns));
        view->data = rows;
    }
    view->rowLabels.clear();
    view->rowNumberPrefix = "";
    return view;
}

std::optional<Notice> recordFileNotice(const RecordFile& file, const std::string& fileName) {
    const std::string name = baseName(fileName);
    const std::size_t unread = file.unreadCount;
    if (file.tables.all->GetNumberRows() == 0) {
        std::string text = name + " holds no TQ-60 records.";
        if (unread)
            text = "No TQ-60 record could be read from " + name + ": " +
                   (unread == 1 ? std::string("its one line with text is not a record")
                                : "none of its " + orva::withThousands(long(unread)) + " lines with text is a record") +
                   " (line " + std::to_string(file.unread[0].line) + ": " + file.unread[0].why + ").";
        return Notice{Notice::Kind::Error, "Open Record File", text, true};
    }
    if (!unread) return std::nullopt;
    std::string text = (unread == 1 ? std::string("1 line of ") + name + " could not be read and is not shown:"
                                    : orva::withThousands(long(unread)) + " lines of " + name +
                                          " could not be read and are not shown:");
    for (std::size_t i = 0; i < std::min(file.unread.size(), kLinesNamed); ++i)
        text += "\nline " + std::to_string(file.unread[i].line) + ": " + file.unread[i].why;
    if (unread > kLinesNamed) text += "\n... and " + orva::withThousands(long(unread - kLinesNamed)) + " more.";
    return Notice{Notice::Kind::Warning, "Unreadable Lines", text, true};
}

std::string recordFileSummary(const RecordFile& file) {
    std::string text = counted(file.tables.all->GetNumberRows(), "record", "records") + ", " +
                       counted(file.tables.summary->GetNumberRows(), "summary", "summaries");
    const long long unread = static_cast<long long>(file.unreadCount);
    if (unread) text += "; " + counted(unread, "line", "lines") + " could not be read";
    return text;
}

}  // namespace tq60
