/*
 * Builds the shared cell styles at start-up, turns workbook date formats into strftime patterns
 * for the text writers, and implements the table model's construction, counts and cell access.
 * Rows are held through a shared pointer that a null argument replaces with an empty table. The
 * column count comes from the first row, so reads also check each row's own length.
 */
#include "TableManager.h"

#include "TextUtil.h"

#include <charconv>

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

// Starts again from makeTxtStyle, so the header style does not depend on txt_style having been
// built first.
CellStyle makeHeaderStyle() {
    CellStyle s = makeTxtStyle();
    s.font.bold = true;
    s.fill = xls::Fill::Solid;
    s.patternColour = xls::colour::kGrey25;
    s.backgroundColour = xls::colour::kRed;
    s.borders.top = s.borders.bottom = xls::Line::Thin;
    return s;
}

const char kIsoPattern[] = "%Y-%m-%d %H:%M:%S";

}  // namespace

const CellStyle txt_style = makeTxtStyle();
const CellStyle header_style = makeHeaderStyle();
const char default_num_format_str[] = "d MMM yyy H:mm:ss AM/PM";

// The replacements run in this order over the whole text, longer tokens before their prefixes.
// Example: d MMM yyy H:mm:ss AM/PM becomes %d %b %Y %H:%M:%S %p, and because %p is present the
// hour turns into %I.
std::string excelToStrftime(const std::string& excelStr) {
    static const std::pair<const char*, const char*> steps[] = {
        {"AM/PM", "%p"}, {"dd", "d"}, {"d", "%d"},    {"mmmm", "%b"}, {"mmm", "%b"},
        {"MMM", "%b"},   {"M", "%b"}, {"yyyy", "%Y"}, {"yyy", "%Y"},  {"yy", "%Y"},
        {"H", "%H"},     {"h", "%H"}, {"mm", "%M"},   {"ss", "%S"},
    };
    std::string s = excelStr;
    for (const auto& [from, to] : steps) s = replaceAll(s, from, to);
    if (s.find("%p") != std::string::npos) s = replaceAll(s, "%H", "%I");
    return s;
}

std::string localeFormatFromParts(const std::string& shortDate, const std::string& timeFormat) {
    // Example: M/d/yyyy and h:mm:ss tt give M/d/yyyy h:mm:ss AM/PM.
    return shortDate + " " + replaceAll(timeFormat, "tt", "AM/PM");
}

#ifdef _WIN32
namespace {
std::string readInternational(const wchar_t* name) {
    wchar_t buf[256];
    // The size is in bytes, as the registry call expects; a failed read throws rather than falling
    // back.
    DWORD size = sizeof buf;
    LONG rc = RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\International", name, RRF_RT_REG_SZ, nullptr, buf,
                           &size);
    if (rc != ERROR_SUCCESS) throw TableError("Could not read the regional date and time format from the registry.");
    int n = WideCharToMultiByte(CP_UTF8, 0, buf, -1, nullptr, 0, nullptr, nullptr);
    // n counts the terminating NUL, so 1 means an empty value and 0 a failed conversion; both give
    // empty text.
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
        // to_chars without a format gives the shortest text that reads back to the same double,
        // e.g. 0.1 as 0.1; a buffer too small gives empty text.
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, cell.number());
        return ec == std::errc() ? std::string(buf, p) : std::string();
    }
    case Cell::Kind::DateTime: break;
    }
    return formatPosix(cell.dateTime(), kIsoPattern);
}

// ------------------------------------------------------------- TableModel

TableModel::TableModel(std::shared_ptr<Rows> data_, std::vector<std::string> rowLabels_,
                       std::vector<std::string> colLabels_, std::string title_)
    : data(data_ ? std::move(data_) : std::make_shared<Rows>()),
      rowLabels(std::move(rowLabels_)),
      colLabels(std::move(colLabels_)),
      title(std::move(title_)) {
    // Labels are made only for empty lists: three rows give row1, row2 and row3, and the first
    // row's length sets how many colN labels there are.
    if (rowLabels.empty()) {
        rowLabels.reserve(data->size());
        for (std::size_t i = 0; i < data->size(); ++i) rowLabels.push_back("row" + std::to_string(i + 1));
    }
    if (colLabels.empty() && !data->empty())
        for (std::size_t i = 0; i < data->front().size(); ++i) colLabels.push_back("col" + std::to_string(i + 1));
}

void TableModel::setCellStyle(int column, const std::string& cell_type, int width,
                              const std::string& num_format_str) {
    // A later call for the same column replaces all three entries. The style is a copy of
    // txt_style, with its number format changed only when one is given.
    cellTypes[column] = cell_type;
    cellWidths[column] = width;
    CellStyle style = txt_style;
    if (!num_format_str.empty()) style.numFormat = num_format_str;
    cellStyles[column] = style;
}

int TableModel::GetNumberRows() const { return int(data->size()); }
int TableModel::GetNumberCols() const { return data->empty() ? 0 : int(data->front().size()); }

std::optional<Cell> TableModel::GetValue(int row, int col) const {
    if (row < 0 || col < 0 || row >= GetNumberRows() || col >= GetNumberCols()) return std::nullopt;
    const Row& r = (*data)[row];
    // A row may be shorter than the first one, which sets the column count.
    if (col >= int(r.size())) return std::nullopt;
    return r[col];
}

void TableModel::SetValue(int row, int col, Cell value) { (*data)[row][col] = std::move(value); }

std::vector<std::optional<Cell>> TableModel::GetColumn(int col) const {
    std::vector<std::optional<Cell>> out;
    out.reserve(data->size());
    // One entry per row, nothing where the column lies outside that row.
    for (int r = 0; r < GetNumberRows(); ++r) out.push_back(GetValue(r, col));
    return out;
}

void TableModel::updateTable(std::shared_ptr<Rows> data_, std::vector<std::string> colLabels_) {
    // Row labels stay as they were, even if the row count changes.
    data = data_ ? std::move(data_) : std::make_shared<Rows>();
    colLabels = std::move(colLabels_);
}

}  // namespace orva
