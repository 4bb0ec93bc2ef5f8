// The local record archive: every download of every instrument and every
// record line it brought, kept once however often it was downloaded.
//
// The workflows use only this interface; SqliteArchive is the one
// implementation (a file in the data folder), and another (a shared database
// server) can be put behind it without touching them. Every call throws
// ArchiveError when the archive cannot do what was asked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tq60::archive {

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class DownloadState {
    Running,   // begun, not yet ended (the program may have ended in it)
    Complete,  // every announced record arrived
    Broken,    // ended early: lost connection, cancel, incomplete
};
// "running", "complete", "broken" (as stored and shown).
const char* stateName(DownloadState state);

// What is known when a download begins.
struct DownloadStart {
    std::string serial;                // the instrument's serial number
    std::string started;               // UTC, "YYYY-MM-DD HH:MM:SS"
    std::string utilityVersion;        // "1.4"
    std::string firmware;              // the instrument's firmware text
    int announced = 0;                 // records the instrument announced
    std::optional<double> clockDrift;  // instrument minus computer, seconds
};

struct DownloadRow {
    std::int64_t id = 0;
    std::string serial;
    std::string started, ended;  // UTC; ended empty while running
    DownloadState state = DownloadState::Running;
    std::string utilityVersion, firmware;
    std::optional<double> clockDrift;
    int announced = 0;
    int received = 0;    // record lines the download holds, carried ones included
    int newRecords = 0;  // of those, not in the archive before
    int carried = 0;     // of those, taken from the archive, not transferred (a resumed download)
    // Its lines are the instrument's records from the first on, each once, in
    // order, without a gap: another download may go on from them.
    bool sound = true;
};

struct InstrumentRow {
    std::string serial;
    int downloads = 0;
    std::int64_t records = 0;  // distinct records kept
    std::string lastDownload;  // UTC start of the newest download
};

// One archived record: its line exactly as it came (trimmed).
struct RecordRow {
    std::string serial;
    std::optional<std::int64_t> recordId;       // field 1, when a number
    std::optional<std::int64_t> deviceSeconds;  // field 3, when a number
    std::string line;
    std::int64_t download = 0;  // the download that first brought it
};

// Records asked of the store: one instrument or all, and a range of device
// seconds (both ends included). Records come per instrument in the order of
// the instrument's clock (device seconds), those of one second in the order
// they were first received.
struct RecordQuery {
    std::optional<std::string> serial;
    std::optional<std::int64_t> fromSeconds, toSeconds;
};

// What one packet added.
struct PacketAdded {
    int added = 0;  // records new to the archive
    int known = 0;  // records the archive held already
};

class ArchiveStore {
public:
    virtual ~ArchiveStore() = default;

    // Records the download's start (state Running); returns its id.
    virtual std::int64_t beginDownload(const DownloadStart& start) = 0;
    // The record lines of one accepted packet, committed before this returns:
    // whole or not at all. Empty lines are left out.
    virtual PacketAdded addPacket(std::int64_t download, const std::vector<std::string>& lines) = 0;
    // Lines already archived that the instrument still holds, recorded as the
    // download's first lines without a transfer (a download that goes on
    // where an earlier one stopped): whole or not at all.
    virtual void carryLines(std::int64_t download, const std::vector<std::string>& lines) = 0;
    // The download's lines are not the instrument's records without a gap, in
    // order (a damaged packet left out, records out of order or more than
    // announced): no download goes on from them.
    virtual void markUnsound(std::int64_t download) = 0;
    // The download's end: its state and the UTC time.
    virtual void endDownload(std::int64_t download, DownloadState state, const std::string& ended) = 0;

    virtual std::vector<InstrumentRow> instruments() = 0;
    // Downloads, oldest first; of one instrument when `serial` is given.
    virtual std::vector<DownloadRow> downloads(const std::optional<std::string>& serial = std::nullopt) = 0;
    // Hands on every record of the query, one at a time (never all held).
    virtual void forEachRecord(const RecordQuery& query, const std::function<void(const RecordRow&)>& row) = 0;
    // The record lines one download holds (carried, then received), in their order.
    virtual std::vector<std::string> downloadLines(std::int64_t download) = 0;
};

// The current time in UTC as stored.
std::string utcNow();

}  // namespace tq60::archive
