/*
 * Keeps downloaded record lines in one SQLite file through a single connection guarded by mutex_.
 * beginDownload registers the instrument and a download row; addPacket and carryLines then append
 * lines, each call in one transaction, storing a line once per instrument in record and every
 * occurrence, in order, in received. writing_ caches each open download's instrument and next
 * sequence number, rebuilt from the database on demand, and endDownload drops it while syncing the
 * log to disk. The query methods read the same tables, and openSqliteArchive moves a damaged file
 * aside and starts over.
 */
#include "SqliteArchive.h"

#include "LocalTime.h"
#include "RecordFields.h"
#include "orvasecond.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace tq60::archive {
namespace {

constexpr int kSchemaVersion = 1;

// instrument: one row per serial number. download: one row per download.
// record: each distinct record of an instrument, its line as it came, with
// the download that first brought it (the same instrument and line are one
// record; the line holds the record id and the device seconds). received:
// every record line a download holds, in its order, whether it was new to the
// archive then, and whether it was carried over from the archive (a resumed
// download) instead of transferred.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS instrument (
    id INTEGER PRIMARY KEY,
    serial TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS download (
    id INTEGER PRIMARY KEY,
    instrument INTEGER NOT NULL REFERENCES instrument(id),
    started TEXT NOT NULL,
    ended TEXT NOT NULL DEFAULT '',
    state TEXT NOT NULL DEFAULT 'running' CHECK (state IN ('running', 'complete', 'broken')),
    utility_version TEXT NOT NULL,
    firmware TEXT NOT NULL,
    clock_drift REAL,
    announced INTEGER NOT NULL,
    sound INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS download_instrument ON download(instrument);
CREATE TABLE IF NOT EXISTS record (
    id INTEGER PRIMARY KEY,
    instrument INTEGER NOT NULL REFERENCES instrument(id),
    record_id INTEGER,
    device_seconds INTEGER,
    line TEXT NOT NULL,
    download INTEGER NOT NULL REFERENCES download(id),
    UNIQUE (instrument, line)
);
CREATE INDEX IF NOT EXISTS record_time ON record(instrument, device_seconds);
CREATE TABLE IF NOT EXISTS received (
    download INTEGER NOT NULL REFERENCES download(id),
    seq INTEGER NOT NULL,
    record INTEGER NOT NULL REFERENCES record(id),
    is_new INTEGER NOT NULL,
    carried INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (download, seq)
) WITHOUT ROWID;
)sql";

// With extended result codes on, the low byte of a code is its primary code, which is what
// separates a damaged or foreign file from other errors.
bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Without a connection there is no error to read, so the failure is reported as out of memory.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    const std::string text = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    if (isDamage(code)) throw DamagedArchive(text);
    throw ArchiveError(text);
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, "archive");
}

}  // namespace

