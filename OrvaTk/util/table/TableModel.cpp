/*
 * Converts workbook number formats into strftime patterns, finds the user's locale date format,
 * turns a cell into text, and defines the table model. excelToStrftime runs a format through
 * tokenize and then maps each code to a conversion. It uses the whole token list to choose 12-hour
 * hours and to tell minutes from months. TableModel holds shared row storage, row and column
 * labels, and per-column type, width and style settings. Labels are filled in at construction,
 * while updateTable replaces only the data and the column labels.
 */
#include "TableModel.h"

#include "LocaleDateFormat.h"
#include "TextUtil.h"
#include "WideText.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace orva {
namespace {

// Body cells are centred and wrap, with thin left and right borders only.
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

// Header cells add bold type, a solid fill and thin top and bottom borders to the body style.
CellStyle makeHeaderStyle() {
    CellStyle s = makeTxtStyle();
    s.font.bold = true;
    s.fill = xls::Fill::Solid;
    s.patternColour = xls::colour::kGrey25;
    s.backgroundColour = xls::colour::kRed;
    s.borders.top = s.borders.bottom = xls::Line::Thin;
    return s;
}

// Used for date-time cells in cellText, so their text form does not depend on the locale.
const char kIsoPattern[] = "%Y-%m-%d %H:%M:%S";

}  // namespace

const CellStyle txt_style = makeTxtStyle();
const CellStyle header_style = makeHeaderStyle();
// Used outside Windows when the locale gives no format; excelToStrftime turns it into "%d %b %Y
// %I:%M:%S %p".
const char default_num_format_str[] = "d MMM yyy H:mm:ss AM/PM";

namespace {

// One piece of a workbook number format: a date or time code, or literal text.
struct FormatToken {
    enum class Kind { Literal, AmPm, Day, Month, Year, Hour, Minute, Second } kind = Kind::Literal;
    int letters = 0;   // how many code letters ("mmm" is 3)
    std::string text;  // Literal: the text shown
};

bool codeLetter(char c, char letter) { return std::tolower(static_cast<unsigned char>(c)) == letter; }

bool startsWithNoCase(const std::string& s, std::size_t at, const char* word) {
    for (std::size_t i = 0; word[i]; ++i) {
        if (at + i >= s.size() || std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    }
    return true;
}

// The codes and literal text of a workbook format: quoted text and
// backslash-escaped characters are literal; "_x" is a blank the width of x,
// "*x" a fill, which a text file does not have; elapsed-time codes in
// brackets ([h], [mm], [ss]) are read as the plain codes, other bracketed
// parts (a colour, a locale) are left out. The letters d, m, y, h and s are
// codes in either case, as in the workbook.
std::vector<FormatToken> tokenize(const std::string& f) {
    using Kind = FormatToken::Kind;
    std::vector<FormatToken> out;
    // Adjacent literal pieces merge into one token, so "-" followed by "/" becomes a single "-/".
    auto literal = [&out](const std::string& text) {
        if (!out.empty() && out.back().kind == Kind::Literal) {
            out.back().text += text;
        } else {
            out.push_back({Kind::Literal, 0, text});
        }
    };
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        if (c == '"') {
            const std::size_t end = f.find('"', i + 1);
            // An unclosed quote takes the rest of the format as literal text.
            literal(f.substr(i + 1, (end == std::string::npos ? f.size() : end) - i - 1));
            i = end == std::string::npos ? f.size() : end + 1;
            continue;
        }
        if (c == '\\' || c == '_' || c == '*') {
            // The escaped character is kept, "_x" becomes one space, and "*x" is dropped. In each
            // case i moves past both characters, even when the marker is the last character.
            if (i + 1 < f.size() && c != '*') literal(c == '_' ? std::string(" ") : std::string(1, f[i + 1]));
            i += 2;
            continue;
        }
        if (c == '[') {
            const std::size_t end = f.find(']', i);
            const std::string inside = f.substr(i + 1, (end == std::string::npos ? f.size() : end) - i - 1);
            i = end == std::string::npos ? f.size() : end + 1;
            // An elapsed code is a run of a single letter. "[hh]" gives an Hour of 2 letters and
            // "[mm]" gives a Minute directly, while "[Red]" gives nothing.
            const bool elapsed = !inside.empty() && inside.find_first_not_of(inside[0]) == std::string::npos &&
                                 std::strchr("hHmMsS", inside[0]);
            if (elapsed) {
                const Kind kind = codeLetter(inside[0], 'h')   ? Kind::Hour
                                  : codeLetter(inside[0], 'm') ? Kind::Minute
                                                               : Kind::Second;
                out.push_back({kind, static_cast<int>(inside.size()), ""});
            }
            continue;
        }
        // Matched case-insensitively at the 'a'. Without this check, the 'm' of "am/pm" would be
        // read as a month code.
        if (startsWithNoCase(f, i, "am/pm")) {
            out.push_back({Kind::AmPm, 5, ""});
            i += 5;
            continue;
        }
        if (startsWithNoCase(f, i, "a/p")) {
            out.push_back({Kind::AmPm, 3, ""});
            i += 3;
            continue;
        }
        Kind kind = Kind::Literal;
        // 'm' maps to Month here; excelToStrftime decides later whether it means minutes.
        for (const auto& [letter, k] :
             {std::pair{'d', Kind::Day}, std::pair{'m', Kind::Month}, std::pair{'y', Kind::Year},
              std::pair{'h', Kind::Hour}, std::pair{'s', Kind::Second}}) {
            if (codeLetter(c, letter)) kind = k;
        }
        if (kind == Kind::Literal) {
            literal(std::string(1, c));
            ++i;
            continue;
        }
        std::size_t n = 1;
        // The run counts the same letter in either case, so "Mm" is two letters; a different code
        // letter starts a new token.
        while (i + n < f.size() && codeLetter(f[i + n], static_cast<char>(std::tolower(static_cast<unsigned char>(c)))))
            ++n;
        out.push_back({kind, static_cast<int>(n), ""});
        i += n;
    }
    return out;
}

// The code next to token `at` in direction `step` (-1 or 1), over literal text.
const FormatToken* neighbourCode(const std::vector<FormatToken>& tokens, std::size_t at, int step) {
    // Going back, `j-- > 0` tests before stepping, so index 0 is visited; going forward, the
    // increment comes first. The starting token itself is never examined.
    for (std::size_t j = at; step < 0 ? j-- > 0 : ++j < tokens.size();) {
        if (tokens[j].kind != FormatToken::Kind::Literal) return &tokens[j];
    }
    return nullptr;
}

}  // namespace

