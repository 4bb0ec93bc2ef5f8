/*
 * Keeps feedback submissions in a SQLite database. Each submission row holds fixed metadata plus
 * one nullable column per known form field, and part rows hold each part's bytes, linked to their
 * submission. kColumns drives the SQL text, the bound parameters and the read columns, so the
 * INSERT, both SELECTs and readSubmission stay aligned with kSchema. Statement wraps one prepared
 * statement and turns SQLite failures into StoreError. Every public store method holds mutex_ for
 * its whole run.
 */
#include "FeedbackStore.h"

#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

namespace tq60::support {
namespace {

// Field name and its column; the columns are fixed here, never taken from input.
struct Column {
    const char* field;
    const char* column;
};
// Order matters: parameter 4+i of the INSERT and column 4+i of each SELECT is kColumns[i]. A new
// field needs a matching column in kSchema, and CREATE TABLE IF NOT EXISTS does not add that
// column to an existing database.
const Column kColumns[] = {
    {"EmailTo", "email_to"},
    {"Name", "name"},
    {"Email", "email"},
    {"EmailSubject", "email_subject"},
    {"Company_Name", "company_name"},
    {"Telephone", "telephone"},
    {"Respond_Via", "respond_via"},
    {"Software_Version", "software_version"},
    {"Installation_Path", "installation_path"},
    {"Computer_Information", "computer_information"},
    {"Feedback", "feedback"},
};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

// Runs on every open, which IF NOT EXISTS makes harmless. ON DELETE CASCADE acts only because the
// constructor turns foreign_keys on for this connection.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS submission (
    id INTEGER PRIMARY KEY,
    received TEXT NOT NULL,
    client TEXT NOT NULL,
    user_agent TEXT NOT NULL,
    email_to TEXT, name TEXT, email TEXT, email_subject TEXT, company_name TEXT, telephone TEXT,
    respond_via TEXT, software_version TEXT, installation_path TEXT, computer_information TEXT, feedback TEXT
);
CREATE TABLE IF NOT EXISTS part (
    id INTEGER PRIMARY KEY,
    submission INTEGER NOT NULL REFERENCES submission(id) ON DELETE CASCADE,
    field TEXT NOT NULL,
    file_name TEXT NOT NULL,
    content_type TEXT NOT NULL,
    content BLOB NOT NULL
);
CREATE INDEX IF NOT EXISTS part_submission ON part(submission);
)sql";

