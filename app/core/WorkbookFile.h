// The Excel workbooks the utility writes (.xls and .xlsx), read back for
// viewing: the "All Data" sheet of records, its summaries taken from its SUM
// rows. An .xls is read by XlsBook once its container holds together; an
// .xlsx, a zip archive of XML parts, with minizip (already below libxlsxwriter, which writes it) and expat,
// which parses a sheet as it streams out of the archive, so a sheet of a
// million rows never sits in memory as text. A workbook from another program
// is refused with a message naming what the viewer opens.
#pragma once

#include "RecordFile.h"

#include <optional>
#include <string>

namespace tq60 {

enum class WorkbookKind { Xls, Xlsx };

// Tells a workbook by its first bytes (an OLE compound file, a zip archive);
// nothing for any other file.
std::optional<WorkbookKind> workbookKindOf(const std::string& path);

// Reads the records of a workbook the utility wrote; dates are shown in the
// form of `timeFormat` (a time_format value). Throws RecordFileError when it
// cannot be read, is not such a workbook or claims more than the utility ever
// writes (rows, columns, texts), orva::CancelError when `progress` asks to
// stop.
RecordFile readWorkbookFile(const std::string& path, WorkbookKind kind, const std::string& timeFormat,
                            const ReadProgress& progress = {});

// What the viewer opens, for messages: ".xls and .xlsx workbooks and .txt and
// .csv files written by the TQ-60 Utility, and raw record lines".
extern const char kViewerOpens[];

}  // namespace tq60
