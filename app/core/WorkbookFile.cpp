/*
 * Reads the "All Data" sheet of an .xls or .xlsx workbook into a RecordFile of TQ-60 records.
 * workbookKindOf picks the format from the first bytes of the file. readWorkbookFile then sends
 * .xls through XlsBook, and .xlsx through Zip and XmlStream, which stream workbook.xml, then
 * sharedStrings.xml, then the sheet part. Both readers turn each sheet row into SheetCells and
 * hand it to one RecordSheet, which maps the columns, checks record types and dates, and keeps
 * unreadable rows as unread lines. A workbook beyond any of the size limits below fails with a
 * RecordFileError that names the limit.
 */
#include "WorkbookFile.h"

#include "CompoundFileCheck.h"
#include "TextUtil.h"
#include "XlsBook.h"
#include "orvaLogging.h"

#include <expat.h>
#include <unzip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tq60 {

// notOurs ends each of its messages with this sentence.
const char kViewerOpens[] =
    "The viewer opens the .xls and .xlsx workbooks and the .txt and .csv files written by the TQ-60 Utility, and "
    "raw record lines (.raw).";

namespace {

// This is the only sheet read. Both readers find it by name and throw notOurs when it is absent.
constexpr const char* kAllData = "All Data";
// What a workbook may claim, well beyond what the utility writes (a sheet of
// at most 1,048,576 rows of 23 columns, a text cell of at most 32,767
// characters); a workbook beyond any of them is refused before it can fill
// the memory.
// The uncompressed XML read from an .xlsx at most.
constexpr std::uint64_t kMaxXmlBytes = 2048ull << 20;
constexpr std::int64_t kMaxRows = 1048576;  // a sheet's rows
constexpr int kMaxColumns = 1024;           // columns A to AMJ
constexpr std::size_t kMaxCellChars = 32767;
// 4 << 20 is 4,194,304 entries. SharedStrings and XlsBook both stop there, and a cell's shared
// index is read only up to it.
constexpr std::size_t kMaxSharedStrings = 4u << 20;
constexpr std::uint64_t kMaxTextBytes = 256u << 20;  // of the shared strings, and of the text cells kept
// .xls files larger than this are no workbooks of the utility's (a full sheet is about 30 MB).
constexpr std::uint64_t kMaxXlsBytes = 512u << 20;

// A cell as a workbook holds it.
struct SheetCell {
    // Only `text` matters for Text and only `number` for Number. An Empty cell is skipped by
    // RecordSheet.
    enum class Kind { Empty, Text, Number } kind = Kind::Empty;
    std::string text;
    double number = 0;
};
using SheetRow = std::vector<SheetCell>;

// Only the file name is shown, as in "book.xlsx is not a workbook written by the TQ-60 Utility: it
// has no "All Data" sheet. " followed by kViewerOpens.
RecordFileError notOurs(const std::string& path, const std::string& why) {
    return RecordFileError(baseName(path) + " is not a workbook written by the TQ-60 Utility: " + why + ". " +
                           kViewerOpens);
}

RecordFileError damaged(const std::string& why) { return RecordFileError("The workbook is damaged: " + why + "."); }

// A workbook that claims more than the viewer reads: `what` names the limit.
RecordFileError beyondLimit(const std::string& what) {
    // `what` continues the sentence "The workbook ...". For example, "is larger than the 512 MB
    // the viewer reads".
    return RecordFileError("The workbook " + what +
                           ". The TQ-60 Utility never writes such a workbook; open one that it wrote.");
}

RecordFileError tooManySharedTexts() {
    return beyondLimit("holds more shared texts than the " + orva::withThousands(kMaxSharedStrings) +
                       " the viewer reads");
}
RecordFileError tooMuchSharedText() {
    // Shifting by 20 turns the byte limit into 256, so the message speaks of MB.
    return beyondLimit("holds more than the " + orva::withThousands(kMaxTextBytes >> 20) +
                       " MB of shared text the viewer reads");
}
RecordFileError textTooLong() {
    return beyondLimit("holds a text longer than the " + orva::withThousands(kMaxCellChars) +
                       " characters a cell holds");
}

// UTF-16 units of UTF-8 text (as a workbook counts a cell's characters).
std::size_t charactersOf(const char* s, std::size_t n) {
    // Each byte that is not a continuation byte (10xxxxxx) starts a character. A lead byte of a
    // four-byte sequence counts 2, because such a character takes a surrogate pair in UTF-16. "aé"
    // is 3 bytes and 2 units.
    std::size_t units = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Decimals shown by a column's number format ("0.000" shows 3).
int decimalsOf(const std::string& format) {
    // Only the zeros straight after the first dot are counted. "0.0#" gives 1, and "0" or
    // "General" gives 0.
    const std::size_t dot = format.find('.');
    if (dot == std::string::npos) return 0;
    std::size_t n = 0;
    while (dot + 1 + n < format.size() && format[dot + 1 + n] == '0') ++n;
    return int(n);
}

std::optional<orva::OrvaDateTime> dateOfSerial(double serial) {
    // NaN, infinity and serials outside the range give nothing, so the caller drops the row as
    // unread. Serial 100.75 splits into day 100 and 64,800 seconds (18:00).
    if (!std::isfinite(serial) || serial < 61 || serial > 2958466) return std::nullopt;  // 1900-03-01 .. 9999
    double days = std::floor(serial);
    long long seconds = std::llround((serial - days) * 86400.0);
    // Rounding can reach a full day. A fraction of 0.999999999 rounds to 86,400 seconds, which
    // becomes 00:00:00 of the next day rather than 24:00:00.
    if (seconds >= 86400) days += 1, seconds -= 86400;
    return orva::unixToFields((static_cast<long long>(days) - 25569) * 86400 + seconds);
}

// Builds the record file from the rows of an "All Data" sheet: a label row
// of record columns (or none, then all 23 in order), then one row a record.
class RecordSheet {
public:
    // Rows must arrive in sheet order, and finish() is called once after the last one. `path` only
    // names the file in messages.
    explicit RecordSheet(const std::string& path) : path_(path) {}

    // `line` is the 1-based sheet row. It is used only in the unread message for that row.
    void row(int line, const SheetRow& cells) {
        // All-empty rows are dropped before the header check, so blank rows above the labels do
        // not make the sheet read as headerless.
        if (std::all_of(cells.begin(), cells.end(),
                        [](const SheetCell& c) { return c.kind == SheetCell::Kind::Empty; }))
            return;
        const auto& labels = recordColumnLabels();
        if (first_) {
            first_ = false;
            // The first non-empty row is taken as a label row only when its first cell is exactly
            // the record-type label.
            if (!cells.empty() && cells[0].kind == SheetCell::Kind::Text && cells[0].text == labels[kColRecordType]) {
                for (const SheetCell& c : cells) {
                    auto it = std::find(labels.begin(), labels.end(), c.text);
                    // Unknown labels and non-text cells map to -1, and their columns are ignored.
                    // A label that appears twice fills the same record column, and the later cell
                    // wins.
                    columnOf_.push_back(c.kind == SheetCell::Kind::Text && it != labels.end() ? int(it - labels.begin())
                                                                                              : -1);
                }
                // A Date and Time column is demanded only of a labelled sheet. A headerless sheet
                // gets every column in order.
                if (std::find(columnOf_.begin(), columnOf_.end(), int(kColDateTime)) == columnOf_.end())
                    throw notOurs(path_, "its \"All Data\" sheet has no \"Date and Time\" column");
                return;
            }
            // Without labels, this first row is itself a record and goes on to be read below.
            for (int c = 0; c < kRecordColumnCount; ++c) columnOf_.push_back(c);
        }
        orva::Row out(kRecordColumnCount);
        // Cells beyond the mapped columns are ignored, so a data row longer than the label row
        // loses its extra cells.
        for (std::size_t i = 0; i < cells.size() && i < columnOf_.size(); ++i) {
            const int col = columnOf_[i];
            if (col < 0 || cells[i].kind == SheetCell::Kind::Empty) continue;
            if (col == kColDateTime) {
                // A number is read as a serial date. Text must parse as a date in the utility's
                // written form.
                auto when = cells[i].kind == SheetCell::Kind::Number ? dateOfSerial(cells[i].number)
                                                                     : parseWrittenDate(cells[i].text);
                // One bad date drops the whole row as unread, together with the cells already read
                // from it.
                if (!when) return unread(line, "the date and time is not one");
                out[col] = orva::Cell(*when);
            } else if (cells[i].kind == SheetCell::Kind::Number) {
                // A number becomes text with its column's decimals, so it matches what a text or
                // CSV file of the utility holds.
                out[col] = orva::Cell(numberText(col, cells[i].number));
            } else {
                // Text bytes add up over the whole sheet, not per row, so many rows of modest text
                // also reach the limit.
                textBytes_ += cells[i].text.size();
                if (textBytes_ > kMaxTextBytes)
                    throw beyondLimit("holds more than the " + orva::withThousands(kMaxTextBytes >> 20) +
                                      " MB of text the viewer reads");
                out[col] = orva::Cell(cells[i].text);
            }
        }
        // A row with no record-type cell reads as an empty type and is refused as unknown.
        const std::string_view type = out[kColRecordType].text();
        if (type != "ABV" && type != "BLW" && type != "SUM")
            return unread(line, "unknown record type \"" + std::string(type) + "\"");
        if (!out[kColDateTime].isDateTime()) return unread(line, "no date and time");
        // SUM rows go to both lists. all_ receives every accepted record in sheet order.
        if (type == "SUM") summary_->push_back(out);
        all_->push_back(std::move(out));
    }

    RecordFile finish(const std::string& dateFormat) {
        // file_ is moved out, so a second call would give a file without the unread lines.
        RecordFile file = std::move(file_);
        logUnreadRest(file);
        file.kind = RecordFile::Kind::Delimited;
        file.tables = makeOutputTables(summary_, all_, dateFormat, true);
        // The skipped count is the number of rows refused as unread.
        file.tables.counts.skipped = int(file.unreadCount);
        return file;
    }

private:
    void unread(int line, const std::string& why) {
        // addUnread gets the short reason and a full log line naming the row and the file.
        addUnread(file_, line, why, "cannot read row " + std::to_string(line) + " of " + path_ + ": " + why);
    }
    // A number as its column's format shows it (the record ids whole).
    static std::string numberText(int col, double v) {
        // This is built once, on first use, from the cell styles of an empty output table, so the
        // decimals follow the writer's number formats. A column with no style gets 0. For example,
        // 3.14159 in a column formatted "0.00" gives "3.14".
        static const std::vector<int> decimals = [] {
            std::vector<int> d;
            auto tables = makeOutputTables(std::make_shared<orva::Rows>(), std::make_shared<orva::Rows>(), "", true);
            for (int c = 0; c < kRecordColumnCount; ++c) {
                auto it = tables.all->cellStyles.find(c);
                d.push_back(it == tables.all->cellStyles.end() ? 0 : decimalsOf(it->second.numFormat));
            }
            return d;
        }();
        return orva::strprintf("%.*f", decimals[col], v);
    }

    std::string path_;
    bool first_ = true;
    std::vector<int> columnOf_;
    std::shared_ptr<orva::Rows> summary_ = std::make_shared<orva::Rows>();
    std::shared_ptr<orva::Rows> all_ = std::make_shared<orva::Rows>();
    RecordFile file_;  // its unread lines
    std::uint64_t textBytes_ = 0;
};

// --- .xls through FreeXL ---

RecordFile readXls(const std::string& path, const std::string& dateFormat, const ReadProgress& progress) {
    std::error_code error;
    // file_size gives the largest value on failure, and !error keeps such a failure from reading
    // as too large. An unreadable file is then left to workbookStream.
    if (std::filesystem::file_size(std::filesystem::u8path(path), error) > kMaxXlsBytes && !error)
        throw beyondLimit("is larger than the " + orva::withThousands(kMaxXlsBytes >> 20) + " MB the viewer reads");
    std::string fault;
    // When no stream comes back, `fault` holds the reason used in the damaged message.
    std::optional<std::string> stream = workbookStream(path, fault);
    if (!stream) throw damaged(fault);
    progress.at(0);
    try {
        // XlsBook gets the same shared-text and cell limits as the .xlsx reader, and reports them
        // as XlsBookLimit.
        const XlsBook book(std::move(*stream), {kMaxSharedStrings, kMaxTextBytes, kMaxCellChars});
        const std::vector<std::string>& names = book.sheetNames();
        const auto all = std::find(names.begin(), names.end(), kAllData);
        if (all == names.end()) throw notOurs(path, "it has no \"All Data\" sheet");
        RecordSheet sheet(path);
        SheetRow cells;
        book.readSheet(
            std::size_t(all - names.begin()),
            [&](std::uint32_t row, const std::vector<XlsCell>& in) {
                // The cells are reset for each row, so kinds other than Text and Number stay
                // Empty.
                cells.assign(in.size(), SheetCell{});
                for (std::size_t c = 0; c < in.size(); ++c) {
                    if (in[c].kind == XlsCell::Kind::Text) cells[c] = {SheetCell::Kind::Text, in[c].text, 0};
                    if (in[c].kind == XlsCell::Kind::Number) cells[c] = {SheetCell::Kind::Number, "", in[c].number};
                }
                // XlsBook counts rows from 0, while RecordSheet reports 1-based sheet rows.
                sheet.row(int(row) + 1, cells);
            },
            [&](double fraction) { progress.at(fraction); });
        return sheet.finish(dateFormat);
    } catch (const XlsBookLimit& e) {
        // Each limit becomes the same message that the .xlsx reader gives for it.
        throw e.which == XlsBookLimit::SharedTexts ? tooManySharedTexts()
        : e.which == XlsBookLimit::TextBytes       ? tooMuchSharedText()
                                                   : textTooLong();
    } catch (const XlsBookError& e) {
        const std::string why = e.what();
        // A reason that starts with "it is " completes notOurs' sentence after "...Utility: ". Any
        // other reason is reported as damage.
        throw why.rfind("it is ", 0) == 0 ? notOurs(path, why) : damaged(why);
    }
}

// --- .xlsx through minizip and expat ---

class Zip {
public:
    // unzOpen64 gives null when the file cannot be opened as a zip archive. ok() reports this, and
    // the destructor closes only an open archive.
    explicit Zip(const std::string& path) : zip_(unzOpen64(path.c_str())) {}
    ~Zip() {
        if (zip_) unzClose(zip_);
    }
    bool ok() const { return zip_ != nullptr; }
    // Streams the member `name` to `sink`, telling `progress` how far it has
    // come; false when it is not there.
    bool read(const std::string& name, const std::function<void(const char*, std::size_t)>& sink,
              const ReadProgress& progress = {}) {
        if (unzLocateFile(zip_, name.c_str(), 0) != UNZ_OK || unzOpenCurrentFile(zip_) != UNZ_OK) return false;
        unz_file_info64 info{};
        // The size serves only the progress fraction. When it cannot be read, it is 0 and the
        // fraction stays at 0.
        const double size = unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK
                                ? double(info.uncompressed_size)
                                : 0;
        std::vector<char> buf(1 << 16);
        std::uint64_t total = 0;
        int n = 0;
        while ((n = unzReadCurrentFile(zip_, buf.data(), unsigned(buf.size()))) > 0) {
            try {
                // Progress is reported before each 64 KiB chunk. Whatever progress or sink throws
                // closes the current member before it passes on.
                progress.at(size > 0 ? std::min(1.0, double(total) / size) : 0);
            } catch (...) {
                unzCloseCurrentFile(zip_);
                throw;
            }
            total += std::uint64_t(n);
            // The total is checked before the chunk reaches `sink`, so nothing past 2 GiB of
            // unpacked data is ever parsed.
            if (total > kMaxXmlBytes) {
                unzCloseCurrentFile(zip_);
                throw RecordFileError(name + " is too large to be a sheet of TQ-60 records.");
            }
            try {
                sink(buf.data(), std::size_t(n));
            } catch (...) {
                unzCloseCurrentFile(zip_);
                throw;
            }
        }
        // A read of 0 means the end and a negative read means an error. The member counts as good
        // only when it ended cleanly and also closed cleanly. A missing member returns false,
        // while a broken one throws.
        const bool good = n == 0 && unzCloseCurrentFile(zip_) == UNZ_OK;
        if (!good) throw RecordFileError("The workbook is damaged: " + name + " cannot be unpacked.");
        return true;
    }

private:
    unzFile zip_;
};

// Parses XML streamed in pieces, calling back on elements and text.
class XmlStream {
public:
    using Start = std::function<void(const std::string& name, const char** attrs)>;
    using End = std::function<void(const std::string& name)>;
    using Text = std::function<void(const char* s, int len)>;
    // The parser is created without namespace processing, so names keep their prefixes until
    // localName strips them. The handlers are capture-less lambdas that find the object through
    // the user data `this`.
    XmlStream(Start start, End end, Text text)
        : parser_(XML_ParserCreate("UTF-8")), start_(std::move(start)), end_(std::move(end)), text_(std::move(text)) {
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(
            parser_,
            [](void* self, const XML_Char* name, const XML_Char** attrs) {
                static_cast<XmlStream*>(self)->guarded([&](XmlStream& x) { x.start_(localName(name), attrs); });
            },
            [](void* self, const XML_Char* name) {
                static_cast<XmlStream*>(self)->guarded([&](XmlStream& x) { x.end_(localName(name)); });
            });
        XML_SetCharacterDataHandler(parser_, [](void* self, const XML_Char* s, int len) {
            static_cast<XmlStream*>(self)->guarded([&](XmlStream& x) { x.text_(s, len); });
        });
    }
    ~XmlStream() { XML_ParserFree(parser_); }
    void feed(const char* data, std::size_t n, bool last = false) {
        const XML_Status status = XML_Parse(parser_, data, int(n), last);
        // What a handler threw passes on here, not through the parser's own frames.
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        // This is checked after failure_, because XML_StopParser also makes XML_Parse fail, and
        // the handler's own error must win over the parser's abort status.
        if (status == XML_STATUS_ERROR)
            throw RecordFileError(std::string("The workbook is damaged: ") +
                                  XML_ErrorString(XML_GetErrorCode(parser_)) + " at line " +
                                  std::to_string(XML_GetCurrentLineNumber(parser_)) + ".");
    }
    // Expat passes name and value pairs ended by a null pointer. Names are compared by local name,
    // and the first match wins. Null attrs, or no match, give nullptr.
    static const char* attr(const char** attrs, const char* name) {
        for (; attrs && *attrs; attrs += 2)
            if (localName(attrs[0]) == name) return attrs[1];
        return nullptr;
    }

private:
    static std::string localName(const char* name) {
        const char* colon = std::strrchr(name, ':');
        // "x:row" becomes "row". A name without a colon is returned unchanged.
        return colon ? colon + 1 : name;
    }
    // Runs a handler; what it throws stops the parser and is kept for feed().
    template <class Handler>
    void guarded(Handler handler) {
        // Callbacks that still arrive before the stop takes effect are skipped, so the first
        // exception is the one kept.
        if (failure_) return;
        try {
            handler(*this);
        } catch (...) {
            failure_ = std::current_exception();
            // XML_FALSE makes the stop final, so the parser cannot be resumed.
            XML_StopParser(parser_, XML_FALSE);
        }
    }
    XML_Parser parser_;
    std::exception_ptr failure_;
    Start start_;
    End end_;
    Text text_;
};

// A missing part throws notOurs. The closing feed with `last` set makes expat report a document
// that ends early.
void readPart(Zip& zip, const std::string& name, XmlStream& xml, const std::string& path) {
    if (!zip.read(name, [&](const char* d, std::size_t n) { xml.feed(d, n); }))
        throw notOurs(path, "it has no " + name);
    xml.feed("", 0, true);
}

// A whole number of `text` from 0 to `max`, digits only; nothing for any other text.
std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t max) {
    std::int64_t value = 0;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos ||
        !orva::parseInteger(text, value) || value > max)
        return std::nullopt;
    return value;
}