std::string columnList() {
    std::string out;
    // Each column gets a leading ", " so the list follows the fixed columns, giving "user_agent,
    // email_to, name, ...".
    for (const Column& c : kColumns) out += std::string(", ") + c.column;
    return out;
}

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) fail("prepare");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindText(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before step. The
        // explicit length keeps embedded NUL bytes.
        if (sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            fail("bind");
    }
    void reset() {
        // Clearing the bindings after the reset lets the part statement be reused for each row
        // with no value left from the one before.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    void bindNull(int i) { sqlite3_bind_null(stmt_, i); }
    void bindInt(int i, long long v) { sqlite3_bind_int64(stmt_, i, v); }
    void bindBlob(int i, const std::string& v) {
        if (sqlite3_bind_blob64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT) != SQLITE_OK) fail("bind");
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        // Any other result, such as SQLITE_BUSY after the timeout or a constraint failure, throws.
        if (rc != SQLITE_DONE) fail("step");
        return false;
    }
    bool isNull(int i) { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    long long integer(int i) { return sqlite3_column_int64(stmt_, i); }
    std::string text(int i) {
        // Reading the column as a blob keeps its exact length and any NUL bytes; a NULL column or
        // an empty value gives an empty string.
        const void* p = sqlite3_column_blob(stmt_, i);
        const int n = sqlite3_column_bytes(stmt_, i);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    [[noreturn]] void fail(const char* what) {
        throw StoreError(std::string("database ") + what + ": " + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw StoreError("database: " + text);
    }
}

Submission readSubmission(Statement& s) {
    Submission out;
    out.number = s.integer(0);
    out.received = s.text(1);
    out.client = s.text(2);
    out.userAgent = s.text(3);
    for (int i = 0; i < kColumnCount; ++i) {
        // Only non-NULL columns become fields, so a field that was not sent stays absent, while an
        // empty one sent comes back as "".
        if (!s.isNull(4 + i)) out.fields.emplace_back(kColumns[i].field, s.text(4 + i));
    }
    return out;
}

}  // namespace

const std::vector<std::string>& feedbackFieldNames() {
    // Built once, with thread-safe static initialisation, in kColumns order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Column& c : kColumns) v.push_back(c.field);
        return v;
    }();
    return names;
}

const std::string* Submission::field(const std::string& name) const {
    // Linear search; with duplicate names, the first match wins.
    for (const auto& [key, value] : fields) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // gmtime_r gives UTC; the format yields 19 characters, which fits in buf.
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

FeedbackStore::FeedbackStore(const std::string& path, Mode mode) {
    if (mode == Mode::Create) {
        // Submissions hold people's contact details: the database is the owner's
        // alone (SQLite gives its journal files the same permissions).
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    // Without SQLITE_OPEN_CREATE, Existing mode fails on a missing file instead of creating an
    // empty database. FULLMUTEX serializes use of the handle across threads.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can leave a handle even when it fails, so the handle is closed; a null
        // handle means allocation failed.
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open the database " + path + ": " + why);
    }
    try {
        // A lock held by another connection, such as a running server, is waited on for up to 5
        // seconds before SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 5000);
        // A reader (feedback list) may look while the server writes.
        exec(db_, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
        exec(db_, kSchema);
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

FeedbackStore::~FeedbackStore() { sqlite3_close(db_); }

long long FeedbackStore::add(const Submission& s) {
    std::lock_guard<std::mutex> lock(mutex_);
    // IMMEDIATE takes the write lock up front, so the submission and all its parts commit together
    // or not at all.
    exec(db_, "BEGIN IMMEDIATE");
    try {
        std::string placeholders;
        for (int i = 0; i < kColumnCount; ++i) placeholders += ", ?";
        Statement insert(db_, "INSERT INTO submission (received, client, user_agent" + columnList() +
                                  ") VALUES (?, ?, ?" + placeholders + ")");
        insert.bindText(1, s.received);
        insert.bindText(2, s.client);
        insert.bindText(3, s.userAgent);
        for (int i = 0; i < kColumnCount; ++i) {
            if (const std::string* v = s.field(kColumns[i].field)) {
                insert.bindText(4 + i, *v);
            } else {
                insert.bindNull(4 + i);
            }
        }
        insert.step();
        // id is INTEGER PRIMARY KEY, so the last rowid is the new submission's number; mutex_
        // keeps another add on this store from running in between.
        const long long number = sqlite3_last_insert_rowid(db_);
        Statement part(db_,
                       "INSERT INTO part (submission, field, file_name, content_type, content) VALUES (?, ?, ?, ?, ?)");
        for (const StoredPart& p : s.parts) {
            part.reset();
            part.bindInt(1, number);
            part.bindText(2, p.field);
            part.bindText(3, p.fileName);
            part.bindText(4, p.contentType);
            part.bindBlob(5, p.content);
            part.step();
        }
        exec(db_, "COMMIT");
        return number;
    } catch (...) {
        // The rollback's own result is ignored, and the original exception is rethrown.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<Submission> FeedbackStore::list() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Submissions come back in id order with their parts left empty; only get loads parts.
    Statement s(db_, "SELECT id, received, client, user_agent" + columnList() + " FROM submission ORDER BY id");
    std::vector<Submission> out;
    while (s.step()) out.push_back(readSubmission(s));
    return out;
}

std::optional<Submission> FeedbackStore::get(long long number) {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement s(db_, "SELECT id, received, client, user_agent" + columnList() + " FROM submission WHERE id = ?");
    s.bindInt(1, number);
    // An unknown number yields nullopt, with no part query made.
    if (!s.step()) return std::nullopt;
    Submission out = readSubmission(s);
    Statement parts(db_, "SELECT field, file_name, content_type, content FROM part WHERE submission = ? ORDER BY id");
    parts.bindInt(1, number);
    while (parts.step()) out.parts.push_back({parts.text(0), parts.text(1), parts.text(2), parts.text(3)});
    return out;
}

}  // namespace tq60::support
