// Table model of the toolkit and its writers: delimited text, and sheets of an
// Excel 97-2003 workbook. TableData is also the table behind a grid control.
#pragma once

#include "TableCell.h"
#include "XlsWorkbook.h"
#include "orvasecond.h"

#include <wx/grid.h>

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

using Row = std::vector<Cell>;
using Rows = std::vector<Row>;

using CellStyle = xls::CellStyle;

// Style of the label row: Arial bold, solid grey-25% fill over red, centred,
// wrapped, thin borders all round.
extern const CellStyle header_style;
// Base of every column style: Arial, centred, wrapped, thin left and right borders.
extern const CellStyle txt_style;
// Date format used where no regional setting can be read.
extern const char default_num_format_str[];

// Workbook date format -> strftime pattern for the text writers.
std::string excelToStrftime(const std::string& excelStr);

// The user's short date and time format as a workbook number format
// (Windows registry); default_num_format_str on other systems.
std::string getLocaleFormat();
// The token rule behind getLocaleFormat: "tt" becomes "AM/PM".
std::string localeFormatFromParts(const std::string& shortDate, const std::string& timeFormat);

class TableData : public wxGridTableBase {
public:
    // `data` is shared with the caller: changes on either side are seen by both.
    // Empty label lists give "row1", "row2", ... and "col1", "col2", ....
    explicit TableData(std::shared_ptr<Rows> data, std::vector<std::string> rowLabels = {},
                       std::vector<std::string> colLabels = {}, std::string title = "Table");

    void setCellStyle(int column, const std::string& cell_type, int width,
                      const std::string& num_format_str = "");

    // wxGridTableBase
    int GetNumberRows() override;
    int GetNumberCols() override;
    // Display text of a cell; empty for positions outside the table.
    wxString GetValue(int row, int col) override;
    // Stores the text as a text cell, without range checks.
    void SetValue(int row, int col, const wxString& value) override;
    wxString GetColLabelValue(int col) override;
    wxString GetRowLabelValue(int row) override;

    // The cell, or nothing when row or col is not below the counts.
    std::optional<Cell> getCell(int row, int col) const;
    // Stores any cell, without range checks.
    void setCell(int row, int col, Cell value);
    std::vector<std::optional<Cell>> GetColumn(int col) const;
    // Replaces rows and column labels; row labels, styles and splits stay.
    void updateTable(std::shared_ptr<Rows> data, std::vector<std::string> colLabels);

    // Delimited text: UTF-8 labels, cells unquoted, every line ends with "\n".
    void genText(const std::string& fname, const std::string& separator = "\t") const;
    void genCSV(const std::string& fname) const;

    // Adds the table as a sheet of an open workbook. Throws TableError when the
    // table does not fit a sheet or a cell does not suit its column's kind.
    void addExcelSheet(xls::Workbook& excelFile, const std::string& sheetName) const;
    // A workbook with the table as its only sheet, "Sheet 1".
    void genExcel(const std::string& fname) const;

    std::shared_ptr<Rows> data;
    std::vector<std::string> rowLabels;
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

private:
    int rowCount() const;
    int colCount() const;
};

// Display text of a cell (numbers in their shortest exact form, dates ISO).
std::string cellText(const Cell& cell);

}  // namespace orva
