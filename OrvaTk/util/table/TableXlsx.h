// Tables as the sheets of an Excel workbook in the Office Open XML format
// (.xlsx): the sheets, cells, styles, widths and frozen panes of the .xls
// writer, with room for 1,048,576 rows. Each sheet's XML is made as its rows
// are walked and deflated straight into the zip package (XlsxPackage makes
// the other parts), so the workbook is never held in memory.
#pragma once

#include "ByteSink.h"
#include "Cancel.h"
#include "TableModel.h"

#include <string>
#include <utility>
#include <vector>

namespace orva {

// Named sheets, in order.
using XlsxSheets = std::vector<std::pair<std::string, const TableModel*>>;

// Writes the workbook into `out`. Throws TableError when a table does not
// fit a sheet, a sheet name cannot be used or a cell does not suit its
// column, whatever `out` throws (FileError) when the bytes cannot be
// written, CancelError once `cancelled` answers true.
void writeXlsxWorkbook(ByteSink& out, const XlsxSheets& sheets, const CancelCheck& cancelled = {});

// writeXlsxWorkbook into a file that replaces fname when complete (see
// FileReplace.h): the file is written whole or not at all.
void genXlsx(const std::string& fname, const XlsxSheets& sheets, const CancelCheck& cancelled = {});

}  // namespace orva
