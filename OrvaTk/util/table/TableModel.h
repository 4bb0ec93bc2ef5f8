// Table model of the toolkit and its writers: delimited text, and sheets of an
// Excel 97-2003 workbook. A grid control shows a model through TableData
// (OrvaTk/gui).
#pragma once

#include "ByteSink.h"
#include "TableCell.h"
#include "TableRows.h"
#include "XlsWorkbook.h"
#include "orvasecond.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orva {

// Failures of the table writers, with a text meant for the user.
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using CellStyle = xls::CellStyle;

// Style of the label row: Arial bold, solid grey-25% fill over red, centred,
// wrapped, thin borders all round.
extern const CellStyle header_style;
// Base of every column style: Arial, centred, wrapped, thin left and right borders.
extern const CellStyle txt_style;
// Date format used where no regional setting can be read.
extern const char default_num_format_str[];

// Workbook date format -> strftime pattern for the text writers, code by
// code: d and dd the day (%d), ddd and dddd its name (%a, %A); m and mm the
// month (%m), or the minute (%M) right after an hour or right before seconds;
// mmm and mmmm the month's name (%b, %B); yy the year in two digits (%y), yyy
// and yyyy in four (%Y); h and hh the hour (%H, or %I with AM/PM); ss the
// second (%S); AM/PM %p. Quoted text and backslash-escaped characters are
// copied. "General" stays as it is.
std::string excelToStrftime(const std::string& excelStr);

// The user's short date and time format as a workbook number format: the
// Windows registry's; elsewhere the date and time format of the user's time
// locale (LocaleDateFormat.h), or default_num_format_str when there is none.
std::string getLocaleFormat();
// The token rule behind getLocaleFormat: "tt" becomes "AM/PM".
std::string localeFormatFromParts(const std::string& shortDate, const std::string& timeFormat);

class TableModel {
public:
    // `data` is shared with the caller: changes on either side are seen by both.
    // Empty label lists give "row1", "row2", ... (rowNumberPrefix "row") and
    // "col1", "col2", ....
    explicit TableModel(std::shared_ptr<Rows> data = nullptr, std::vector<std::string> rowLabels = {},
                        std::vector<std::string> colLabels = {}, std::string title = "Table");

    void setCellStyle(int column, const std::string& cell_type, int width, const std::string& num_format_str = "");

    // Rows; columns are the cells of the first row (0 without rows).
    int GetNumberRows() const;
    int GetNumberCols() const;
    // The cell, or nothing when row or col is not below the counts.
    std::optional<Cell> GetValue(int row, int col) const;
    // Stores the cell; a shorter row grows with empty cells to hold it.
    // Throws std::out_of_range for a row past the end.
    void SetValue(int row, int col, Cell value);
    // The label of a row: its number from 1 after rowNumberPrefix when that
    // is set, else its entry of rowLabels; nothing past the rows or the list.
    std::optional<std::string> rowLabel(int row) const;
    std::vector<std::optional<Cell>> GetColumn(int col) const;
    // Replaces rows and column labels; row labels, styles and splits stay.
    void updateTable(std::shared_ptr<Rows> data, std::vector<std::string> colLabels);

    // Delimited text: UTF-8 labels, every line ends with "\n". A cell that
    // holds the separator, a double quote, CR or LF is enclosed in double
    // quotes with its double quotes doubled; every other cell is written as held.
    void writeText(ByteSink& out, const std::string& separator = "\t") const;
    // writeText into a file that replaces fname when complete.
    void genText(const std::string& fname, const std::string& separator = "\t") const;
    void genCSV(const std::string& fname) const;

    // Adds the table as a sheet of a workbook. Throws TableError when the
    // table does not fit a sheet or a cell does not suit its column's kind.
    void addExcelSheet(xls::Workbook& excelFile, const std::string& sheetName) const;
    // A workbook with the table as its only sheet, "Sheet 1".
    void genExcel(const std::string& fname) const;

    std::shared_ptr<Rows> data;
    std::vector<std::string> rowLabels;
    std::optional<std::string> rowNumberPrefix;  // set: every row is labelled by its number
    std::vector<std::string> colLabels;
    std::string title;
    std::map<int, std::string> cellTypes;
    std::map<int, int> cellWidths;
    std::map<int, CellStyle> cellStyles;
    std::string defaultType = "text";
    int defaultWidth = 50;
    CellStyle defaultStyle = txt_style;
    int vertSplit = 0;  // leading columns kept in view on a sheet; 0 for none
    bool writeHeader = true;
};

// Display text of a cell (numbers in their shortest exact form, dates ISO).
std::string cellText(const Cell& cell);

}  // namespace orva
