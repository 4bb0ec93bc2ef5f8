#include "WorkbookFile.h"

#include "TextUtil.h"
#include "orvaLogging.h"

#include <expat.h>
#include <freexl.h>
#include <unzip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tq60 {

const char kViewerOpens[] =
    "The viewer opens the .xls and .xlsx workbooks and the .txt and .csv files written by the TQ-60 Utility, and "
    "raw record lines (.raw).";

namespace {

constexpr const char* kAllData = "All Data";
// The uncompressed XML read from an .xlsx at most: beyond any sheet of records.
constexpr std::uint64_t kMaxXmlBytes = 2048ull << 20;

// A cell as a workbook holds it.
struct SheetCell {
    enum class Kind { Empty, Text, Number } kind = Kind::Empty;
    std::string text;
    double number = 0;
};
using SheetRow = std::vector<SheetCell>;

RecordFileError notOurs(const std::string& path, const std::string& why) {
    return RecordFileError(baseName(path) + " is not a workbook written by the TQ-60 Utility: " + why + ". " +
                           kViewerOpens);
}

// Decimals shown by a column's number format ("0.000" shows 3).
int decimalsOf(const std::string& format) {
    const std::size_t dot = format.find('.');
    if (dot == std::string::npos) return 0;
    std::size_t n = 0;
    while (dot + 1 + n < format.size() && format[dot + 1 + n] == '0') ++n;
    return int(n);
}

std::optional<orva::OrvaDateTime> dateOfSerial(double serial) {
    if (!std::isfinite(serial) || serial < 61 || serial > 2958466) return std::nullopt;  // 1900-03-01 .. 9999
    double days = std::floor(serial);
    long long seconds = std::llround((serial - days) * 86400.0);
    if (seconds >= 86400) days += 1, seconds -= 86400;
    return orva::unixToFields((static_cast<long long>(days) - 25569) * 86400 + seconds);
}

// Builds the record file from the rows of an "All Data" sheet: a label row
// of record columns (or none, then all 23 in order), then one row a record.
class RecordSheet {
public:
    explicit RecordSheet(const std::string& path) : path_(path) {}

    void row(int line, const SheetRow& cells) {
        if (std::all_of(cells.begin(), cells.end(),
                        [](const SheetCell& c) { return c.kind == SheetCell::Kind::Empty; }))
            return;
        const auto& labels = recordColumnLabels();
        if (first_) {
            first_ = false;
            if (!cells.empty() && cells[0].kind == SheetCell::Kind::Text && cells[0].text == labels[kColRecordType]) {
                for (const SheetCell& c : cells) {
                    auto it = std::find(labels.begin(), labels.end(), c.text);
                    columnOf_.push_back(c.kind == SheetCell::Kind::Text && it != labels.end() ? int(it - labels.begin())
                                                                                              : -1);
                }
                if (std::find(columnOf_.begin(), columnOf_.end(), int(kColDateTime)) == columnOf_.end())
                    throw notOurs(path_, "its \"All Data\" sheet has no \"Date and Time\" column");
                return;
            }
            for (int c = 0; c < kRecordColumnCount; ++c) columnOf_.push_back(c);
        }
        orva::Row out(kRecordColumnCount);
        for (std::size_t i = 0; i < cells.size() && i < columnOf_.size(); ++i) {
            const int col = columnOf_[i];
            if (col < 0 || cells[i].kind == SheetCell::Kind::Empty) continue;
            if (col == kColDateTime) {
                auto when = cells[i].kind == SheetCell::Kind::Number ? dateOfSerial(cells[i].number)
                                                                     : parseWrittenDate(cells[i].text);
                if (!when) return unread(line, "the date and time is not one");
                out[col] = orva::Cell(*when);
            } else if (cells[i].kind == SheetCell::Kind::Number) {
                out[col] = orva::Cell(numberText(col, cells[i].number));
            } else {
                out[col] = orva::Cell(cells[i].text);
            }
        }
        const std::string_view type = out[kColRecordType].text();
        if (type != "ABV" && type != "BLW" && type != "SUM")
            return unread(line, "unknown record type \"" + std::string(type) + "\"");
        if (!out[kColDateTime].isDateTime()) return unread(line, "no date and time");
        if (type == "SUM") summary_->push_back(out);
        all_->push_back(std::move(out));
    }

