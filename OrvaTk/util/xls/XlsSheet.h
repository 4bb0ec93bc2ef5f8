// One sheet of a workbook: text, number and blank cells, column widths and
// frozen panes.
//
// Cells may be written in any order, and a cell written again keeps its last
// write; the sheet encodes its rows once, when the workbook is written.
#pragma once

#include "ByteSink.h"
#include "XlsSharedStrings.h"
#include "XlsStyle.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orva::xls {

constexpr int kMaxRows = 65536;
constexpr int kMaxCols = 256;
// Characters (UTF-16 code units) a text cell holds; a longer text is cut there.
constexpr std::size_t kMaxCellChars = 32767;
// Whether the text fits a cell whole.
bool fitsCell(std::string_view utf8);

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
    Sheet(SharedStrings& strings, std::string name) : strings_(&strings), name_(std::move(name)) {}

    enum Kind : std::uint8_t { kBlank, kRk, kNumber, kText };
    // A download is some 1.5 million cells: they are kept in 8 bytes each,
    // their rows once for each stretch of cells written to one row.
    struct Cell {
        std::uint32_t value;  // RK value, string index, or index into numbers_
        StyleId xf;
        std::uint8_t col;
        Kind kind;
    };
    struct RowStretch {
        std::uint32_t first;  // cells_ [first, next stretch's first) are in `row`
        std::uint16_t row;
    };
    void add(int row, int col, Kind kind, StyleId xf, std::uint32_t value);
    void sortCells();

    // The sheet's records before and after its cells, the cells' size, and
    // how many of them refer to the shared strings.
    struct Image {
        std::string head, tail;
        std::uint64_t cellBytes = 0;
        std::uint32_t textCells = 0;
        std::uint64_t size() const { return head.size() + cellBytes + tail.size(); }
    };
    // Puts the cells in row and column order (a cell written twice once) and
    // encodes the records around them. `active`: the sheet shown on opening.
    Image prepare(bool active);
    // The cell records, row by row; returns their size.
    std::uint64_t writeCells(ByteSink& out) const;
    template <class Visit>
    void forEachRun(Visit visit) const;

    SharedStrings* strings_;
    std::string name_;
    std::vector<Cell> cells_;
    std::vector<RowStretch> rows_;
    std::vector<double> numbers_;  // numbers without an exact RK form
    bool ordered_ = true;          // rows and columns ascending, each cell once
    std::vector<std::int32_t> widths_ = std::vector<std::int32_t>(kMaxCols, -1);
    int frozenRows_ = 0, frozenCols_ = 0;
};

// Serial day number of the 1900 date system: days since 1899-12-30 plus the
// time of day as a fraction of 86,400 seconds.
double excelSerial(int year, int month, int day, int hour, int minute, int second);

}  // namespace orva::xls