// Kept out of the anonymous namespace: SqliteArchive::Statements holds some.
namespace detail {

// Owns one prepared statement and finalizes it on destruction; binders return *this so a call can
// be bound and run in one chain.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db, "archive query");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as trimmed lines may be
    // bound.
    Statement& text(int i, const std::string& v) {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(int i, std::int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& optInteger(int i, const std::optional<std::int64_t>& v) {
        if (v) return integer(i, *v);
        sqlite3_bind_null(stmt_, i);
        return *this;
    }
    Statement& optReal(int i, const std::optional<double>& v) {
        if (v) sqlite3_bind_double(stmt_, i, *v);
        else sqlite3_bind_null(stmt_, i);
        return *this;
    }
    // True while there is a row; resets after the last.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        sqlite3_reset(stmt_);
        if (rc != SQLITE_DONE) fail(db_, "archive");
        return false;
    }
    void run() {
        while (step()) {}
    }
    // Also clears bindings, so an unbound parameter reads as NULL on the next run instead of
    // keeping an old value.
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    bool isNull(int i) { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    std::int64_t integer(int i) { return sqlite3_column_int64(stmt_, i); }
    std::optional<std::int64_t> optInteger(int i) {
        return isNull(i) ? std::nullopt : std::optional<std::int64_t>(integer(i));
    }
    std::optional<double> optReal(int i) {
        return isNull(i) ? std::nullopt : std::optional<double>(sqlite3_column_double(stmt_, i));
    }
    // Uses the column's byte count rather than the terminating zero, so the whole stored text
    // comes back.
    std::string text(int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace detail

namespace {

using detail::Statement;

// One transaction: committed by commit(), rolled back when left otherwise.
class Transaction {
public:
    // IMMEDIATE takes the write lock at once, so another writer makes this wait (up to the busy
    // timeout) rather than fail partway through.
    explicit Transaction(sqlite3* db) : db_(db) { exec(db, "BEGIN IMMEDIATE"); }
    // Any exit without commit(), including an exception, rolls the transaction back.
    ~Transaction() {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec(db_, "COMMIT");
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

// Any unexpected name reads as Running.
DownloadState stateOf(const std::string& name) {
    if (name == "complete") return DownloadState::Complete;
    if (name == "broken") return DownloadState::Broken;
    return DownloadState::Running;
}

}  // namespace

// The statements of a packet, prepared once.
class SqliteArchive::Statements {
public:
    // Prepared after the schema exists; the constructor builds them last because preparing fails
    // on tables that are not there yet.
    explicit Statements(sqlite3* db)
        : insertRecord(
              db,
              "INSERT INTO record (instrument, record_id, device_seconds, line, download) VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT (instrument, line) DO NOTHING"),
          findRecord(db, "SELECT id FROM record WHERE instrument = ? AND line = ?"),
          insertReceived(db, "INSERT INTO received (download, seq, record, is_new, carried) VALUES (?, ?, ?, ?, ?)") {}
    Statement insertRecord, findRecord, insertReceived;
};

const char* stateName(DownloadState state) {
    switch (state) {
    case DownloadState::Complete: return "complete";
    case DownloadState::Broken: return "broken";
    case DownloadState::Running: break;
    }
    return "running";
}

std::string utcNow() {
    const orva::OrvaDateTime t = orva::unixToFields(static_cast<std::int64_t>(std::time(nullptr)));
    return orva::formatPosix(t, "%Y-%m-%d %H:%M:%S");
}

// On any failure after opening, the connection is closed before rethrowing, so no handle stays
// open on a file that openSqliteArchive may then rename.
SqliteArchive::SqliteArchive(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        const bool damaged = db_ && isDamage(sqlite3_extended_errcode(db_));
        sqlite3_close(db_);
        db_ = nullptr;
        if (damaged) throw DamagedArchive("cannot open the archive " + path + ": " + why);
        throw ArchiveError("cannot open the archive " + path + ": " + why);
    }
    try {
        // Needed so isDamage can read the extended codes.
        sqlite3_extended_result_codes(db_, 1);
        // Another program (the command line while the window downloads) waits its turn.
        sqlite3_busy_timeout(db_, 5000);
        // A packet's commit reaches the log file before it returns (nothing the
        // program's end, a kill or a pulled cable can take back); the log is
        // made durable against a power loss at each download's end.
        exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
        // The header and the schema are read here; damage deeper in the file
        // shows as DamagedArchive from the call that meets it (a full check
        // takes seconds on a large archive).
        Statement(db_, "SELECT COUNT(*) FROM sqlite_master").run();
        // A new file reports 0 here, which leads to creating the schema below.
        Statement version(db_, "PRAGMA user_version");
        const std::int64_t found = version.step() ? version.integer(0) : 0;
        version.reset();
        if (found > kSchemaVersion)
            throw ArchiveError("the archive " + path + " was written by a newer version of the utility");
        if (found < kSchemaVersion) {
            exec(db_, kSchema);
            exec(db_, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        }
        statements_ = std::make_unique<Statements>(db_);
    } catch (...) {
        // Statements are finalized before the connection is closed, the same order the destructor
        // keeps.
        statements_.reset();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteArchive::~SqliteArchive() {
    statements_.reset();
    sqlite3_close(db_);
}

// Inserting with DO NOTHING and then selecting finds the instrument's id whether its serial is new
// or already known.
std::int64_t SqliteArchive::beginDownload(const DownloadStart& start) {
    std::lock_guard<std::mutex> lock(mutex_);
    Transaction t(db_);
    Statement(db_, "INSERT INTO instrument (serial) VALUES (?) ON CONFLICT (serial) DO NOTHING")
        .text(1, start.serial)
        .run();
    Statement find(db_, "SELECT id FROM instrument WHERE serial = ?");
    find.text(1, start.serial);
    if (!find.step()) fail(db_, "archive instrument");
    const std::int64_t instrument = find.integer(0);
    find.reset();
    Statement insert(db_,
                     "INSERT INTO download (instrument, started, utility_version, firmware, clock_drift, announced) "
                     "VALUES (?, ?, ?, ?, ?, ?)");
    insert.integer(1, instrument)
        .text(2, start.started)
        .text(3, start.utilityVersion)
        .text(4, start.firmware)
        .optReal(5, start.clockDrift)
        .integer(6, start.announced)
        .run();
    // Read inside the transaction and under the lock, so it is the row just inserted into
    // download.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    t.commit();
    // A new download has no received rows yet, so numbering starts at 0.
    writing_[id] = Writing{instrument, 0};
    return id;
}

// Falls back to the database for a download this object did not begin (a resumed one or one after
// a restart): the next sequence is the largest stored one plus one, so stored seqs 0 to 41 give 42
// and none give 0.
SqliteArchive::Writing& SqliteArchive::writingOf(std::int64_t download) {
    auto it = writing_.find(download);
    if (it != writing_.end()) return it->second;
    Statement find(db_,
                   "SELECT instrument, (SELECT COALESCE(MAX(seq) + 1, 0) FROM received WHERE download = d.id) "
                   "FROM download d WHERE id = ?");
    find.integer(1, download);
    if (!find.step()) throw ArchiveError("the archive holds no download " + std::to_string(download));
    Writing w{find.integer(0), find.integer(1)};
    find.reset();
    return writing_[download] = w;
}

PacketAdded SqliteArchive::addPacket(std::int64_t download, const std::vector<std::string>& lines) {
    std::lock_guard<std::mutex> lock(mutex_);
    return addLines(download, lines, false);
}

void SqliteArchive::markUnsound(std::int64_t download) {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement(db_, "UPDATE download SET sound = 0 WHERE id = ?").integer(1, download).run();
}

void SqliteArchive::carryLines(std::int64_t download, const std::vector<std::string>& lines) {
    std::lock_guard<std::mutex> lock(mutex_);
    addLines(download, lines, true);
}

// Callers hold mutex_. Each line gets one received row; a line already stored for the instrument
// counts as known and points at the existing record.
PacketAdded SqliteArchive::addLines(std::int64_t download, const std::vector<std::string>& lines, bool carried) {
    Writing& w = writingOf(download);
    std::int64_t seq = w.nextSeq;
    PacketAdded added;
    Transaction t(db_);
    for (const std::string& raw : lines) {
        const std::string line = trimmedLine(raw);
        // Blank lines are skipped and use no sequence number.
        if (line.empty()) continue;
        const RecordFields fields = recordFields(line);
        Statement& insert = statements_->insertRecord;
        insert.integer(1, w.instrument)
            .optInteger(2, fields.recordId)
            .optInteger(3, fields.deviceSeconds)
            .text(4, line)
            .integer(5, download)
            .run();
        insert.reset();
        std::int64_t record = 0;
        // ON CONFLICT DO NOTHING leaves 0 changes for a line the instrument already has, so 1
        // means a new record row.
        const bool isNew = sqlite3_changes(db_) == 1;
        if (isNew) {
            record = sqlite3_last_insert_rowid(db_);
            ++added.added;
        } else {
            Statement& find = statements_->findRecord;
            find.integer(1, w.instrument).text(2, line);
            if (!find.step()) fail(db_, "archive record");
            record = find.integer(0);
            find.reset();
            ++added.known;
        }
        Statement& received = statements_->insertReceived;
        received.integer(1, download)
            .integer(2, seq++)
            .integer(3, record)
            .integer(4, isNew ? 1 : 0)
            .integer(5, carried ? 1 : 0)
            .run();
        received.reset();
    }
    t.commit();
    // Advanced only after the commit: when the transaction throws and rolls back, the same numbers
    // are used by the next call. With nextSeq 42 and three lines, they take 42, 43 and 44, and
    // nextSeq becomes 45.
    w.nextSeq = seq;
    return added;
}

// The cache entry is dropped first, so a later write to this download rebuilds it from the
// database.
void SqliteArchive::endDownload(std::int64_t download, DownloadState state, const std::string& ended) {
    std::lock_guard<std::mutex> lock(mutex_);
    writing_.erase(download);
    // This commit syncs the log to the disk, and with it every packet before it.
    exec(db_, "PRAGMA synchronous=FULL");
    try {
        Statement(db_, "UPDATE download SET state = ?, ended = ? WHERE id = ?")
            .text(1, stateName(state))
            .text(2, ended)
            .integer(3, download)
            .run();
    } catch (...) {
        // Restores the normal level before rethrowing, so later packets do not pay for a full
        // sync.
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        throw;
    }
    exec(db_, "PRAGMA synchronous=NORMAL");
}

// Counts are computed per instrument; one with no downloads gets 0, 0 and an empty start.
std::vector<InstrumentRow> SqliteArchive::instruments() {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement s(db_,
                "SELECT serial, (SELECT COUNT(*) FROM download d WHERE d.instrument = i.id), "
                "(SELECT COUNT(*) FROM record r WHERE r.instrument = i.id), "
                "(SELECT COALESCE(MAX(started), '') FROM download d WHERE d.instrument = i.id) "
                "FROM instrument i ORDER BY serial");
    std::vector<InstrumentRow> out;
    while (s.step()) out.push_back({s.text(0), static_cast<int>(s.integer(1)), s.integer(2), s.text(3)});
    return out;
}

std::vector<DownloadRow> SqliteArchive::downloads(const std::optional<std::string>& serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement s(db_,
                "SELECT d.id, i.serial, d.started, d.ended, d.state, d.utility_version, d.firmware, d.clock_drift, "
                "d.announced, (SELECT COUNT(*) FROM received r WHERE r.download = d.id), "
                "(SELECT COUNT(*) FROM received r WHERE r.download = d.id AND r.is_new), "
                "(SELECT COUNT(*) FROM received r WHERE r.download = d.id AND r.carried), d.sound "
                "FROM download d JOIN instrument i ON i.id = d.instrument "
                "WHERE ?1 IS NULL OR i.serial = ?1 ORDER BY d.id");
    // With no serial, parameter 1 stays NULL and the WHERE clause keeps every instrument.
    if (serial) s.text(1, *serial);
    std::vector<DownloadRow> out;
    while (s.step()) {
        DownloadRow d;
        d.id = s.integer(0);
        d.serial = s.text(1);
        d.started = s.text(2);
        d.ended = s.text(3);
        d.state = stateOf(s.text(4));
        d.utilityVersion = s.text(5);
        d.firmware = s.text(6);
        d.clockDrift = s.optReal(7);
        d.announced = static_cast<int>(s.integer(8));
        d.received = static_cast<int>(s.integer(9));
        d.newRecords = static_cast<int>(s.integer(10));
        d.carried = static_cast<int>(s.integer(11));
        d.sound = s.integer(12) != 0;
        out.push_back(std::move(d));
    }
    return out;
}

// row runs while mutex_ is held, so it must not call this archive's methods on the same thread.
// The one RecordRow is refilled for each row.
void SqliteArchive::forEachRecord(const RecordQuery& query, const std::function<void(const RecordRow&)>& row) {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement s(db_,
                "SELECT i.serial, r.record_id, r.device_seconds, r.line, r.download "
                "FROM record r JOIN instrument i ON i.id = r.instrument "
                "WHERE (?1 IS NULL OR i.serial = ?1) AND (?2 IS NULL OR r.device_seconds >= ?2) "
                "AND (?3 IS NULL OR r.device_seconds <= ?3) "
                "ORDER BY i.serial, r.device_seconds IS NOT NULL, r.device_seconds, r.id");
    if (query.serial) s.text(1, *query.serial);
    s.optInteger(2, query.fromSeconds).optInteger(3, query.toSeconds);
    RecordRow r;
    while (s.step()) {
        r.serial = s.text(0);
        r.recordId = s.optInteger(1);
        r.deviceSeconds = s.optInteger(2);
        r.line = s.text(3);
        r.download = s.integer(4);
        row(r);
    }
}

// Ordered by seq, this returns the download's lines as received, repeated lines included, whether
// or not each was new.
std::vector<std::string> SqliteArchive::downloadLines(std::int64_t download) {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement s(db_,
                "SELECT r.line FROM received x JOIN record r ON r.id = x.record WHERE x.download = ? ORDER BY x.seq");
    s.integer(1, download);
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
}

std::string SqliteArchive::integrityCheck() {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement s(db_, "PRAGMA integrity_check");
    std::string verdict;
    while (s.step()) verdict += (verdict.empty() ? "" : "; ") + s.text(0);
    return verdict;
}

namespace fs = std::filesystem;

// The name takes local time; when that name is taken, -2, -3 and so on are appended until one is
// free.
std::string setAsideArchive(const std::string& path) {
    const std::tm local = orva::localTime(std::time(nullptr));
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string target = path + ".damaged-" + stamp;
    std::error_code ec;
    for (int n = 2; fs::exists(fs::u8path(target), ec); ++n)
        target = path + ".damaged-" + stamp + "-" + std::to_string(n);
    fs::rename(fs::u8path(path), fs::u8path(target), ec);
    // Only the database file must move; the journal files below are moved when present and their
    // errors ignored.
    if (ec) throw ArchiveError("cannot move the damaged archive " + path + " aside: " + ec.message());
    for (const char* journal : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (fs::exists(fs::u8path(path + journal), ignored))
            fs::rename(fs::u8path(path + journal), fs::u8path(target + journal), ignored);
    }
    return target;
}

// Only DamagedArchive leads to the set-aside; any error from the second open, or from the move,
// reaches the caller.
OpenedArchive openSqliteArchive(const std::string& path) {
    OpenedArchive out;
    try {
        out.store = std::make_unique<SqliteArchive>(path);
    } catch (const DamagedArchive&) {
        out.setAside = setAsideArchive(path);
        out.store = std::make_unique<SqliteArchive>(path);
    }
    return out;
}

}  // namespace tq60::archive
