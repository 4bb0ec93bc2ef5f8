// The parts of an .xlsx package other than the sheets' cells: the content
// types, the relationships, the workbook with its sheet names, and the
// styles (fonts, fills, borders, number formats) of the cells.
#pragma once

#include "XlsStyle.h"

#include <string>
#include <vector>

namespace orva {

// The cell styles of a workbook, each once; a cell refers to its index.
class XlsxStyles {
public:
    XlsxStyles();
    // The index of the style, added when new.
    int add(const xls::CellStyle& style);
    // xl/styles.xml.
    std::string xml() const;

private:
    std::vector<xls::CellStyle> styles_;  // the first: the workbook's default
};

// Throws TableError when `name` cannot name a sheet, or names one of `before`
// (letter case aside).
void checkSheetName(const std::string& name, const std::vector<std::string>& before);

// Zip entry name of sheet `index` (from 0): xl/worksheets/sheet1.xml, ...
std::string xlsxSheetPart(std::size_t index);

// The fixed parts of a workbook of the named sheets: entry name and content.
std::vector<std::pair<std::string, std::string>> xlsxPackageParts(const std::vector<std::string>& sheetNames);

}  // namespace orva
