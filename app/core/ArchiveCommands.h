// What the user does with the record archive outside a download: look at the
// instruments and downloads it holds, and export a selection of its records
// into one file of a supported type (each record once, however often it was
// downloaded). The window and tq60-cli both use these.
#pragma once

#include "ArchiveStore.h"
#include "Cancel.h"
#include "GenOutputTable.h"
#include "Selection.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq60 {

// The archive at `path` opened for reading. Nothing when there is no archive
// yet; `setAside` names where a damaged one was moved (a new one is started).
// Throws archive::ArchiveError when it cannot be opened.
struct ArchiveOpened {
    std::unique_ptr<archive::ArchiveStore> store;
    std::string setAside;
};
ArchiveOpened openArchiveFile(const std::string& path);

// The instruments and their downloads, one line each (times in UTC):
//   "TQ60-01042: 105 records, 2 downloads"
//   "  2026-12-17 14:10:03 UTC  complete  105 records (10 new) of 105  firmware TQ60 1.53.4, utility 1.4"
std::vector<std::string> archiveListLines(archive::ArchiveStore& store);

struct ArchiveExport {
    enum class Status { Written, NothingSelected };
    Status status = Status::NothingSelected;
    int selected = 0;  // records selected
    ConvertResult counts;
};

// Writes the selected records (in the order of each instrument's clock) into `path` (.xls, .xlsx, .txt or .csv) through
// the download's writers; nothing is written when no record is selected.
// Throws OutputError (a file that cannot be written, a selection the archive
// refuses, such as a date that is not one), or orva::CancelError.
ArchiveExport exportArchive(archive::ArchiveStore& store, const archive::Selection& selection, const std::string& path,
                            const std::string& timeFormat, bool includeHeaders,
                            const orva::CancelCheck& cancelled = {});

}  // namespace tq60
