// The workbook writers of TableModel: the table as a sheet.
#include "TableModel.h"
#include "TableSheetCells.h"

#include "TextUtil.h"
#include "XlsSheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orva {
namespace {

// The default width of 50 gives 1850, about 7.2 characters at 256 units a character.
constexpr int kWidthUnit = 37;  // sheet column width units per table width unit
// The cancel check runs on rows 4095, 8191, ..., where r % 4096 is 4095.
constexpr int kCancelRows = 4096;

// Columns past the labels are named from 1: column index 4 gives "col5".
std::string columnLabel(const std::vector<std::string>& labels, int col) {
    return col < int(labels.size()) ? labels[col] : "col" + std::to_string(col + 1);
}

// False for a whole number that a double cannot hold exactly (a record id
// above 2^53): such a number keeps its digits as a text cell.
bool fitsDouble(std::string_view text, double value) {
    // A sign is ignored. Text with anything but digits, such as decimals or exponents, counts as
    // fitting, so only whole numbers are checked.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return true;
    // Leading zeros do not count as digits; "000" becomes empty and passes the length test.
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    // Up to 15 decimal digits always round-trip through a double.
    if (text.size() <= 15) return true;
    // The fixed-format digits of the largest double, about 309 of them, fit in this buffer. The
    // comparison fails when the parsed value differs from the text: "9007199254740993" reads as
    // ...992.
    char buf[400];
    const auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 0).ptr;
    return std::string_view(buf, std::size_t(end - buf)) == text;
}

// The .xls sheet of a workbook as a target.
class XlsTarget : public SheetTarget {
public:
    // The header and blank styles are registered once per sheet; column styles are added in
    // addColumn order, so xfs_[col] belongs to column col.
    XlsTarget(xls::Workbook& wb, xls::Sheet& sheet, const CellStyle& blankStyle)
        : wb_(wb), sheet_(sheet), headerXf_(wb.addStyle(header_style)), blankXf_(wb.addStyle(blankStyle)) {}
    void addColumn(int, const SheetColumn& column) override { xfs_.push_back(wb_.addStyle(*column.style)); }
    void setColumnWidth(int col, int width) override { sheet_.setColumnWidth(col, width); }
    void text(int row, int col, std::string_view value, bool header) override {
        sheet_.writeText(row, col, std::string(value), header ? headerXf_ : xfs_[col]);
    }
    void number(int row, int col, double value) override { sheet_.writeNumber(row, col, value, xfs_[col]); }
    void blank(int row, int col) override { sheet_.writeBlank(row, col, blankXf_); }
    void freeze(int rows, int cols) override { sheet_.freezePanes(rows, cols); }

private:
    xls::Workbook& wb_;
    xls::Sheet& sheet_;
    xls::StyleId headerXf_, blankXf_;
    std::vector<xls::StyleId> xfs_;
};

}  // namespace

double sheetSerial(const OrvaDateTime& dt) {
    return xls::excelSerial(dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second);
}

// The label row counts toward the row limit; the sum is taken in long long so it cannot overflow
// int. Columns are counted by labels, not by the widest row.
void checkSheetFits(const TableModel& table, const SheetLimits& limits) {
    const int headerRows = table.writeHeader ? 1 : 0;
    const int rows = table.GetNumberRows();
    if (static_cast<long long>(rows) + headerRows > limits.maxRows)
        throw TableError("The table has " + withThousands(rows) + " rows" +
                         (headerRows ? std::string(" and a label row") : std::string()) + ", more than the " +
                         withThousands(limits.maxRows) + " rows " + limits.formatName + " sheet can hold. " +
                         limits.tooManyRowsAdvice);
    if (static_cast<long long>(table.colLabels.size()) > limits.maxCols)
        throw TableError("The table has more than the " + withThousands(limits.maxCols) + " columns " +
                         limits.formatName + " sheet can hold.");
}

