// A download's side of the record archive: the download recorded as it
// begins, each good packet's records committed as the packet is accepted, its
// end recorded, and what the user is told about the archive. The archive
// never fails a download: what goes wrong with it is logged and told.
#pragma once

#include "ArchiveStore.h"
#include "Continuity.h"
#include "Notice.h"
#include "SerialComm.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq60 {

// The title of the notices about the archive.
extern const char kArchiveTitle[];
// What the user is told of a damaged archive moved aside.
std::string setAsideText(const std::string& setAside);

// "<data folder>/archive.sqlite". Throws orva::FileError when the data folder
// cannot be made.
std::string archiveFilePath();

class DownloadArchive {
public:
    // Nothing archived.
    DownloadArchive() = default;
    // Opens the archive at `path` (a damaged one is moved aside) and records
    // the download's start.
    DownloadArchive(const std::string& path, const archive::DownloadStart& start);
    // A download not yet finished is recorded as broken.
    ~DownloadArchive();
    DownloadArchive(const DownloadArchive&) = delete;
    DownloadArchive& operator=(const DownloadArchive&) = delete;

    // For getSmartDump: commits the records of each packet that passed its
    // checksum (a damaged packet's values are not archived).
    orva::PacketFn packetHook();
    // Whether the instrument still holds what the archive has of it
    // (findContinuation); when it does, those lines are recorded as this
    // download's first. Nothing: a full download.
    std::optional<Continuation> continuation(orva::SerialComm& link, const std::string& serial);
    // Records the download's end.
    void finish(archive::DownloadState state);
    // The same for a transfer's result; a result whose lines are not the
    // instrument's records in order (records out of order, more or fewer than
    // announced) is marked so that no download goes on from it.
    void finish(const orva::DumpResult& result);

    // Whether the archive holds this download's records.
    bool updated() const { return store_ && failure_.empty(); }
    // Records new to the archive so far.
    int newRecords() const { return newRecords_; }
    // Records carried over from the archive (continuation).
    int carried() const { return carried_; }
    // What the user is told: an archive moved aside, or one that could not be updated.
    std::vector<Notice> notices() const;

private:
    void failed(const std::string& what, const std::exception& e);

    std::unique_ptr<archive::ArchiveStore> store_;
    std::int64_t download_ = 0;
    bool finished_ = false;
    bool damaged_ = false;  // the archive met damage: moved aside at the end
    int newRecords_ = 0;
    int carried_ = 0;
    std::string path_, setAside_, failure_;
};

// The download's state in the archive: complete when every announced record
// arrived once, in order, in good packets.
archive::DownloadState archivedState(const orva::DumpResult& result);

}  // namespace tq60