    RecordFile finish(const std::string& dateFormat) {
        RecordFile file;
        file.kind = RecordFile::Kind::Delimited;
        file.unread = std::move(unread_);
        file.tables = makeOutputTables(summary_, all_, dateFormat, true);
        file.tables.counts.skipped = int(file.unread.size());
        return file;
    }

private:
    void unread(int line, const std::string& why) {
        orva::logLine("cannot read row " + std::to_string(line) + " of " + path_ + ": " + why);
        unread_.push_back({line, why});
    }
    // A number as its column's format shows it (the record ids whole).
    static std::string numberText(int col, double v) {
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
    std::vector<UnreadLine> unread_;
};

// --- .xls through FreeXL ---

RecordFile readXls(const std::string& path, const std::string& dateFormat) {
    const void* handle = nullptr;
    const int opened = freexl_open(path.c_str(), &handle);
    std::unique_ptr<const void, int (*)(const void*)> guard(handle,
                                                            [](const void* h) { return h ? freexl_close(h) : 0; });
    if (opened != FREEXL_OK) throw notOurs(path, "it cannot be read as an Excel 97-2003 workbook");
    unsigned int sheets = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    int index = -1;
    for (unsigned int i = 0; i < sheets && index < 0; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) == FREEXL_OK && name &&
            std::strcmp(name, kAllData) == 0)
            index = int(i);
    }
    if (index < 0) throw notOurs(path, "it has no \"All Data\" sheet");
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
        throw notOurs(path, "its \"All Data\" sheet cannot be read");
    RecordSheet sheet(path);
    SheetRow cells(cols);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v{};
            SheetCell& cell = cells[c];
            cell = SheetCell{};
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
            switch (v.type) {
            case FREEXL_CELL_INT: cell = {SheetCell::Kind::Number, "", double(v.value.int_value)}; break;
            case FREEXL_CELL_DOUBLE: cell = {SheetCell::Kind::Number, "", v.value.double_value}; break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cell = {SheetCell::Kind::Text, v.value.text_value ? v.value.text_value : "", 0};
                break;
            default: break;
            }
        }
        sheet.row(int(r) + 1, cells);
    }
    return sheet.finish(dateFormat);
}

// --- .xlsx through minizip and expat ---

