// The text writers of TableModel: delimited text with one line per row.
#include "TableManager.h"

#include <map>

namespace orva {

void TableModel::writeText(ByteSink& out, const std::string& separator) const {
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
            line += colLabels[i];
        }
        endLine();
    }
    for (const Row& row : *data) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) line += separator;
            const Cell& cell = row[c];
            if (cell.isText()) {
                line += cell.text();
                continue;
            }
            // A date goes through its column's number format; without one, and
            // for numbers, the cell's display text.
            const auto style = cell.isDateTime() ? cellStyles.find(int(c)) : cellStyles.end();
            if (style == cellStyles.end()) {
                line += cellText(cell);
                continue;
            }
            auto pattern = patterns.find(int(c));
            if (pattern == patterns.end())
                pattern = patterns.emplace(int(c), excelToStrftime(style->second.numFormat)).first;
            line += formatPosix(cell.dateTime(), pattern->second);
        }
        endLine();
    }
}

void TableModel::genText(const std::string& fname, const std::string& separator) const {
    writeFile(fname, [&](ByteSink& out) { writeText(out, separator); });
}

void TableModel::genCSV(const std::string& fname) const { genText(fname, ","); }

}  // namespace orva