std::string excelToStrftime(const std::string& excelStr) {
    using Kind = FormatToken::Kind;
    // The general format shows a date as a number; the text writers show its name.
    if (excelStr.size() == 7 && startsWithNoCase(excelStr, 0, "general")) return excelStr;
    const std::vector<FormatToken> tokens = tokenize(excelStr);
    bool twelveHour = false;
    // An AM/PM code anywhere in the format switches every hour to the 12-hour %I.
    for (const FormatToken& t : tokens) twelveHour = twelveHour || t.kind == Kind::AmPm;
    std::string out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const FormatToken& t = tokens[i];
        switch (t.kind) {
        // A literal percent is doubled, so strftime prints it instead of reading it as a
        // conversion.
        case Kind::Literal: out += replaceAll(t.text, "%", "%%"); break;
        case Kind::AmPm: out += "%p"; break;
        // One or two d give the padded day, three give the short weekday name, and four or more
        // give the full name. Likewise "yy" gives %y, and three or more y give %Y.
        case Kind::Day: out += t.letters >= 4 ? "%A" : t.letters == 3 ? "%a" : "%d"; break;
        case Kind::Year: out += t.letters >= 3 ? "%Y" : "%y"; break;
        case Kind::Hour: out += twelveHour ? "%I" : "%H"; break;
        case Kind::Minute: out += "%M"; break;
        case Kind::Second: out += "%S"; break;
        case Kind::Month: {
            // One or two m are the minute right after an hour or right before
            // seconds, as in the workbook; otherwise the month.
            const FormatToken* before = neighbourCode(tokens, i, -1);
            const FormatToken* after = neighbourCode(tokens, i, 1);
            // Example: in "h:mm" the code before mm is the hour, across the ":" literal, so it
            // becomes %M. In "mm/dd" neither neighbour qualifies, so it becomes %m. "mmm" is
            // always a month.
            const bool minute =
                t.letters <= 2 && ((before && before->kind == Kind::Hour) || (after && after->kind == Kind::Second));
            out += minute ? "%M" : t.letters >= 4 ? "%B" : t.letters == 3 ? "%b" : "%m";
            break;
        }
        }
    }
    return out;
}