class Zip {
public:
    explicit Zip(const std::string& path) : zip_(unzOpen64(path.c_str())) {}
    ~Zip() {
        if (zip_) unzClose(zip_);
    }
    bool ok() const { return zip_ != nullptr; }
    // Streams the member `name` to `sink`; false when it is not there.
    bool read(const std::string& name, const std::function<void(const char*, std::size_t)>& sink) {
        if (unzLocateFile(zip_, name.c_str(), 0) != UNZ_OK || unzOpenCurrentFile(zip_) != UNZ_OK) return false;
        char buf[1 << 16];
        std::uint64_t total = 0;
        int n = 0;
        while ((n = unzReadCurrentFile(zip_, buf, sizeof buf)) > 0) {
            total += std::uint64_t(n);
            if (total > kMaxXmlBytes) {
                unzCloseCurrentFile(zip_);
                throw RecordFileError(name + " is too large to be a sheet of TQ-60 records.");
            }
            sink(buf, std::size_t(n));
        }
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
    XmlStream(Start start, End end, Text text)
        : parser_(XML_ParserCreate("UTF-8")), start_(std::move(start)), end_(std::move(end)), text_(std::move(text)) {
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(
            parser_,
            [](void* self, const XML_Char* name, const XML_Char** attrs) {
                static_cast<XmlStream*>(self)->start_(localName(name), attrs);
            },
            [](void* self, const XML_Char* name) { static_cast<XmlStream*>(self)->end_(localName(name)); });
        XML_SetCharacterDataHandler(
            parser_, [](void* self, const XML_Char* s, int len) { static_cast<XmlStream*>(self)->text_(s, len); });
    }
    ~XmlStream() { XML_ParserFree(parser_); }
    void feed(const char* data, std::size_t n, bool last = false) {
        if (XML_Parse(parser_, data, int(n), last) == XML_STATUS_ERROR)
            throw RecordFileError(std::string("The workbook is damaged: ") +
                                  XML_ErrorString(XML_GetErrorCode(parser_)) + " at line " +
                                  std::to_string(XML_GetCurrentLineNumber(parser_)) + ".");
    }
    static const char* attr(const char** attrs, const char* name) {
        for (; attrs && *attrs; attrs += 2)
            if (localName(attrs[0]) == name) return attrs[1];
        return nullptr;
    }

private:
    static std::string localName(const char* name) {
        const char* colon = std::strrchr(name, ':');
        return colon ? colon + 1 : name;
    }
    XML_Parser parser_;
    Start start_;
    End end_;
    Text text_;
};

void readPart(Zip& zip, const std::string& name, XmlStream& xml, const std::string& path) {
    if (!zip.read(name, [&](const char* d, std::size_t n) { xml.feed(d, n); }))
        throw notOurs(path, "it has no " + name);
    xml.feed("", 0, true);
}

// "BC12" -> column 54 (from 0); -1 when there are no letters.
int columnOfRef(const char* ref) {
    int col = 0, letters = 0;
    for (; ref && *ref >= 'A' && *ref <= 'Z'; ++ref, ++letters) col = col * 26 + (*ref - 'A' + 1);
    return letters ? col - 1 : -1;
}

RecordFile readXlsx(const std::string& path, const std::string& dateFormat) {
    Zip zip(path);
    if (!zip.ok()) throw notOurs(path, "it cannot be read as an Excel workbook");

    // The sheets in order; our writer stores sheet n as worksheets/sheetn.xml.
    std::vector<std::string> names;
    {
        XmlStream xml(
            [&](const std::string& name, const char** attrs) {
                if (name == "sheet")
                    if (const char* n = XmlStream::attr(attrs, "name")) names.push_back(n);
            },
            [](const std::string&) {}, [](const char*, int) {});
        readPart(zip, "xl/workbook.xml", xml, path);
    }
    const auto it = std::find(names.begin(), names.end(), kAllData);
    if (it == names.end()) throw notOurs(path, "it has no \"All Data\" sheet");
    const std::string sheetPart = "xl/worksheets/sheet" + std::to_string(it - names.begin() + 1) + ".xml";

    // Shared strings, when the workbook has them (ours are written in the cells).
    std::vector<std::string> shared;
    {
        std::string text;
        bool inSi = false, inT = false;
        XmlStream xml(
            [&](const std::string& name, const char**) {
                if (name == "si") inSi = true, text.clear();
                if (name == "t" && inSi) inT = true;
            },
            [&](const std::string& name) {
                if (name == "t") inT = false;
                if (name == "si") inSi = false, shared.push_back(text);
            },
            [&](const char* s, int len) {
                if (inT) text.append(s, std::size_t(len));
            });
        if (zip.read("xl/sharedStrings.xml", [&](const char* d, std::size_t n) { xml.feed(d, n); }))
            xml.feed("", 0, true);
    }

    RecordSheet sheet(path);
    SheetRow cells;
    int rowNumber = 0, col = -1;
    std::string type, value;
    bool inValue = false, inRow = false;
    XmlStream xml(
        [&](const std::string& name, const char** attrs) {
            if (name == "row") {
                inRow = true;
                cells.clear();
                const char* r = XmlStream::attr(attrs, "r");
                rowNumber = r ? std::atoi(r) : rowNumber + 1;
            } else if (name == "c" && inRow) {
                const char* ref = XmlStream::attr(attrs, "r");
                col = ref ? columnOfRef(ref) : int(cells.size());
                const char* t = XmlStream::attr(attrs, "t");
                type = t ? t : "n";
                value.clear();
            } else if (name == "v" || name == "t") {
                inValue = true;
            }
        },
        [&](const std::string& name) {
            if (name == "v" || name == "t") {
                inValue = false;
            } else if (name == "c" && col >= 0 && col < 16384) {
                if (int(cells.size()) <= col) cells.resize(std::size_t(col) + 1);
                SheetCell& cell = cells[std::size_t(col)];
                if (type == "s") {
                    const long i = std::atol(value.c_str());
                    if (i >= 0 && std::size_t(i) < shared.size())
                        cell = {SheetCell::Kind::Text, shared[std::size_t(i)], 0};
                } else if (type == "inlineStr" || type == "str") {
                    cell = {SheetCell::Kind::Text, value, 0};
                } else if (!value.empty()) {
                    double v = 0;
                    if (orva::parseDecimal(value, v)) cell = {SheetCell::Kind::Number, "", v};
                }
            } else if (name == "row") {
                inRow = false;
                sheet.row(rowNumber, cells);
            }
        },
        [&](const char* s, int len) {
            if (inValue) value.append(s, std::size_t(len));
        });
    readPart(zip, sheetPart, xml, path);
    return sheet.finish(dateFormat);
}

}  // namespace

std::optional<WorkbookKind> workbookKindOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    if (!in.read(head, sizeof head)) return std::nullopt;
    if (std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) return WorkbookKind::Xls;
    if (std::memcmp(head, "PK\x03\x04", 4) == 0) return WorkbookKind::Xlsx;
    return std::nullopt;
}

RecordFile readWorkbookFile(const std::string& path, WorkbookKind kind, const std::string& timeFormat) {
    const std::string dateFormat = dateNumFormat(timeFormat);
    return kind == WorkbookKind::Xls ? readXls(path, dateFormat) : readXlsx(path, dateFormat);
}

}  // namespace tq60
