#include "Download.h"

#include "DownloadArchive.h"
#include "Failure.h"
#include "FileReplace.h"
#include "RawCopy.h"
#include "TextUtil.h"
#include "XlsSheet.h"
#include "orvaLogging.h"
#include "version.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <variant>

namespace tq60 {

const std::vector<std::pair<std::string, std::string>>& downloadFileTypes() {
    static const std::vector<std::pair<std::string, std::string>> types{{"Excel", ".xls"},
                                                                        {"Tab Delimited Text", ".txt"},
                                                                        {"CSV (Comma Delimited)", ".csv"},
                                                                        {"Excel Workbook", ".xlsx"}};
    return types;
}

std::string withChosenEnding(const std::string& path, std::optional<int> typeIndex) {
    const auto& types = downloadFileTypes();
    if (!typeIndex || *typeIndex < 0 || *typeIndex >= static_cast<int>(types.size()))
        throw OutputError(unsupportedTypeText(path));
    return path + types[static_cast<size_t>(*typeIndex)].second;
}

std::pair<double, std::string> progressStatus(double percent, double eta, std::pair<int, int> ratio) {
    const double gauge = 0.9 * percent + 5 + 5;
    const long r = std::lround(eta);  // halves away from zero
    if (r > 60)
        return {gauge, orva::strprintf("%ld %s remaining - %d of %d entries", r / 60,
                                       r / 60 == 1 ? "minute" : "minutes", ratio.first, ratio.second)};
    return {gauge, orva::strprintf("%ld %s remaining - %d of %d entries", r, r == 1 ? "second" : "seconds", ratio.first,
                                   ratio.second)};
}

std::optional<std::string> incompleteDownloadText(const orva::DumpResult& result) {
    const long long received = static_cast<long long>(result.lines.size());
    if (result.badPackets == 0 && received == result.expected && !result.outOfOrder) return std::nullopt;
    std::string text;
    if (received < result.expected)
        text += orva::strprintf("Only %lld of the %d records on the TQ-60 arrived. ", received, result.expected);
    if (received > result.expected)
        text += orva::strprintf("The TQ-60 sent %lld records although it announced %d. ", received, result.expected);
    if (result.outOfOrder) text += "Some records arrived out of order or more than once. ";
    if (result.badPackets == 1)
        text += "One packet of records failed its checksum check, so some values may be damaged. ";
    else if (result.badPackets > 1)
        text += orva::strprintf("%d packets of records failed their checksum check, so some values may be damaged. ",
                                result.badPackets);
    return text +
           "The file holds what arrived; the data on the TQ-60 was not erased. Download again for a "
           "complete copy.";
}

Notice lowBatteryNotice(int baud) {
    return {Notice::Kind::Info, "Low Battery",
            orva::strprintf("The TQ-60 reported that its battery is low. The download finished at %d baud; charge or "
                            "replace the battery soon.",
                            baud),
            true};
}

void checkFitsWorkbook(int records, bool includeHeaders) {
    if (static_cast<long long>(records) + (includeHeaders ? 1 : 0) <= orva::xls::kMaxRows) return;
    throw OutputError(
        orva::strprintf("The TQ-60 holds %d records: more than the 65,536 rows an Excel 97-2003 sheet "
                        "can hold. Choose an .xlsx, .csv or .txt file to download them; nothing was "
                        "transferred.",
                        records));
}

void writeRecordLines(const std::vector<std::string>& lines, const std::string& path) {
    try {
        orva::replaceFile(path, [&](const std::string& temp) {
            std::ofstream out(temp, std::ios::binary);
            for (const auto& line : lines) {
                std::string record = orva::trim(line);
                if (!record.empty()) out << record << '\n';
            }
            out.close();
            if (!out)
                throw OutputError("Could not write the file " + orva::escapeControls(path) + ": " +
                                  std::strerror(errno));
        });
    } catch (const orva::FileError& e) {
        throw OutputError(e.what());
    }
}

namespace {

// The erase offer after a complete download, and what the user is told first
// about record lines that are not in the file.
void offerErase(DownloadOutcome& out) {
    const int leftOut = out.counts.skipped + out.counts.unknownType;
    const int saved = out.converted ? out.counts.converted : out.received;
    const std::string where = orva::strprintf("%d %s saved in\n", saved, saved == 1 ? "record was" : "records were") +
                              orva::escapeControls(out.path) +
                              (out.rawCopyNote.empty() ? "" : "\n\n" + out.rawCopyNote) +
                              "\n\nWould you like to erase the data on the TQ-60?";
    out.erase.offered = true;
    out.erase.question = {"Erase", "Download complete.  " + where, orva::YesDoes::Destroys};
    if (leftOut == 0) return;
    const int total = out.received;
    out.notices.push_back(
        {Notice::Kind::Info, "Invalid Records",
         leftOut == 1
             ? orva::strprintf("1 of the %d records downloaded could not be read and was left out of the file.", total)
             : orva::strprintf("%d of the %d records downloaded could not be read and were left out of the "
                               "file.",
                               leftOut, total),
         true});
    out.erase.question.text =
        (leftOut == 1 ? std::string("Download complete, but 1 record could not be read and is not in the file; "
                                    "erasing destroys it.  ")
                      : orva::strprintf("Download complete, but %d records could not be read and are not in the "
                                        "file; erasing destroys them.  ",
                                        leftOut)) +
        where;
}

DownloadOutcome ended(DownloadOutcome::Status status, const std::string& whyNoErase) {
    DownloadOutcome out;
    out.status = status;
    out.erase.whyNot = whyNoErase;
    return out;
}

// A written download, told of a low battery after the rest.
DownloadOutcome told(DownloadOutcome out) {
    if (out.lowBattery) out.notices.push_back(lowBatteryNotice(out.baud));
    return out;
}

// Keeps the record lines in the data folder (`partial`: those of a download
// stopped before its end) and says where in `out`, or why not.
void keepCopy(const std::vector<std::string>& lines, const DownloadRequest& request, DownloadOutcome& out,
              bool partial = false) {
    if (!request.keepRawCopy) return;
    try {
        out.rawCopy = keepRawCopy(lines, request.rawCopyFolder.empty() ? rawCopyFolder() : request.rawCopyFolder,
                                  kRawCopiesKept, partial);
    } catch (const std::exception& e) {
        orva::logLine(std::string("could not keep a copy of the records: ") + e.what());
        out.rawCopyNote = std::string("The records could not also be kept in the utility's data folder (") + e.what() +
                          "), so this file is their only copy on this computer.";
    }
}

// Where the records go: the chosen file and its type (none: the record lines as they came).
struct Target {
    std::string path;
    std::optional<OutputType> type;
    orva::DeviceInfo info;  // the status query's
};

// Before the transfer: the status query, then the file, checked so that a
// file that cannot be written does not cost the transfer. The outcome when
// the download ends here.
std::variant<Target, DownloadOutcome> beforeTransfer(orva::SerialComm& link, const DownloadRequest& request) {
    using Status = DownloadOutcome::Status;
    report(request.status, 5, "Initializing download...");
    orva::DeviceInfo info;
    try {
        info = link.getInfo();
    } catch (const orva::CancelError&) {
        orva::logLine("download cancelled during the status query");
        return ended(Status::Cancelled, "the download was cancelled");
    }
    if (info.measurements == 0) {
        DownloadOutcome out = ended(Status::NoRecords, "the TQ-60 holds no records");
        out.notices.push_back({Notice::Kind::Info, "Download Info",
                               "No records are stored in the TQ-60, so there is nothing to download.", true});
        return out;
    }
    if (link.isCancelled()) {
        // Cancel (or closing the window) came during the status query.
        orva::logLine("download cancelled before choosing a file");
        return ended(Status::Cancelled, "the download was cancelled");
    }

    std::optional<std::string> path = request.chooseFile ? request.chooseFile(info) : std::nullopt;
    if (!path || path->empty()) {
        orva::logLine("no file chosen; download ended");
        return ended(Status::NoFile, "no file was chosen");
    }
    const std::optional<OutputType> type = outputTypeOf(*path);
    if (!type && !request.rawLinesForOtherNames) throw OutputError(unsupportedTypeText(*path));
    if (type == OutputType::Xls) checkFitsWorkbook(info.measurements, request.includeHeaders);
    orva::checkCanReplace(*path);
    return Target{*path, type, info};
}

// The transfer of every record, timed in the log when it went through.
orva::DumpResult transfer(orva::SerialComm& link, std::optional<int> startId, const orva::PacketFn& onPacket) {
    orva::logLine("performing download");
    const auto started = std::chrono::steady_clock::now();
    orva::DumpResult result = link.getSmartDump(startId, onPacket);
    if (result.status == orva::DumpResult::Status::Ok) {
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        orva::logLine(orva::strprintf("took %.2fs", took));
    }
    return result;
}

// The outcome of a transfer that lost the connection or was cancelled.
std::optional<DownloadOutcome> endedInTransfer(const orva::DumpResult& result, const std::string& path,
                                               const DownloadRequest& request) {
    using Status = DownloadOutcome::Status;
    if (result.status == orva::DumpResult::Status::LostConnection) {
        DownloadOutcome out = ended(Status::LostConnection, "the connection was lost");
        out.path = path;
        out.lowBattery = result.lowBattery;
        out.notices.push_back(result.lowBattery ? lowBatteryFailure() : lostConnection());
        return out;
    }
    if (result.status == orva::DumpResult::Status::Cancelled) {
        orva::logLine("No records were found!");
        DownloadOutcome out = ended(Status::Cancelled, "the download was cancelled");
        out.path = path;
        out.announced = result.expected;
        out.received = static_cast<int>(result.lines.size());
        // What arrived is not lost with the cancel.
        if (!result.lines.empty()) keepCopy(result.lines, request, out, true);
        return out;
    }
    return std::nullopt;
}

// The file: the record lines kept in the data folder, then converted and
// written (or written as they came). The outcome so far, its status not yet
// given, or the Cancelled one.
DownloadOutcome writeTarget(orva::SerialComm& link, const DownloadRequest& request, const Target& target,
                            const orva::DumpResult& result) {
    DownloadOutcome out;
    out.path = target.path;
    out.announced = result.expected;
    out.received = static_cast<int>(result.lines.size());
    out.badPackets = result.badPackets;
    out.lowBattery = result.lowBattery;
    out.baud = result.baud;
    keepCopy(result.lines, request, out);
    report(request.status, 99, "Writing " + orva::escapeControls(target.path) + "...");
    // Written under a temporary name and renamed when complete: when this
    // throws, the file is not there and nothing is erased.
    try {
        if (target.type) {
            out.tables = genOutputTables(result.lines, target.path, request.timeFormat, request.includeHeaders,
                                         [&link] { return link.isCancelled(); });
            out.counts = out.tables.counts;
            out.converted = true;
        } else {
            writeRecordLines(result.lines, target.path);
        }
    } catch (const orva::CancelError&) {
        orva::logLine("writing the file cancelled");
        DownloadOutcome cancelled = ended(DownloadOutcome::Status::Cancelled, "the download was cancelled");
        cancelled.path = target.path;
        cancelled.rawCopy = out.rawCopy;
        cancelled.rawCopyNote = out.rawCopyNote;
        return cancelled;
    } catch (const std::exception& e) {
        if (out.rawCopy.empty()) throw;
        throw OutputError(std::string(e.what()) + "\n\nThe records of this download are kept in " +
                          orva::escapeControls(out.rawCopy) +
                          "; \"tq60-cli convert\" turns that file into a .xls, .xlsx, .txt or .csv file.");
    }
    report(request.status, 0, "Ready");
    return out;
}

// The verdict on a written file: whether anything was converted, whether
// every announced record arrived whole, and with that the erase offer.
DownloadOutcome verdict(DownloadOutcome out, const orva::DumpResult& result) {
    using Status = DownloadOutcome::Status;
    if (out.converted && out.counts.converted == 0) {
        // Nothing of the instrument's memory is in the file: no erase offer.
        out.status = Status::NothingConverted;
        out.erase.whyNot = "no record line could be converted";
        out.notices.push_back(
            {Notice::Kind::Info, "Invalid Records", "No valid records were found on the TQ-60.", false});
        return out;
    }
    if (auto shortened = shortenedNotice(out.counts, out.path)) out.notices.push_back(*shortened);
    if (auto problem = incompleteDownloadText(result)) {
        // Records are missing or may be damaged: the instrument keeps the only good copy.
        out.status = Status::Incomplete;
        out.erase.whyNot = "the download is incomplete";
        out.notices.push_back({Notice::Kind::Warning, "Download Incomplete",
                               out.rawCopyNote.empty() ? *problem : *problem + "\n\n" + out.rawCopyNote, true});
        return out;
    }
    out.status = Status::Done;
    offerErase(out);
    return out;
}

// The archive the download's records go to; none when the request keeps none.
std::unique_ptr<DownloadArchive> openArchive(const DownloadRequest& request, const orva::DeviceInfo& info) {
    if (!request.keepInArchive) return std::make_unique<DownloadArchive>();
    archive::DownloadStart start;
    start.serial = info.sn;
    start.started = archive::utcNow();
    start.utilityVersion = kVersionText;
    start.firmware = info.version;
    start.announced = info.measurements;
    std::string path = request.archivePath;
    try {
        if (path.empty()) path = archiveFilePath();
    } catch (const std::exception& e) {
        orva::logLine(std::string("no archive: ") + e.what());
    }
    return std::make_unique<DownloadArchive>(path, start);
}

// The outcome with what the archive holds and what the user is told of it.
DownloadOutcome withArchive(DownloadOutcome out, const DownloadArchive& archive) {
    out.archived = archive.updated();
    out.carried = archive.carried();
    out.newRecords = archive.newRecords();
    for (Notice& n : archive.notices()) out.notices.push_back(std::move(n));
    return out;
}

}  // namespace

DownloadOutcome download(orva::SerialComm& link, const DownloadRequest& request) {
    std::variant<Target, DownloadOutcome> before = beforeTransfer(link, request);
    if (auto* ended = std::get_if<DownloadOutcome>(&before)) return std::move(*ended);
    const Target& target = std::get<Target>(before);
    const std::unique_ptr<DownloadArchive> archive = openArchive(request, target.info);
    std::optional<Continuation> from;
    if (request.resume) from = archive->continuation(link, target.info.sn);
    orva::DumpResult result =
        transfer(link, from ? std::optional<int>(from->startId) : std::nullopt, archive->packetHook());
    archive->finish(result);
    if (from && result.status == orva::DumpResult::Status::Ok) {
        // The file holds every record of the instrument, as a full download's.
        result.lines.insert(result.lines.begin(), from->lines.begin(), from->lines.end());
        result.expected += static_cast<int>(from->lines.size());
    }
    if (auto ended = endedInTransfer(result, target.path, request)) return withArchive(std::move(*ended), *archive);
    DownloadOutcome out = writeTarget(link, request, target, result);
    if (out.status == DownloadOutcome::Status::Cancelled) return withArchive(std::move(out), *archive);
    return withArchive(told(verdict(std::move(out), result)), *archive);
}

}  // namespace tq60