std::string localeFormatFromParts(const std::string& shortDate, const std::string& timeFormat) {
    // Windows spells the AM/PM marker "tt", and replacing it lets the result go through
    // excelToStrftime. Example: "dd/MM/yyyy" and "h:mm tt" give "dd/MM/yyyy h:mm AM/PM".
    return shortDate + " " + replaceAll(timeFormat, "tt", "AM/PM");
}

#ifdef _WIN32
namespace {
std::string readInternational(const wchar_t* name) {
    wchar_t buf[256];
    // RegGetValueW takes the buffer size in bytes, not characters. The call fails, and the error
    // is thrown, when the value is missing, is not a string, or is too long for 256 wide
    // characters.
    DWORD size = sizeof buf;
    LONG rc =
        RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\International", name, RRF_RT_REG_SZ, nullptr, buf, &size);
    if (rc != ERROR_SUCCESS) throw TableError("Could not read the regional date and time format from the registry.");
    return narrow(buf);
}
}  // namespace

std::string getLocaleFormat() {
    return localeFormatFromParts(readInternational(L"sShortDate"), readInternational(L"sTimeFormat"));
}
#else
std::string getLocaleFormat() { return localeDateFormat().value_or(default_num_format_str); }
#endif

std::string cellText(const Cell& cell) {
    switch (cell.kind()) {
    case Cell::Kind::Text: return std::string(cell.text());
    case Cell::Kind::Number: {
        char buf[32];
        // std::to_chars without a format writes the shortest text that reads back as the same
        // double, such as "2.5" or "1e+20"; 32 bytes is enough for that.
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
    // Without row labels, rows are named by number instead: "row1", "row2" and so on, counted from
    // 1.
    if (rowLabels.empty()) rowNumberPrefix = "row";
    // Column names take the width of the first row, so a table built with no rows gets none.
    if (colLabels.empty() && !data->empty())
        for (std::size_t i = 0; i < data->front().size(); ++i) colLabels.push_back("col" + std::to_string(i + 1));
}

void TableModel::setCellStyle(int column, const std::string& cell_type, int width, const std::string& num_format_str) {
    cellTypes[column] = cell_type;
    cellWidths[column] = width;
    // Each column gets its own copy of the body style; an empty format string keeps that style's
    // "General".
    CellStyle style = txt_style;
    if (!num_format_str.empty()) style.numFormat = num_format_str;
    cellStyles[column] = style;
}

int TableModel::GetNumberRows() const { return int(data->size()); }
// The width of the first row stands for every row.
int TableModel::GetNumberCols() const { return data->empty() ? 0 : int(data->front().size()); }

std::optional<Cell> TableModel::GetValue(int row, int col) const {
    if (row < 0 || col < 0 || row >= GetNumberRows() || col >= GetNumberCols()) return std::nullopt;
    const RowRef r = (*data)[row];
    // A row shorter than the first can lack the column, which also gives nothing.
    if (col >= int(r.size())) return std::nullopt;
    return r[col];
}

void TableModel::SetValue(int row, int col, Cell value) {
    // Negative indices are refused here; any other bounds are left to the row storage's set.
    if (row < 0 || col < 0) throw std::out_of_range("no table cell " + std::to_string(row) + "," + std::to_string(col));
    data->set(std::size_t(row), std::size_t(col), value);
}

std::optional<std::string> TableModel::rowLabel(int row) const {
    if (row < 0 || row >= GetNumberRows()) return std::nullopt;
    // The numbering prefix wins over any stored labels. Otherwise, a row past the end of rowLabels
    // has no label.
    if (rowNumberPrefix) return *rowNumberPrefix + std::to_string(row + 1);
    if (row >= int(rowLabels.size())) return std::nullopt;
    return rowLabels[std::size_t(row)];
}

std::vector<std::optional<Cell>> TableModel::GetColumn(int col) const {
    std::vector<std::optional<Cell>> out;
    out.reserve(data->size());
    // One entry per row, with nothing where the row lacks the column or the column is out of
    // range.
    for (int r = 0; r < GetNumberRows(); ++r) out.push_back(GetValue(r, col));
    return out;
}

void TableModel::updateTable(std::shared_ptr<Rows> data_, std::vector<std::string> colLabels_) {
    // Unlike the constructor, this generates no column names and leaves the row-label setting as
    // it was.
    data = data_ ? std::move(data_) : std::make_shared<Rows>();
    colLabels = std::move(colLabels_);
}

}  // namespace orva
