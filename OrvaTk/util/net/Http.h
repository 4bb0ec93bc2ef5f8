// HTTP requests of the toolkit: the one place that talks to libcurl.
//
// Every request gets its handle from the same factory: no signals (the
// program has threads), a User-Agent naming the program, HTTPS certificates
// verified, only http and https, and no "Expect: 100-continue" wait before a
// large body. Each request carries its own bounds: a version lookup must end
// within a second, an upload may take as long as its bytes keep moving.
//
// The functions block their caller; run them off the GUI thread (Background.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orva {

// The User-Agent of requests that do not name their own, such as
// "TQ-60 Utility/1.4". The program sets it once at start.
void setDefaultUserAgent(const std::string& userAgent);
std::string defaultUserAgent();

// Time bounds of one request. A zero duration means no bound.
struct HttpBounds {
    std::chrono::milliseconds connect;  // establishing the connection alone
    std::chrono::milliseconds total;    // the whole request, connection included
    std::chrono::milliseconds stall;    // the longest time without a byte moving either way
};

// A lookup of a short document: one second for everything.
inline HttpBounds lookupBounds() {
    using std::chrono::milliseconds;
    return {milliseconds(1000), milliseconds(1000), milliseconds(1000)};
}

// An upload over a slow field connection: a few seconds to connect, then no
// limit while bytes move, but 30 s without one ends it.
inline HttpBounds uploadBounds() {
    using std::chrono::milliseconds;
    return {milliseconds(5000), milliseconds(0), milliseconds(30000)};
}

struct HttpOptions {
    HttpBounds bounds = lookupBounds();
    std::string userAgent;           // empty: defaultUserAgent()
    size_t maxAnswer = 1024 * 1024;  // a longer answer is an error
    // Bytes of the request body sent so far and in all; called often during an upload.
    std::function<void(uint64_t sent, uint64_t total)> progress;
    // Asked as the transfer goes on (at least once a second); true ends it.
    std::function<bool()> cancelled;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    long status = 0;      // the answer's status code; 0 when none arrived
    std::string body;     // the answer, also that of an error status
    HttpHeaders headers;  // of the final answer, in order
    // Empty when an answer with a status below 400 arrived; otherwise why not,
    // e.g. "HTTP status 404" or the transfer's failure.
    std::string error;
    bool cancelled = false;  // ended by HttpOptions::cancelled

    bool ok() const { return error.empty(); }
};

struct FormField {
    std::string name;
    std::string value;
};

// A file part, streamed from its file while the body is sent. The file is
// opened and measured when the post starts; the bytes it holds then are sent,
// also when it grows meanwhile (a log, say).
struct FormFile {
    std::string name;             // the part's field name
    std::string path;             // read at send time
    std::string fileName;         // announced file name; empty: the base name of `path`
    std::string contentType;      // empty: application/octet-stream
    std::uint64_t lastBytes = 0;  // more than 0: only the file's last so many bytes are sent
};

// GET; redirects to http(s) addresses are followed.
HttpResponse httpGet(const std::string& url, const HttpOptions& options = {});

// POST of fields in the standard URL form encoding.
HttpResponse httpPostForm(const std::string& url, const std::vector<FormField>& fields, const HttpOptions& options);

// POST of one multipart/form-data body with text fields and file parts.
HttpResponse httpPostMultipart(const std::string& url, const std::vector<FormField>& fields,
                               const std::vector<FormFile>& files, const HttpOptions& options);

// The fields in the standard URL form encoding (name=value&..., blanks as "+").
std::string formEncode(const std::vector<FormField>& fields);

}  // namespace orva
