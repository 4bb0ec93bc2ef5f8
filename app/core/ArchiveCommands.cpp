/*
 * Opens the SQLite record archive, lists its instruments and downloads as text lines, and exports
 * a selection of records. Export feeds each selected record's raw line to a RecordConverter,
 * builds the tables once every record is in, and writes them with the download's writers. Archive
 * and conversion errors are rethrown as OutputError, so callers handle one error type besides
 * cancellation.
 */
#include "ArchiveCommands.h"

#include "Download.h"
#include "DownloadArchive.h"
#include "SqliteArchive.h"
#include "TextUtil.h"
#include "XlsSheet.h"
#include "orvaLogging.h"

#include <filesystem>
#include <system_error>

namespace tq60 {

ArchiveOpened openArchiveFile(const std::string& path) {
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, gives an ArchiveOpened with no
    // store, and no archive is created.
    if (!std::filesystem::exists(std::filesystem::u8path(path), ec)) return {};
    archive::OpenedArchive opened = archive::openSqliteArchive(path);
    return {std::move(opened.store), opened.setAside};
}

std::vector<std::string> archiveListLines(archive::ArchiveStore& store) {
    std::vector<std::string> out;
    for (const archive::InstrumentRow& i : store.instruments()) {
        // Serials pass through escapeControls so stored control characters cannot break a line,
        // and "record"/"download" take the singular only for a count of 1.
        out.push_back(orva::escapeControls(i.serial) + ": " + std::to_string(i.records) +
                      (i.records == 1 ? " record, " : " records, ") + std::to_string(i.downloads) +
                      (i.downloads == 1 ? " download" : " downloads"));
        for (const archive::DownloadRow& d : store.downloads(i.serial)) {
            std::string line = orva::strprintf("  %s UTC  %-8s  %d records (%d new) of %d", d.started.c_str(),
                                               archive::stateName(d.state), d.received, d.newRecords, d.announced);
            line += "  firmware " + orva::escapeControls(d.firmware) + ", utility " + d.utilityVersion;
            // Drift is shown signed in whole seconds, and only when the download recorded it.
            if (d.clockDrift) line += orva::strprintf(", clock %+.0f s", *d.clockDrift);
            out.push_back(line);
        }
    }
    return out;
}

ArchiveExport exportArchive(archive::ArchiveStore& store, const archive::Selection& selection, const std::string& path,
                            const std::string& timeFormat, bool includeHeaders, const orva::CancelCheck& cancelled) {
    // The file type is checked before any record is read, so an unsupported name fails without
    // touching the archive.
    if (!outputTypeOf(path)) throw OutputError(unsupportedTypeText(path));
    RecordConverter converter;
    ArchiveExport out;
    try {
        archive::selectRecords(store, selection, [&](const archive::RecordRow& r) {
            // Cancellation is polled at every 4096th record, starting with the first. CancelError
            // escapes the catch below, which takes only ArchiveError.
            if (cancelled && out.selected % 4096 == 0 && cancelled()) throw orva::CancelError();
            // The running count doubles as each record's index in the converter.
            converter.add(r.line, static_cast<std::size_t>(out.selected++));
        });
    } catch (const archive::ArchiveError& e) {
        throw OutputError(e.what());
    }
    // With nothing selected, the status stays NothingSelected and no file is created.
    if (out.selected == 0) return out;
    OutputTables tables;
    try {
        tables = converter.finish(timeFormat, includeHeaders);
    } catch (const std::exception& e) {
        throw OutputError(e.what());
    }
    // The rows needed are the converted records plus one header row when headers are asked for;
    // the check comes before anything is written.
    if (outputTypeOf(path) == OutputType::Xls &&
        static_cast<long long>(tables.counts.converted) + (includeHeaders ? 1 : 0) > orva::xls::kMaxRows)
        throw OutputError(
            orva::strprintf("The selection holds %d records: more than the 65,536 rows an Excel "
                            "97-2003 sheet can hold. Choose an .xlsx, .csv or .txt file; nothing "
                            "was written.",
                            tables.counts.converted));
    out.counts = writeOutputTables(tables, path, cancelled);
    out.status = ArchiveExport::Status::Written;
    return out;
}

}  // namespace tq60
