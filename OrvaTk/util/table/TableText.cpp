// The text writers of TableModel: delimited text with one line per row.
#include "TableModel.h"

#include "DelimitedText.h"

#include <map>

namespace orva {
namespace {

// Writes fields, quoted as RFC 4180 does when they hold the separator, a
// double quote or a line break; other fields go out as they are.
class FieldWriter {
public:
    explicit FieldWriter(const std::string& separator) : separator_(separator) {
        for (unsigned char c : {'"', '\r', '\n'}) special_[c] = true;
        if (!separator.empty()) special_[static_cast<unsigned char>(separator[0])] = true;
    }

    void append(std::string& line, std::string_view text) const {
        if (!needsQuotes(text)) {
            line += text;
            return;
        }
        line += '"';
        for (char c : text) {
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }

private:
    bool needsQuotes(std::string_view text) const {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!special_[static_cast<unsigned char>(text[i])]) continue;
            const char c = text[i];
            if (c == '"' || c == '\r' || c == '\n' || text.substr(i, separator_.size()) == separator_) return true;
        }
        return false;
    }

    const std::string& separator_;
    bool special_[256] = {};
};

// A number as the instrument writes one ("-117", "4.30", "1e-3").
bool isNumber(std::string_view t) {
    std::size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        const std::size_t start = i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {}
        if (i == start) return false;
    }
    return i == t.size();
}

}  // namespace

void TableModel::writeText(ByteSink& out, const std::string& separator) const {
    const FieldWriter field(separator);
    std::map<int, std::string> patterns;  // date pattern per column, made on first use
    std::string line;
    auto endLine = [&]() {
        line += '\n';
        out.write(line);
        line.clear();
    };
    if (writeHeader) {
        for (std::size_t i = 0; i < colLabels.size(); ++i) {
            if (i) line += separator;
            field.append(line, formulaGuarded(colLabels[i]));
        }
        endLine();
    }
    for (const RowRef row : *data) {
        std::size_t c = 0;
        for (auto it = row.begin(); it != row.end(); ++it, ++c) {
            if (c) line += separator;
            const Cell cell = *it;
            if (cell.isText()) {
                // Text that a spreadsheet would run as a formula is guarded;
                // a number of a number column goes out as it is.
                const auto kind = cellTypes.find(int(c));
                const bool numberColumn = (kind == cellTypes.end() ? defaultType : kind->second) != "text";
                if (numberColumn && isNumber(cell.text())) field.append(line, cell.text());
                else field.append(line, formulaGuarded(cell.text()));
                continue;
            }
            // A date goes through its column's number format; without one, and
            // for numbers, the cell's display text.
            const auto style = cell.isDateTime() ? cellStyles.find(int(c)) : cellStyles.end();
            if (style == cellStyles.end()) {
                field.append(line, cellText(cell));
                continue;
            }
            auto pattern = patterns.find(int(c));
            if (pattern == patterns.end())
                pattern = patterns.emplace(int(c), excelToStrftime(style->second.numFormat)).first;
            field.append(line, formatPosix(cell.dateTime(), pattern->second));
        }
        endLine();
    }
}

void TableModel::genText(const std::string& fname, const std::string& separator) const {
    writeFile(fname, [&](ByteSink& out) { writeText(out, separator); });
}

void TableModel::genCSV(const std::string& fname) const { genText(fname, ","); }

}  // namespace orva