// The column of a cell reference ("BC12" -> 54, from 0) and its row (12, from
// 1), when it is one within kMaxColumns and kMaxRows.
struct CellRef {
    int column = 0;
    std::int64_t row = 0;
};
// Only capital letters count. "a1" has no column letters and gives nothing. "BC12" gives B = 2,
// then 2 * 26 + 3 = 55, less one = 54.
std::optional<CellRef> cellRef(std::string_view ref) {
    CellRef at;
    std::size_t letters = 0;
    // Three letters reach XFD, the last column of a sheet.
    for (; letters < ref.size() && ref[letters] >= 'A' && ref[letters] <= 'Z'; ++letters) {
        // A fourth letter is refused. Three letters reach at most 18,278 columns, and readXlsx
        // then checks the column against kMaxColumns.
        if (letters == 3) return std::nullopt;
        at.column = at.column * 26 + (ref[letters] - 'A' + 1);
    }
    const std::optional<std::int64_t> row = wholeNumber(ref.substr(letters), kMaxRows);
    // "12" (no letters), "A0" (row below 1) and "A" (no digits) all give nothing.
    if (!letters || !row || *row < 1) return std::nullopt;
    at.column -= 1;
    at.row = *row;
    return at;
}

// "XFD" for column 16383.
std::string columnName(int column) {
    std::string name;
    // This is bijective base 26 over column + 1. Column 26 gives c = 27, which writes 'A', then c
    // = 1, which writes another 'A', so the result is "AA".
    for (int c = column + 1; c > 0; c = (c - 1) / 26) name.insert(name.begin(), char('A' + (c - 1) % 26));
    return name;
}

