/*
 * Keeps one download's entry in the record archive: the constructor opens the archive (a damaged
 * file may be moved aside) and begins the entry, packetHook commits each good packet as it
 * arrives, continuation may carry archived lines into the entry, and finish closes it. Every
 * exception from the store goes through failed, which logs it, keeps the first message and notes
 * damage. Once a failure is kept, updated() is false, so later packets and the continuation are
 * skipped. If finish was never called, the destructor records the entry as Broken.
 */
#include "DownloadArchive.h"

#include "DataDir.h"
#include "Download.h"
#include "SqliteArchive.h"
#include "TextUtil.h"
#include "UtilityPrefs.h"
#include "orvaLogging.h"

#include <filesystem>

namespace tq60 {

const char kArchiveTitle[] = "Record Archive";

std::string setAsideText(const std::string& setAside) {
    return "The record archive could not be read. It was moved to\n" + orva::escapeControls(setAside) +
           "\nand a new archive was started.";
}

std::string archiveFilePath() {
    return (std::filesystem::u8path(orva::getPrefsDir(kAppTitle)) / "archive.sqlite").u8string();
}

DownloadArchive::DownloadArchive(const std::string& path, const archive::DownloadStart& start) : path_(path) {
    // With no path, store_ stays null: nothing is archived, and the failure text yields the
    // warning in notices().
    if (path.empty()) {
        failure_ = "no data folder";
        return;
    }
    try {
        archive::OpenedArchive opened = archive::openSqliteArchive(path);
        // Opening may already have moved a damaged file aside; a non-empty setAside_ also stops
        // finish from moving the new archive again.
        setAside_ = opened.setAside;
        if (!setAside_.empty()) orva::logLine("the damaged archive was moved to " + orva::escapeControls(setAside_));
        store_ = std::move(opened.store);
        download_ = store_->beginDownload(start);
    } catch (const std::exception& e) {
        failed("could not open the archive", e);
    }
}

DownloadArchive::~DownloadArchive() {
    if (!finished_) finish(archive::DownloadState::Broken);
}

void DownloadArchive::failed(const std::string& what, const std::exception& e) {
    orva::logLine(what + " " + orva::escapeControls(path_) + ": " + e.what());
    // Only the first message is kept; any later failure is only logged.
    if (failure_.empty()) failure_ = e.what();
    // Damage is recognised by the exception's type, and finish then moves the archive aside.
    if (dynamic_cast<const archive::DamagedArchive*>(&e)) damaged_ = true;
}

orva::PacketFn DownloadArchive::packetHook() {
    return [this](const std::vector<std::string>& records, bool checksumOk) {
        // After the first failure the hook does nothing more, so updated() stays false for the
        // rest of the download.
        if (!updated()) return;
        try {
            if (!checksumOk) {
                // Its values may be damaged: left out, and the download has a gap.
                store_->markUnsound(download_);
                return;
            }
            // addPacket reports how many records were new; records the archive already held are
            // not counted.
            newRecords_ += store_->addPacket(download_, records).added;
        } catch (const std::exception& e) {
            failed("could not add a packet to the archive", e);
        }
    };
}

std::optional<Continuation> DownloadArchive::continuation(orva::SerialComm& link, const std::string& serial) {
    if (!updated()) return std::nullopt;
    std::optional<Continuation> c = findContinuation(link, *store_, serial, download_);
    if (!c) return std::nullopt;
    try {
        store_->carryLines(download_, c->lines);
        // carried_ is set only after carryLines succeeds, so a failed carry leaves it 0 and the
        // download runs in full.
        carried_ = static_cast<int>(c->lines.size());
    } catch (const std::exception& e) {
        failed("could not record the archived records in the download", e);
        return std::nullopt;
    }
    return c;
}

void DownloadArchive::finish(archive::DownloadState state) {
    // Set first, so the destructor does not finish a second time even if a later step throws.
    finished_ = true;
    if (!store_) return;
    // A zero id means beginDownload never ran; a damaged archive is not written to.
    if (download_ != 0 && !damaged_) {
        try {
            store_->endDownload(download_, state, archive::utcNow());
            orva::logLine(
                orva::strprintf("archive: download %s, %d new records", archive::stateName(state), newRecords_));
        } catch (const std::exception& e) {
            failed("could not record the download's end in the archive", e);
        }
    }
    // Only damage met during this download and not already handled at opening leads to a move.
    if (!damaged_ || !setAside_.empty()) return;
    // Damage met during the download: the next download starts a new archive.
    store_.reset();
    try {
        setAside_ = archive::setAsideArchive(path_);
        orva::logLine("the damaged archive was moved to " + orva::escapeControls(setAside_));
    } catch (const std::exception& e) {
        orva::logLine(std::string("the damaged archive stays where it is: ") + e.what());
    }
}

std::vector<Notice> DownloadArchive::notices() const {
    std::vector<Notice> out;
    // The info about a moved archive comes before the warning about a failed update.
    if (!setAside_.empty()) out.push_back({Notice::Kind::Info, kArchiveTitle, setAsideText(setAside_), true});
    if (!failure_.empty())
        out.push_back({Notice::Kind::Warning, kArchiveTitle,
                       "The record archive could not be updated, so it does not hold all the records of this "
                       "download; the download itself is not affected. Make sure the disk has room and that no "
                       "other program holds the archive " +
                           orva::escapeControls(path_) + ", then download again to archive the records.",
                       true});
    return out;
}

void DownloadArchive::finish(const orva::DumpResult& result) {
    const bool lost = result.status != orva::DumpResult::Status::Ok;
    // Out-of-order ids mark the entry unsound even for a lost transfer; for a transfer that ended
    // Ok, any gap, surplus or damaged packet does too.
    if (store_ && download_ != 0 && (result.outOfOrder || (!lost && incompleteDownloadText(result)))) {
        try {
            store_->markUnsound(download_);
        } catch (const std::exception& e) {
            failed("could not record the download's gaps in the archive", e);
        }
    }
    finish(archivedState(result));
}

archive::DownloadState archivedState(const orva::DumpResult& result) {
    // For example, 500 announced and 498 arrived in good packets gives incomplete text, so the
    // entry is Broken.
    if (result.status == orva::DumpResult::Status::Ok && !incompleteDownloadText(result))
        return archive::DownloadState::Complete;
    return archive::DownloadState::Broken;
}

}  // namespace tq60
