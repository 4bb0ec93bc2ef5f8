// A canopy analysis as tables and files: the "Canopy" table (one row per
// summary record, the instrument's figures beside the recomputed ones), the
// "Plots" table and the "Parameters" table (every parameter and the
// utility's version, so the figures can be reproduced).
#pragma once

#include "CanopyAnalysis.h"
#include "TableModel.h"

#include <memory>
#include <string>
#include <vector>

namespace tq60 {

struct CanopyTables {
    std::shared_ptr<orva::TableModel> canopy, plots, parameters;
};

// `dateFormat`: the workbook number format of the date column (dateNumFormat).
CanopyTables canopyTables(const std::vector<CanopySet>& sets, const CanopyAnalysis& analysis, const CanopyParameters& p,
                          const std::string& dateFormat);

// Writes fname by its type: a workbook (.xlsx, .xls) with the sheets
// "Canopy", "Plots" and "Parameters", or the Canopy table as delimited text
// (.csv, .txt). The file replaces fname only when complete. Throws OutputError.
void writeCanopyFile(const CanopyTables& tables, const std::string& fname);
// The Plots table alone, as delimited text or a workbook of one sheet.
void writePlotsFile(const CanopyTables& tables, const std::string& fname);

}  // namespace tq60
