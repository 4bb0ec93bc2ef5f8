// How a table becomes the cells of a workbook sheet, whatever the file
// format: the label row, the typed cells, the blank cells, the column widths
// and the frozen panes. The .xls and .xlsx writers each supply a target.
#pragma once

#include "Cancel.h"
#include "TableModel.h"

#include <string_view>

namespace orva {

// Kind of a column's cells.
enum class SheetKind { Text, Float, Date, Other };

// The column formats of a sheet: the style and kind of each labelled column.
struct SheetColumn {
    SheetKind kind = SheetKind::Text;
    const CellStyle* style = nullptr;
    int width = 0;  // in 1/256 of a character (table width units times 37)
};

class SheetTarget {
public:
    virtual ~SheetTarget() = default;
    // Called once per column before any cell, in column order.
    virtual void addColumn(int col, const SheetColumn& column) = 0;
    // Then the widths and the frozen panes, before any cell.
    virtual void setColumnWidth(int col, int width) = 0;
    // A text cell in its column's style, or a label in header_style.
    virtual void text(int row, int col, std::string_view value, bool header) = 0;
    virtual void number(int row, int col, double value) = 0;
    // An empty cell: blank in the table's default style.
    virtual void blank(int row, int col) = 0;
    virtual void freeze(int rows, int cols) = 0;
};

// What a sheet of a file format holds, and what a user is told to do with
// more rows ("Save the data as ... instead.").
struct SheetLimits {
    long long maxRows;
    long long maxCols;
    std::string formatName;  // "an Excel 97-2003"
    std::string tooManyRowsAdvice;
};
extern const SheetLimits kXlsLimits;

// Throws TableError when the table (its label row included) does not fit.
void checkSheetFits(const TableModel& table, const SheetLimits& limits);

// Feeds `table` to `target`: the columns, their widths, the frozen panes,
// then the cells row by row (a writer may stream them). A whole number in a
// "float" column that a double cannot hold exactly (beyond 2^53) is written
// as its text, so that no digit of a record id is lost. Throws
// TableError when a cell does not suit its column's kind; with a cancel
// check, CancelError once it answers true (looked at every few thousand rows).
void writeSheetCells(const TableModel& table, SheetTarget& target, const CancelCheck& cancelled = {});

// Serial day number of the 1900 date system (whole seconds).
double sheetSerial(const OrvaDateTime& dt);

}  // namespace orva
