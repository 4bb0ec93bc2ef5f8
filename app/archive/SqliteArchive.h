// The archive in one SQLite database file (WAL mode): each packet one
// transaction, in the log file when it returns, so that a crash of the
// program, a kill or a pulled cable loses nothing that was accepted; the end
// of a download syncs the log to the disk (a power loss loses nothing of a
// download that ended).
#pragma once

#include "ArchiveStore.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3;

namespace tq60::archive {

// The file is not an archive, or a damaged one.
class DamagedArchive : public ArchiveError {
public:
    using ArchiveError::ArchiveError;
};

class SqliteArchive : public ArchiveStore {
public:
    // Opens the archive at `path`, created when missing. Throws
    // DamagedArchive for a file that is not an archive or whose header or
    // schema is damaged (damage elsewhere is met by the call that reads it),
    // ArchiveError when it cannot be opened at all.
    explicit SqliteArchive(const std::string& path);
    ~SqliteArchive() override;
    SqliteArchive(const SqliteArchive&) = delete;
    SqliteArchive& operator=(const SqliteArchive&) = delete;

    std::int64_t beginDownload(const DownloadStart& start) override;
    PacketAdded addPacket(std::int64_t download, const std::vector<std::string>& lines) override;
    void carryLines(std::int64_t download, const std::vector<std::string>& lines) override;
    void markUnsound(std::int64_t download) override;
    void endDownload(std::int64_t download, DownloadState state, const std::string& ended) override;
    std::vector<InstrumentRow> instruments() override;
    std::vector<DownloadRow> downloads(const std::optional<std::string>& serial = std::nullopt) override;
    void forEachRecord(const RecordQuery& query, const std::function<void(const RecordRow&)>& row) override;
    std::vector<std::string> downloadLines(std::int64_t download) override;

    // "ok", or what PRAGMA integrity_check found.
    std::string integrityCheck();

private:
    class Statements;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> statements_;
    std::mutex mutex_;
    // Per download being written: its instrument and the next sequence number.
    struct Writing {
        std::int64_t instrument = 0;
        std::int64_t nextSeq = 0;
    };
    std::map<std::int64_t, Writing> writing_;
    Writing& writingOf(std::int64_t download);
    PacketAdded addLines(std::int64_t download, const std::vector<std::string>& lines, bool carried);
};

struct OpenedArchive {
    std::unique_ptr<ArchiveStore> store;
    // Where a damaged archive found at the path was moved; empty when none was.
    std::string setAside;
};

// Moves the archive at `path` and its journal files aside (no connection may
// hold it open): "archive.sqlite" to "archive.sqlite.damaged-20261217-140312".
// Returns the new name. Throws ArchiveError.
std::string setAsideArchive(const std::string& path);

// Opens the archive at `path`. A file that is not a sound archive is renamed
// ("archive.sqlite" to "archive.sqlite.damaged-20261217-140312", with its
// journal files) and a new archive started in its place. Throws ArchiveError
// when no archive can be opened.
OpenedArchive openSqliteArchive(const std::string& path);

}  // namespace tq60::archive