// The shared strings of an .xlsx, all in one buffer.
class SharedStrings {
public:
    // Both limits are checked before appending, so the buffer never goes past them. Indices follow
    // the order in which strings are added.
    void add(std::string_view text) {
        if (ends_.size() >= kMaxSharedStrings) throw tooManySharedTexts();
        if (text_.size() + text.size() > kMaxTextBytes) throw tooMuchSharedText();
        text_.append(text);
        ends_.push_back(text_.size());
    }
    std::size_t size() const { return ends_.size(); }
    // `i` must be below size(), and readXlsx checks this before indexing. The view points into
    // text_ and stays valid only until the next add().
    std::string_view operator[](std::size_t i) const {
        const std::size_t begin = i ? ends_[i - 1] : 0;
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// Text of a cell or a shared string, within kMaxCellChars.
class CellText {
public:
    void clear() { text_.clear(), chars_ = 0; }
    // Characters are counted before the text grows. A character whose bytes arrive in two pieces
    // counts once, at its lead byte.
    void append(const char* s, std::size_t n) {
        chars_ += charactersOf(s, n);
        if (chars_ > kMaxCellChars) throw textTooLong();
        text_.append(s, n);
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::size_t chars_ = 0;
};

RecordFile readXlsx(const std::string& path, const std::string& dateFormat, const ReadProgress& progress) {
    Zip zip(path);
    // A file that minizip cannot open is reported as not a workbook, not as a damaged one.
    if (!zip.ok()) throw notOurs(path, "it cannot be read as an Excel workbook");

    // The sheets in order; our writer stores sheet n as worksheets/sheetn.xml.
    std::vector<std::string> names;
    {
        XmlStream xml(
            [&](const std::string& name, const char** attrs) {
                // Only the first 1,024 sheet names are kept, and a sheet without a name is not
                // listed.
                if (name == "sheet" && names.size() < 1024)
                    if (const char* n = XmlStream::attr(attrs, "name")) names.push_back(n);
            },
            [](const std::string&) {}, [](const char*, int) {});
        readPart(zip, "xl/workbook.xml", xml, path);
    }
    const auto it = std::find(names.begin(), names.end(), kAllData);
    if (it == names.end()) throw notOurs(path, "it has no \"All Data\" sheet");
    // The sheet's position picks its part. With "All Data" third, the part is
    // xl/worksheets/sheet3.xml.
    const std::string sheetPart = "xl/worksheets/sheet" + std::to_string(it - names.begin() + 1) + ".xml";

    // Shared strings, when the workbook has them.
    SharedStrings shared;
    {
        CellText text;
        bool inSi = false, inT = false;
        XmlStream xml(
            [&](const std::string& name, const char**) {
                // Each si starts a fresh text, and every t inside it is joined into that one
                // string, so rich-text runs become a single text.
                if (name == "si") inSi = true, text.clear();
                if (name == "t" && inSi) inT = true;
            },
            [&](const std::string& name) {
                if (name == "t") inT = false;
                // The string is added at the end of si even when it is empty, so the indices stay
                // aligned with the cells that name them.
                if (name == "si") inSi = false, shared.add(text.text());
            },
            [&](const char* s, int len) {
                if (inT) text.append(s, std::size_t(len));
            });
        // Only `cancelled` is carried into the shared-strings read. The sheet read below gets the
        // whole of `progress`.
        const ReadProgress cancelOnly{{}, progress.cancelled};
        // A workbook without sharedStrings.xml is allowed. Any "s" cell in it then fails as
        // damaged, since no shared text exists.
        if (zip.read(
                "xl/sharedStrings.xml", [&](const char* d, std::size_t n) { xml.feed(d, n); }, cancelOnly))
            xml.feed("", 0, true);
    }

    RecordSheet sheet(path);
    SheetRow cells;
    std::int64_t rowNumber = 0;
    int col = -1;
    std::string type;
    CellText value;
    bool inValue = false, inRow = false;
    XmlStream xml(
        [&](const std::string& name, const char** attrs) {
            if (name == "row") {
                inRow = true;
                cells.clear();
                const char* r = XmlStream::attr(attrs, "r");
                // A row without `r` is numbered one past the previous row, so the first one is row
                // 1.
                const std::optional<std::int64_t> number = r ? wholeNumber(r, kMaxRows) : rowNumber + 1;
                // A non-digit `r` is refused here too, with the limit message.
                if (!number || *number < 1 || *number > kMaxRows)
                    throw beyondLimit("has a row numbered " + std::string(r ? r : std::to_string(rowNumber + 1)) +
                                      "; a sheet has rows 1 to " + orva::withThousands(kMaxRows));
                rowNumber = *number;
            } else if (name == "c" && inRow) {
                const char* r = XmlStream::attr(attrs, "r");
                auto ref = [&] {
                    return r ? std::string(r) : columnName(int(cells.size())) + std::to_string(rowNumber);
                };
                // A cell without `r` takes the next column after the cells read so far. After a
                // cell in column C, cells holds 3 entries, so the next cell is column D.
                const std::optional<CellRef> at = r ? cellRef(r) : CellRef{int(cells.size()), rowNumber};
                if (!at) throw damaged("\"" + ref() + "\" is not a cell of a sheet");
                if (at->column >= kMaxColumns)
                    throw beyondLimit("has a cell in column " + columnName(at->column) + " (" + ref() +
                                      "); the viewer reads columns A to " + columnName(kMaxColumns - 1) + " (" +
                                      orva::withThousands(kMaxColumns) + " columns)");
                col = at->column;
                const char* t = XmlStream::attr(attrs, "t");
                // A cell with no `t` attribute is read as a number.
                type = t ? t : "n";
                value.clear();
            } else if (name == "v" || name == "t") {
                inValue = true;
            }
        },
        [&](const std::string& name) {
            if (name == "v" || name == "t") {
                inValue = false;
            } else if (name == "c" && col >= 0) {
                // Skipped columns stay Empty. Cells in A1 and C1 give three cells with an Empty
                // middle.
                if (int(cells.size()) <= col) cells.resize(std::size_t(col) + 1);
                SheetCell& cell = cells[std::size_t(col)];
                if (type == "s") {
                    // The value must be digits naming an existing shared string, or the workbook
                    // is reported as damaged.
                    const std::optional<std::int64_t> i = wholeNumber(value.text(), kMaxSharedStrings);
                    if (!i || std::size_t(*i) >= shared.size())
                        throw damaged("cell " + columnName(col) + std::to_string(rowNumber) + " names shared text \"" +
                                      value.text() + "\", of " + orva::withThousands(shared.size()));
                    cell = {SheetCell::Kind::Text, std::string(shared[std::size_t(*i)]), 0};
                } else if (type == "inlineStr" || type == "str") {
                    cell = {SheetCell::Kind::Text, value.text(), 0};
                } else if (!value.text().empty()) {
                    double v = 0;
                    if (orva::parseDecimal(value.text(), v)) cell = {SheetCell::Kind::Number, "", v};
                }
                col = -1;
            } else if (name == "row") {
                inRow = false;
                // The row is handed over only when it closes, with its sheet row number, so all of
                // its cells are present.
                sheet.row(int(rowNumber), cells);
            }
        },
        [&](const char* s, int len) {
            if (inValue) value.append(s, std::size_t(len));
        });
    // Only the sheet part reports full progress, so the fraction follows the largest read.
    if (!zip.read(
            sheetPart, [&](const char* d, std::size_t n) { xml.feed(d, n); }, progress))
        throw notOurs(path, "it has no " + sheetPart);
    // The closing feed makes expat report a sheet that is cut short.
    xml.feed("", 0, true);
    return sheet.finish(dateFormat);
}

}  // namespace

// The first eight bytes are compared with the .xls signature, and the first four with the zip one.
// A file shorter than eight bytes gives nothing, even when its first four bytes would match.
std::optional<WorkbookKind> workbookKindOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    if (!in.read(head, sizeof head)) return std::nullopt;
    if (std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) return WorkbookKind::Xls;
    if (std::memcmp(head, "PK\x03\x04", 4) == 0) return WorkbookKind::Xlsx;
    return std::nullopt;
}

RecordFile readWorkbookFile(const std::string& path, WorkbookKind kind, const std::string& timeFormat,
                            const ReadProgress& progress) {
    // The stored time_format becomes the date number format used for the tables. Any kind other
    // than Xls is read as .xlsx.
    const std::string dateFormat = dateNumFormat(timeFormat);
    return kind == WorkbookKind::Xls ? readXls(path, dateFormat, progress) : readXlsx(path, dateFormat, progress);
}

}  // namespace tq60
