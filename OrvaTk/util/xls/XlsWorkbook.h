// Excel 97-2003 (.xls, BIFF8) workbook writer.
//
// A workbook holds sheets of text, number and blank cells. Each cell refers to
// a cell style registered with addStyle(); identical styles share one XF record.
// Texts go to the shared string table, numbers are stored as RK values when
// that is exact. The workbook writes itself to a byte sink; files are made
// with writeFile (ByteSink.h).
#pragma once

#include "ByteSink.h"
#include "XlsError.h"
#include "XlsSharedStrings.h"
#include "XlsSheet.h"
#include "XlsStyle.h"
#include "XlsStyleTable.h"

#include <memory>
#include <string>
#include <vector>

namespace orva::xls {

class Workbook {
public:
    Workbook() = default;
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Sheet names: 1 to 31 characters, none of [ ] : \ ? / *, no apostrophe
    // at either end, unique without regard to case. Throws XlsError.
    Sheet& addSheet(const std::string& name);
    // The cell XF for a style; equal styles give the same id.
    StyleId addStyle(const CellStyle& style) { return styles_.add(style); }
    std::size_t sheetCount() const { return sheets_.size(); }
    Sheet& sheet(std::size_t i) { return *sheets_[i]; }

    // The whole .xls file: a compound document whose "Workbook" stream holds
    // the globals, then the sheets. Throws XlsError when there is no sheet or
    // the file would pass 4 GB; what the sink throws passes through.
    void write(ByteSink& out);

private:
    std::vector<std::unique_ptr<Sheet>> sheets_;
    StyleTable styles_;
    SharedStrings strings_;
};

}  // namespace orva::xls