// Only labelled columns are written; cells past the last label are dropped.
void writeSheetCells(const TableModel& table, SheetTarget& target, const CancelCheck& cancelled) {
    const int headerRows = table.writeHeader ? 1 : 0;
    const int rows = table.GetNumberRows();
    const auto& colLabels = table.colLabels;
    const int labelCount = int(colLabels.size());

    std::vector<SheetColumn> cols;
    for (int c = 0; c < labelCount; ++c) {
        auto t = table.cellTypes.find(c);
        const std::string& type = t == table.cellTypes.end() ? table.defaultType : t->second;
        auto s = table.cellStyles.find(c);
        auto w = table.cellWidths.find(c);
        SheetColumn col;
        // A type other than these three becomes Other, whose non-empty cells write nothing.
        col.kind = type == "text"    ? SheetKind::Text
                   : type == "float" ? SheetKind::Float
                   : type == "date"  ? SheetKind::Date
                                     : SheetKind::Other;
        col.style = s == table.cellStyles.end() ? &table.defaultStyle : &s->second;
        col.width = (w == table.cellWidths.end() ? table.defaultWidth : w->second) * kWidthUnit;
        cols.push_back(col);
        target.addColumn(c, col);
    }
    // A column gets its width when some row has a cell in it.
    std::size_t widest = 0;
    // Only columns up to the widest row and the label count get a width: with 10 labels and rows
    // of at most 6 cells, columns 0-5 do.
    for (const RowRef row : *table.data) widest = std::max(widest, row.size());
    for (int c = 0; c < std::min<int>(int(widest), labelCount); ++c) target.setColumnWidth(c, cols[c].width);

    // A negative vertSplit freezes no columns.
    target.freeze(headerRows, table.vertSplit > 0 ? table.vertSplit : 0);
    if (table.writeHeader)
        for (int c = 0; c < labelCount; ++c) target.text(0, c, colLabels[c], true);

    // Row numbers in messages count table rows from 1, whatever the label row.
    auto cellError = [&](int r, int c, const std::string& what) {
        return TableError("The value in row " + std::to_string(r + 1) + ", column \"" + columnLabel(colLabels, c) +
                          "\" " + what);
    };
    for (int r = 0; r < rows; ++r) {
        if (cancelled && r % kCancelRows == kCancelRows - 1 && cancelled()) throw CancelError();
        const RowRef row = (*table.data)[r];
        const int sheetRow = r + headerRows;
        const int n = std::min<int>(int(row.size()), labelCount);
        auto next = row.begin();
        // The iterator advances together with c, so the row is read once instead of rescanned for
        // each cell.
        for (int c = 0; c < n; ++c, ++next) {
            const Cell cell = *next;
            // An empty cell is written as a blank in every column kind, Other included.
            if (cell.isEmpty()) {
                target.blank(sheetRow, c);
                continue;
            }
            switch (cols[c].kind) {
            // A Text column also takes numbers and dates, writing a date as its serial number in
            // the column's style.
            case SheetKind::Text:
                if (cell.isText()) target.text(sheetRow, c, cell.text(), false);
                else if (cell.isNumber()) target.number(sheetRow, c, cell.number());
                else target.number(sheetRow, c, sheetSerial(cell.dateTime()));
                break;
            case SheetKind::Float: {
                // A number cell is used as it is; text must parse as a decimal; a date is always
                // an error.
                double v = cell.number();
                if (cell.isDateTime() || (cell.isText() && !parseDecimal(cell.text(), v)))
                    throw cellError(r, c,
                                    cell.isText() ? "is not a number: \"" + std::string(cell.text()) + "\"."
                                                  : std::string("is not a number."));
                // For example, a 17-digit record id that the double would round stays text.
                if (cell.isText() && !fitsDouble(cell.text(), v)) target.text(sheetRow, c, cell.text(), false);
                else target.number(sheetRow, c, v);
                break;
            }
            case SheetKind::Date:
                if (!cell.isDateTime()) throw cellError(r, c, "is not a date and time.");
                target.number(sheetRow, c, sheetSerial(cell.dateTime()));
                break;
            // Non-empty cells of an Other column are written as nothing, leaving the sheet cell
            // missing.
            case SheetKind::Other: break;
            }
        }
    }
}

const SheetLimits kXlsLimits{xls::kMaxRows, xls::kMaxCols, "an Excel 97-2003",
                             "Save the data as an .xlsx, .csv or .txt file instead."};

// The limits are checked before addSheet, so a table that does not fit adds no sheet.
void TableModel::addExcelSheet(xls::Workbook& excelFile, const std::string& sheetName) const {
    checkSheetFits(*this, kXlsLimits);
    // The reserve is an upper bound on the cells sent: the labels plus at most one cell per
    // labelled column of each row.
    std::size_t cellCount = writeHeader ? colLabels.size() : 0;
    for (const RowRef row : *data) cellCount += std::min(row.size(), colLabels.size());
    xls::Sheet& sheet = excelFile.addSheet(sheetName);
    sheet.reserve(cellCount);
    XlsTarget target(excelFile, sheet, defaultStyle);
    writeSheetCells(*this, target);
}

// The whole workbook is built in memory before writeFile writes it.
void TableModel::genExcel(const std::string& fname) const {
    xls::Workbook wb;
    addExcelSheet(wb, "Sheet 1");
    writeFile(fname, [&](ByteSink& out) { wb.write(out); });
}

}  // namespace orva
