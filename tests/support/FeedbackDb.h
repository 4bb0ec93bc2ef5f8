// Reads the support server's feedback database straight through SQLite, so
// that tests compare what was stored with what was sent.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace testsupport {

struct DbPart {
    std::string field, fileName, contentType, content;
};

struct DbSubmission {
    long long id = 0;
    std::string client, userAgent;
    std::map<std::string, std::string> columns;  // non-null text columns by name
    std::vector<DbPart> parts;
};

// Opens the file read-only and reads every submission row in id order. The columns id, client and
// user_agent go to their own fields, and every other non-null column goes into `columns` by name.
// A second query per submission then loads its parts in id order. If the file cannot be opened, a
// non-fatal test failure is recorded and an empty list is returned.
inline std::vector<DbSubmission> readFeedbackDb(const std::string& path) {
    std::vector<DbSubmission> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here too.
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    auto text = [](sqlite3_stmt* s, int i) {
        // Reads through the blob accessor with an explicit byte count, so content with NUL bytes
        // comes back whole. A NULL column gives an empty string.
        const void* p = sqlite3_column_blob(s, i);
        return p ? std::string(static_cast<const char*>(p), sqlite3_column_bytes(s, i)) : std::string();
    };
    sqlite3_stmt* s = nullptr;
    // SELECT * makes any column other than the three handled by name land in `columns`. If the
    // prepare fails, for example because there is no submission table, the list stays empty and no
    // failure is recorded.
    if (sqlite3_prepare_v2(db, "SELECT * FROM submission ORDER BY id", -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            DbSubmission sub;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const std::string name = sqlite3_column_name(s, i);
                if (name == "id") {
                    sub.id = sqlite3_column_int64(s, i);
                } else if (name == "client") {
                    sub.client = text(s, i);
                } else if (name == "user_agent") {
                    sub.userAgent = text(s, i);
                } else if (sqlite3_column_type(s, i) != SQLITE_NULL) {
                    sub.columns[name] = text(s, i);
                }
            }
            out.push_back(sub);
        }
    }
    sqlite3_finalize(s);
    // Parts are queried only after the submission statement is finalized, with one prepared
    // statement per submission bound to its id.
    for (DbSubmission& sub : out) {
        sqlite3_stmt* p = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT field, file_name, content_type, content FROM part WHERE submission = ? ORDER BY id",
                           -1, &p, nullptr);
        sqlite3_bind_int64(p, 1, sub.id);
        while (sqlite3_step(p) == SQLITE_ROW) sub.parts.push_back({text(p, 0), text(p, 1), text(p, 2), text(p, 3)});
        sqlite3_finalize(p);
    }
    sqlite3_close(db);
    return out;
}

// The part of `sub` with field name `field`, or nullptr.
inline const DbPart* findPart(const DbSubmission& sub, const std::string& field) {
    // Returns the first part with a matching field, so a later duplicate field is never found.
    for (const DbPart& p : sub.parts) {
        if (p.field == field) return &p;
    }
    return nullptr;
}

}  // namespace testsupport
