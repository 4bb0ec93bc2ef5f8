// Excel 97-2003 (.xls, BIFF8) workbook writer.
//
// A workbook holds sheets of text, number and blank cells. Each cell refers to
// a cell style registered with addStyle(); identical styles share one XF record.
// Texts go to the shared string table, numbers are stored as RK values when
// that is exact. Writing a cell twice keeps the last write only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orva::xls {

// Failures with a text meant for the user.
class XlsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int kMaxRows = 65536;
constexpr int kMaxCols = 256;

// Palette indexes of the default palette.
namespace colour {
constexpr int kBlack = 0x08, kWhite = 0x09, kRed = 0x0A, kGrey25 = 0x16;
constexpr int kAutoPattern = 0x40, kAutoBackground = 0x41, kAutoBorder = 0x40;
}  // namespace colour

enum class HAlign : std::uint8_t { General = 0, Left = 1, Centre = 2, Right = 3 };
enum class VAlign : std::uint8_t { Top = 0, Centre = 1, Bottom = 2 };
enum class Line : std::uint8_t { None = 0, Thin = 1, Medium = 2, Dashed = 3, Dotted = 4, Thick = 5 };
enum class Fill : std::uint8_t { None = 0, Solid = 1 };

struct Font {
    std::string name = "Arial";
    int height = 200;  // twips (1/20 pt)
    bool bold = false;
    bool italic = false;
    bool operator==(const Font& o) const {
        return name == o.name && height == o.height && bold == o.bold && italic == o.italic;
    }
};

struct Borders {
    Line left = Line::None, right = Line::None, top = Line::None, bottom = Line::None;
    int colour = colour::kAutoBorder;
    bool operator==(const Borders& o) const {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom &&
               colour == o.colour;
    }
};

struct CellStyle {
    Font font;
    std::string numFormat = "General";
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    Borders borders;
    Fill fill = Fill::None;
    int patternColour = colour::kAutoPattern;
    int backgroundColour = colour::kAutoBackground;
    bool operator==(const CellStyle& o) const {
        return font == o.font && numFormat == o.numFormat && hAlign == o.hAlign &&
               vAlign == o.vAlign && wrap == o.wrap && borders == o.borders && fill == o.fill &&
               patternColour == o.patternColour && backgroundColour == o.backgroundColour;
    }
};

// Index of a cell XF record.
using StyleId = std::uint16_t;

class Workbook;

class Sheet {
public:
    const std::string& name() const { return name_; }
    // Rows 0..65535, columns 0..255; other positions throw XlsError.
    void writeText(int row, int col, std::string_view utf8, StyleId style);
    void writeNumber(int row, int col, double value, StyleId style);
    void writeBlank(int row, int col, StyleId style);
    // Width in 1/256 of the width of the digit zero of the default font.
    void setColumnWidth(int col, int width);
    // Room for this many more cells, when the caller knows.
    void reserve(std::size_t cells);
    // Keeps `rows` rows and `cols` columns in view; 0 and 0 removes the freeze.
    void freezePanes(int rows, int cols);

private:
    friend class Workbook;
    enum Kind : std::uint8_t { kBlank, kRk, kNumber, kText };
    struct Cell {
        union {
            double number;
            std::uint32_t payload;  // RK value or string index
        };
        std::uint16_t row;
        std::uint8_t col;
        std::uint8_t kind;
        StyleId xf;
    };
    Sheet(Workbook& book, std::string name) : book_(&book), name_(std::move(name)) {}
    void add(int row, int col, Kind kind, StyleId xf, double number, std::uint32_t payload);
    void encodePending();
    void encodeRow(const Cell* cells, std::size_t n);
    std::vector<Cell> decodeAll() const;
    void finish();  // encodes the last row and merges late writes to earlier rows
    std::uint64_t byteSize() const;
    template <class Out> void emit(Out& out, bool active) const;

    Workbook* book_;
    std::string name_;
    // Cells are kept as their records, row by row (runs become MULRK and
    // MULBLANK). The current row waits in pending_ so that it can still change;
    // writes to rows already encoded wait in late_ until finish().
    std::string records_;
    std::vector<Cell> pending_;
    int pendingRow_ = -1;
    std::vector<Cell> late_;
    std::uint32_t textRefs_ = 0;
    int minRow_ = kMaxRows, maxRow_ = -1, minCol_ = kMaxCols, maxCol_ = -1;
    std::vector<std::int32_t> widths_ = std::vector<std::int32_t>(kMaxCols, -1);
    int frozenRows_ = 0, frozenCols_ = 0;
};

class Workbook {
public:
    Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Sheet names: 1 to 31 characters, none of [ ] : \ ? / *, no apostrophe
    // at either end, unique without regard to case. Throws XlsError.
    Sheet& addSheet(const std::string& name);
    // The cell XF for a style; equal styles give the same id.
    StyleId addStyle(const CellStyle& style);
    std::size_t sheetCount() const { return sheets_.size(); }
    Sheet& sheet(std::size_t i) { return *sheets_[i]; }

    // Writes the workbook; throws XlsError when the file cannot be written.
    void save(const std::string& path);

private:
    friend class Sheet;
    std::uint32_t internString(std::string_view utf8);
    std::uint16_t fontIndex(const Font& f);
    std::uint16_t formatIndex(const std::string& fmt);
    std::string buildGlobals(const std::vector<std::uint32_t>& sheetOffsets) const;

    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<Font> fonts_;                           // font records from index 5 on
    std::vector<std::pair<std::uint16_t, std::string>> formats_;  // user formats from 164
    std::vector<CellStyle> styles_;                     // cell XFs from 16 on
    std::vector<std::uint16_t> styleFont_, styleFormat_;
    std::deque<std::string> strings_;  // stable addresses: the index keys view them
    std::unordered_map<std::string_view, std::uint32_t> stringIndex_;
    std::uint32_t stringRefs_ = 0;
};

// Serial day number of the 1900 date system: days since 1899-12-30 plus the
// time of day as a fraction of 86,400 seconds.
double excelSerial(int year, int month, int day, int hour, int minute, int second);

// UTF-8 to UTF-16; bytes that are not valid UTF-8 are taken as Latin-1.
std::u16string utf8ToUtf16(const std::string& s);

}  // namespace orva::xls
