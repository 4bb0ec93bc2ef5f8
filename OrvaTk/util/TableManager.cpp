#include "TableManager.h"

#include "DecimalText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace orva {
namespace {

CellStyle makeTxtStyle() {
    CellStyle s;
    s.font.name = "Arial";
    s.font.bold = false;
    s.hAlign = xls::HAlign::Centre;
    s.vAlign = xls::VAlign::Centre;
    s.wrap = true;
    s.borders.left = s.borders.right = xls::Line::Thin;
    s.borders.top = s.borders.bottom = xls::Line::None;
    s.numFormat = "General";
    return s;
}

CellStyle makeHeaderStyle() {
    CellStyle s = makeTxtStyle();
    s.font.bold = true;
    s.fill = xls::Fill::Solid;
    s.patternColour = xls::colour::kGrey25;
    s.backgroundColour = xls::colour::kRed;
    s.borders.top = s.borders.bottom = xls::Line::Thin;
    return s;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (std::size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size())
        out.append(s, pos, hit - pos).append(to);
    out.append(s, pos, std::string::npos);
    s.swap(out);
}

double serialOf(const OrvaDateTime& dt) {
    return xls::excelSerial(dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second);
}

const char kIsoPattern[] = "%Y-%m-%d %H:%M:%S";

std::string columnLabel(const std::vector<std::string>& labels, int col) {
    return col < int(labels.size()) ? labels[col] : "col" + std::to_string(col + 1);
}

}  // namespace

const CellStyle txt_style = makeTxtStyle();
const CellStyle header_style = makeHeaderStyle();
const char default_num_format_str[] = "d MMM yyy H:mm:ss AM/PM";

std::string excelToStrftime(const std::string& excelStr) {
    static const std::pair<const char*, const char*> steps[] = {
        {"AM/PM", "%p"}, {"dd", "d"},  {"d", "%d"},   {"mmmm", "%b"}, {"mmm", "%b"},
        {"MMM", "%b"},   {"M", "%b"},  {"yyyy", "%Y"}, {"yyy", "%Y"},  {"yy", "%Y"},
        {"H", "%H"},     {"h", "%H"},  {"mm", "%M"},  {"ss", "%S"},
    };
    std::string s = excelStr;
    for (const auto& [from, to] : steps) replaceAll(s, from, to);
    if (s.find("%p") != std::string::npos) replaceAll(s, "%H", "%I");
    return s;
}

std::string localeFormatFromParts(const std::string& shortDate, const std::string& timeFormat) {
    std::string t = timeFormat;
    replaceAll(t, "tt", "AM/PM");
    return shortDate + " " + t;
}

#ifdef _WIN32
namespace {
std::string readInternational(const wchar_t* name) {
    wchar_t buf[256];
    DWORD size = sizeof buf;
    LONG rc = RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\International", name, RRF_RT_REG_SZ, nullptr,
                           buf, &size);
    if (rc != ERROR_SUCCESS)
        throw TableError("Could not read the regional date and time format from the registry.");
    int n = WideCharToMultiByte(CP_UTF8, 0, buf, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buf, -1, out.data(), n, nullptr, nullptr);
    out.resize(std::size_t(n) - 1);  // without the terminating NUL
    return out;
}
}  // namespace

std::string getLocaleFormat() {
    return localeFormatFromParts(readInternational(L"sShortDate"), readInternational(L"sTimeFormat"));
}
#else
std::string getLocaleFormat() { return default_num_format_str; }
#endif

std::string cellText(const Cell& cell) {
    switch (cell.kind()) {
    case Cell::Kind::Text: return std::string(cell.text());
    case Cell::Kind::Number: {
        char buf[32];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, cell.number());
        return ec == std::errc() ? std::string(buf, p) : std::string();
    }
    case Cell::Kind::DateTime: break;
    }
    return formatPosix(cell.dateTime(), kIsoPattern);
}

// ------------------------------------------------------------- TableData

TableData::TableData(std::shared_ptr<Rows> data_, std::vector<std::string> rowLabels_,
                     std::vector<std::string> colLabels_, std::string title_)
    : data(data_ ? std::move(data_) : std::make_shared<Rows>()),
      rowLabels(std::move(rowLabels_)),
      colLabels(std::move(colLabels_)),
      title(std::move(title_)) {
    if (rowLabels.empty()) {
        rowLabels.reserve(data->size());
        for (std::size_t i = 0; i < data->size(); ++i) rowLabels.push_back("row" + std::to_string(i + 1));
    }
    if (colLabels.empty() && !data->empty())
        for (std::size_t i = 0; i < data->front().size(); ++i)
            colLabels.push_back("col" + std::to_string(i + 1));
}

void TableData::setCellStyle(int column, const std::string& cell_type, int width,
                             const std::string& num_format_str) {
    cellTypes[column] = cell_type;
    cellWidths[column] = width;
    CellStyle style = txt_style;
    if (!num_format_str.empty()) style.numFormat = num_format_str;
    cellStyles[column] = style;
}

