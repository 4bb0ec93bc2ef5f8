// Tables as the sheets of an Excel workbook in the Office Open XML format
// (.xlsx): the sheets, cells, styles, widths and frozen panes of the .xls
// writer, with room for 1,048,576 rows. Rows are streamed to the file as they
// are written (the library's constant-memory mode), so the workbook is never
// held in memory.
#pragma once

#include "Cancel.h"
#include "TableModel.h"

#include <string>
#include <utility>
#include <vector>

namespace orva {

// Named sheets, in order.
using XlsxSheets = std::vector<std::pair<std::string, const TableModel*>>;

// Writes the workbook into the file `path` (created or emptied: the partial
// file of a write; see FileReplace.h). `shownPath` is the file the user
// knows, named in failures. Throws TableError when a table does not fit a
// sheet or a cell does not suit its column, FileError when the file cannot be
// written, CancelError once `cancelled` answers true; the file is then left
// incomplete for the caller to remove.
void writeXlsxWorkbook(const std::string& path, const XlsxSheets& sheets, const std::string& shownPath,
                       const CancelCheck& cancelled = {});

// writeXlsxWorkbook into a file that replaces fname when complete.
void genXlsx(const std::string& fname, const XlsxSheets& sheets, const CancelCheck& cancelled = {});

}  // namespace orva
