// The workbook writers of TableModel: the table as a sheet.
#include "TableModel.h"

#include "TextUtil.h"

#include <algorithm>

namespace orva {
namespace {

constexpr int kWidthUnit = 37;  // sheet column width units per table width unit

double serialOf(const OrvaDateTime& dt) {
    return xls::excelSerial(dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second);
}

std::string columnLabel(const std::vector<std::string>& labels, int col) {
    return col < int(labels.size()) ? labels[col] : "col" + std::to_string(col + 1);
}

}  // namespace

void TableModel::addExcelSheet(xls::Workbook& excelFile, const std::string& sheetName) const {
    const int headerRows = writeHeader ? 1 : 0;
    if (std::int64_t(GetNumberRows()) + headerRows > xls::kMaxRows)
        throw TableError("The table has " + std::to_string(GetNumberRows()) + " rows" +
                         (headerRows ? std::string(" and a label row") : std::string()) +
                         ", more than the 65,536 rows an Excel 97-2003 sheet can hold. "
                         "Save the data as a .csv or .txt file instead.");
    const int labelCount = int(colLabels.size());
    if (labelCount > xls::kMaxCols)
        throw TableError("The table has more than the 256 columns an Excel 97-2003 sheet can hold.");

    xls::Sheet& sheet = excelFile.addSheet(sheetName);
    const xls::StyleId headerXf = excelFile.addStyle(header_style);
    const xls::StyleId blankXf = excelFile.addStyle(defaultStyle);

    enum Kind { kText, kFloat, kDate, kOther };
    struct Column {
        Kind kind;
        xls::StyleId xf;
        int width;
        bool widthSet = false;
    };
    std::vector<Column> cols;
    for (int c = 0; c < labelCount; ++c) {
        auto t = cellTypes.find(c);
        const std::string& type = t == cellTypes.end() ? defaultType : t->second;
        auto s = cellStyles.find(c);
        auto w = cellWidths.find(c);
        Kind kind = type == "text" ? kText : type == "float" ? kFloat : type == "date" ? kDate : kOther;
        cols.push_back({kind, excelFile.addStyle(s == cellStyles.end() ? defaultStyle : s->second),
                        (w == cellWidths.end() ? defaultWidth : w->second) * kWidthUnit});
    }

    std::size_t cellCount = writeHeader ? labelCount : 0;
    for (const Row& row : *data) cellCount += std::min<std::size_t>(row.size(), labelCount);
    sheet.reserve(cellCount);
    if (writeHeader)
        for (int c = 0; c < labelCount; ++c) sheet.writeText(0, c, colLabels[c], headerXf);

    auto cellError = [&](int r, int c, const std::string& what) {
        return TableError("The value in row " + std::to_string(r + 1) + ", column \"" + columnLabel(colLabels, c) +
                          "\" " + what);
    };
    for (int r = 0; r < GetNumberRows(); ++r) {
        const Row& row = (*data)[r];
        const int sheetRow = r + headerRows;
        const int n = std::min<int>(int(row.size()), labelCount);
        for (int c = 0; c < n; ++c) {
            Column& col = cols[c];
            if (!col.widthSet) {
                sheet.setColumnWidth(c, col.width);
                col.widthSet = true;
            }
            const Cell& cell = row[c];
            if (cell.isEmpty()) {
                sheet.writeBlank(sheetRow, c, blankXf);
                continue;
            }
            switch (col.kind) {
            case kText:
                if (cell.isText())
                    sheet.writeText(sheetRow, c, cell.text(), col.xf);
                else if (cell.isNumber())
                    sheet.writeNumber(sheetRow, c, cell.number(), col.xf);
                else
                    sheet.writeNumber(sheetRow, c, serialOf(cell.dateTime()), col.xf);
                break;
            case kFloat: {
                double v = cell.number();
                if (cell.isDateTime() || (cell.isText() && !parseDecimal(cell.text(), v)))
                    throw cellError(r, c,
                                    cell.isText() ? "is not a number: \"" + std::string(cell.text()) + "\"."
                                                  : std::string("is not a number."));
                sheet.writeNumber(sheetRow, c, v, col.xf);
                break;
            }
            case kDate:
                if (!cell.isDateTime()) throw cellError(r, c, "is not a date and time.");
                sheet.writeNumber(sheetRow, c, serialOf(cell.dateTime()), col.xf);
                break;
            case kOther: break;
            }
        }
    }
    sheet.freezePanes(headerRows, vertSplit > 0 ? vertSplit : 0);
}

void TableModel::genExcel(const std::string& fname) const {
    xls::Workbook wb;
    addExcelSheet(wb, "Sheet 1");
    writeFile(fname, [&](ByteSink& out) { wb.write(out); });
}

}  // namespace orva
