// Feedback submissions in an SQLite database: one transaction per submission,
// every value bound as a parameter.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace tq60::support {

// The text fields of a submission, in the order they are shown.
const std::vector<std::string>& feedbackFieldNames();

struct StoredPart {
    std::string field;     // the part's field name
    std::string fileName;  // as the client announced it; empty for a text part
    std::string contentType;
    std::string content;  // the bytes
};

struct Submission {
    long long number = 0;
    std::string received;  // UTC, "YYYY-MM-DD HH:MM:SS"
    std::string client;    // the client's address
    std::string userAgent;
    // The known fields that were sent (see feedbackFieldNames()).
    std::vector<std::pair<std::string, std::string>> fields;
    // File parts, and text parts that are not known fields (kept, not lost).
    std::vector<StoredPart> parts;

    const std::string* field(const std::string& name) const;
};

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FeedbackStore {
public:
    enum class Mode { Create, Existing };
    // Opens (Create: also creates) the database; throws StoreError.
    FeedbackStore(const std::string& path, Mode mode);
    ~FeedbackStore();
    FeedbackStore(const FeedbackStore&) = delete;
    FeedbackStore& operator=(const FeedbackStore&) = delete;

    // Stores the submission whole or not at all; returns its number. Throws StoreError.
    long long add(const Submission& s);
    // Every submission without its parts, oldest first.
    std::vector<Submission> list();
    std::optional<Submission> get(long long number);

private:
    sqlite3* db_ = nullptr;
    std::mutex mutex_;  // one connection, used by the server's threads in turn
};

// The current time in UTC as stored.
std::string utcNow();

}  // namespace tq60::support