int TableData::rowCount() const { return int(data->size()); }
int TableData::colCount() const { return data->empty() ? 0 : int(data->front().size()); }
int TableData::GetNumberRows() { return rowCount(); }
int TableData::GetNumberCols() { return colCount(); }

std::optional<Cell> TableData::getCell(int row, int col) const {
    if (row < 0 || col < 0 || row >= rowCount() || col >= colCount()) return std::nullopt;
    const Row& r = (*data)[row];
    if (col >= int(r.size())) return std::nullopt;
    return r[col];
}

void TableData::setCell(int row, int col, Cell value) { (*data)[row][col] = std::move(value); }

wxString TableData::GetValue(int row, int col) {
    auto c = getCell(row, col);
    return c ? wxString::FromUTF8(cellText(*c)) : wxString();
}

void TableData::SetValue(int row, int col, const wxString& value) {
    setCell(row, col, Cell(std::string(value.utf8_str())));
}

wxString TableData::GetColLabelValue(int col) {
    return col >= 0 && col < int(colLabels.size()) ? wxString::FromUTF8(colLabels[col]) : wxString();
}

wxString TableData::GetRowLabelValue(int row) {
    return row >= 0 && row < int(rowLabels.size()) ? wxString::FromUTF8(rowLabels[row]) : wxString();
}

std::vector<std::optional<Cell>> TableData::GetColumn(int col) const {
    std::vector<std::optional<Cell>> out;
    out.reserve(data->size());
    for (int r = 0; r < rowCount(); ++r) out.push_back(getCell(r, col));
    return out;
}

void TableData::updateTable(std::shared_ptr<Rows> data_, std::vector<std::string> colLabels_) {
    data = data_ ? std::move(data_) : std::make_shared<Rows>();
    colLabels = std::move(colLabels_);
}

void TableData::genText(const std::string& fname, const std::string& separator) const {
    std::FILE* f = std::fopen(fname.c_str(), "wb");
    if (!f) throw TableError("Could not create the file " + fname + ": " + std::strerror(errno));
    std::map<int, std::string> patterns;  // date pattern per column, made on first use
    std::string line;
    bool ok = true;
    auto flushLine = [&]() {
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) ok = false;
        line.clear();
    };
    if (writeHeader) {
        for (std::size_t i = 0; i < colLabels.size(); ++i) {
            if (i) line += separator;
            line += colLabels[i];
        }
        flushLine();
    }
    for (const Row& row : *data) {
        if (!ok) break;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) line += separator;
            const Cell& cell = row[c];
            if (cell.isText()) {
                line += cell.text();
            } else if (cell.isDateTime()) {
                auto it = patterns.find(int(c));
                if (it == patterns.end()) {
                    auto st = cellStyles.find(int(c));
                    std::string pattern = st == cellStyles.end() ? kIsoPattern : excelToStrftime(st->second.numFormat);
                    it = patterns.emplace(int(c), pattern).first;
                }
                line += formatPosix(cell.dateTime(), it->second);
            } else {
                line += cellText(cell);
            }
        }
        flushLine();
    }
    int err = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) ok = false, err = errno;
    if (!ok) throw TableError("Could not write the file " + fname + ": " + std::strerror(err));
}

void TableData::genCSV(const std::string& fname) const { genText(fname, ","); }

void TableData::addExcelSheet(xls::Workbook& excelFile, const std::string& sheetName) const {
    const int headerRows = writeHeader ? 1 : 0;
    if (std::int64_t(rowCount()) + headerRows > xls::kMaxRows)
        throw TableError("The table has " + std::to_string(rowCount()) + " rows" +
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
                        (w == cellWidths.end() ? defaultWidth : w->second) * 37});
    }

    std::size_t cellCount = writeHeader ? labelCount : 0;
    for (const Row& row : *data) cellCount += std::min<std::size_t>(row.size(), labelCount);
    sheet.reserve(cellCount);
    if (writeHeader)
        for (int c = 0; c < labelCount; ++c) sheet.writeText(0, c, colLabels[c], headerXf);

    auto cellError = [&](int r, int c, const std::string& what) {
        return TableError("The value in row " + std::to_string(r + 1) + ", column \"" +
                          columnLabel(colLabels, c) + "\" " + what);
    };
    for (int r = 0; r < rowCount(); ++r) {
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
                    throw cellError(r, c, cell.isText() ? "is not a number: \"" + std::string(cell.text()) + "\"."
                                                        : std::string("is not a number."));
                sheet.writeNumber(sheetRow, c, v, col.xf);
                break;
            }
            case kDate:
                if (!cell.isDateTime()) throw cellError(r, c, "is not a date and time.");
                sheet.writeNumber(sheetRow, c, serialOf(cell.dateTime()), col.xf);
                break;
            case kOther:
                break;
            }
        }
    }
    sheet.freezePanes(headerRows, vertSplit > 0 ? vertSplit : 0);
}

void TableData::genExcel(const std::string& fname) const {
    xls::Workbook wb;
    addExcelSheet(wb, "Sheet 1");
    writeFile(fname, [&](ByteSink& out) { wb.write(out); });
}

}  // namespace orva
