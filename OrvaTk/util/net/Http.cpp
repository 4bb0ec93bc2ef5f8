#include "Http.h"

#include "orvaLogging.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#if defined(__linux__)
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstddef>
#endif

namespace orva {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex& userAgentMutex() {
    static std::mutex m;
    return m;
}

std::string& userAgentValue() {
    static std::string value = "OrvaTk";
    return value;
}

// libcurl's global set-up is not thread-safe on every platform; do it once.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using MimePtr = std::unique_ptr<curl_mime, MimeDeleter>;

// What the callbacks of one transfer share.
struct Transfer {
    HttpOptions options;
    std::vector<curl_socket_t> sockets;  // open sockets of the transfer
    std::string body;
    HttpHeaders headers;
    bool answerTooLong = false;
    bool stalled = false;
    bool cancelled = false;
    uint64_t lastMoved = UINT64_MAX;
    Clock::time_point lastMoveTime = Clock::now();
    char errorText[CURL_ERROR_SIZE] = {0};
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->options.maxAnswer && t->body.size() + n > t->options.maxAnswer) {
        t->answerTooLong = true;
        return 0;  // ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        t->headers.clear();  // a new answer (after a redirect or an interim status)
    } else if (size_t colon = line.find(':'); colon != std::string::npos && colon > 0) {
        size_t start = colon + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
        t->headers.emplace_back(line.substr(0, colon), line.substr(start));
    }
    return n;
}

// What the TCP stack counts for the transfer's connection. libcurl's own
// counts run ahead as soon as the socket's send buffer has taken the body,
// which on a slow link can be megabytes ahead of what has really gone out.
struct TcpCounts {
    bool known = false;
    uint64_t acked = 0;  // bytes the peer has acknowledged
    uint64_t received = 0;
};

TcpCounts tcpCounts(const Transfer& t) {
    TcpCounts counts;
#if defined(__linux__)
    for (curl_socket_t sock : t.sockets) {
        tcp_info info{};
        socklen_t len = sizeof info;
        if (getsockopt(sock, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) continue;
        if (len < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) continue;
        counts.known = true;
        counts.acked += info.tcpi_bytes_acked;
        counts.received += info.tcpi_bytes_received;
    }
#else
    (void)t;  // elsewhere only what libcurl hands over counts
#endif
    return counts;
}

#if defined(__linux__)
// The transfer's sockets, for tcpCounts(): libcurl names the active one
// only after the transfer.
curl_socket_t onOpenSocket(void* user, curlsocktype /*purpose*/, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    const curl_socket_t sock = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (sock != CURL_SOCKET_BAD) t->sockets.push_back(sock);
    return sock;
}

int onCloseSocket(void* user, curl_socket_t sock) {
    auto* t = static_cast<Transfer*>(user);
    t->sockets.erase(std::remove(t->sockets.begin(), t->sockets.end(), sock), t->sockets.end());
    if (t->cancelled || t->stalled) {
        // The system's send buffer may hold megabytes of the body, which it
        // would still deliver after a plain close: the server would then take
        // an upload that was stopped. A reset drops them.
        linger reset{1, 0};
        ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    return ::close(sock);
}
#endif

// libcurl's own low-speed limit counts whole seconds and averages over a
// window, so "no byte for a second" is watched here.
int onProgress(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    const auto now = Clock::now();
    const TcpCounts tcp = tcpCounts(*t);
    const uint64_t moved = static_cast<uint64_t>(dlnow + ulnow) + tcp.acked + tcp.received;
    if (moved != t->lastMoved) {
        t->lastMoved = moved;
        t->lastMoveTime = now;
    } else if (t->options.bounds.stall.count() > 0 && now - t->lastMoveTime >= t->options.bounds.stall) {
        t->stalled = true;
        return 1;
    }
    if (t->options.progress && ultotal > 0) {
        // What the peer has taken, not what waits in the send buffer.
        uint64_t sent = static_cast<uint64_t>(ulnow);
        if (tcp.known) sent = std::min(sent, tcp.acked);
        t->options.progress(sent, static_cast<uint64_t>(ultotal));
    }
    if (t->options.cancelled && t->options.cancelled()) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

// The bytes of a file part: the file as it was when the form was made. The
// file is opened and measured then, and no more than that many bytes are
// sent; a log that grows while it is sent would otherwise push the body past
// its announced length, and the server would refuse the whole form. A file
// that shrinks in the meantime ends the transfer with an error.
struct FileSource {
    std::FILE* file = nullptr;
    curl_off_t size = 0;    // bytes sent
    curl_off_t offset = 0;  // sent so far
    curl_off_t start = 0;   // where in the file they begin
};

std::FILE* openForReading(const std::string& path) {
#ifdef _WIN32
    return _wfopen(std::filesystem::u8path(path).c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

bool seekTo(std::FILE* f, curl_off_t offset, int origin) {
#ifdef _WIN32
    return _fseeki64(f, offset, origin) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), origin) == 0;
#endif
}

curl_off_t tellOf(std::FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return static_cast<curl_off_t>(ftello(f));
#endif
}

// A source for `path`, or null when the file cannot be opened and measured.
FileSource* openFileSource(const std::string& path, std::uint64_t lastBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec)) return nullptr;
    std::FILE* f = openForReading(path);
    if (!f) return nullptr;
    curl_off_t size = -1;
    if (seekTo(f, 0, SEEK_END)) size = tellOf(f);
    curl_off_t start = 0;
    if (lastBytes > 0 && size > static_cast<curl_off_t>(lastBytes)) start = size - static_cast<curl_off_t>(lastBytes);
    if (size < 0 || !seekTo(f, start, SEEK_SET)) {
        std::fclose(f);
        return nullptr;
    }
    return new FileSource{f, size - start, 0, start};
}

size_t readFileSource(char* buffer, size_t size, size_t count, void* arg) {
    auto* s = static_cast<FileSource*>(arg);
    const size_t want =
        static_cast<size_t>(std::min<curl_off_t>(static_cast<curl_off_t>(size * count), s->size - s->offset));
    if (want == 0) return 0;
    const size_t got = std::fread(buffer, 1, want, s->file);
    if (got == 0) return CURL_READFUNC_ABORT;  // the file has become shorter
    s->offset += static_cast<curl_off_t>(got);
    return got;
}

int seekFileSource(void* arg, curl_off_t offset, int origin) {
    auto* s = static_cast<FileSource*>(arg);
    if (origin != SEEK_SET || offset < 0 || offset > s->size) return CURL_SEEKFUNC_CANTSEEK;
    if (!seekTo(s->file, s->start + offset, SEEK_SET)) return CURL_SEEKFUNC_FAIL;
    s->offset = offset;
    return CURL_SEEKFUNC_OK;
}

void freeFileSource(void* arg) {
    auto* s = static_cast<FileSource*>(arg);
    std::fclose(s->file);
    delete s;
}

// The one place where curl handles are made.
CurlPtr makeHandle(const std::string& url, Transfer& t) {
    initCurlOnce();
    CurlPtr h(curl_easy_init());
    if (!h) return h;
    CURL* c = h.get();
    const std::string agent = t.options.userAgent.empty() ? defaultUserAgent() : t.options.userAgent;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());  // copied by libcurl
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
#if defined(__linux__)
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &t);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &t);
#endif
    if (t.options.bounds.connect.count() > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.options.bounds.connect.count()));
    if (t.options.bounds.total.count() > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(t.options.bounds.total.count()));
    return h;
}

// Runs the transfer and turns its outcome into a response.
HttpResponse perform(CURL* c, Transfer& t) {
    // An empty "Expect:" stops libcurl from waiting for "100 Continue" before a large body.
    SlistPtr headers(curl_slist_append(nullptr, "Expect:"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    t.lastMoveTime = Clock::now();
    const CURLcode rc = curl_easy_perform(c);

    HttpResponse r;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    r.body = std::move(t.body);
    r.headers = std::move(t.headers);
    r.cancelled = t.cancelled;
    if (rc != CURLE_OK) {
        if (t.cancelled) {
            r.error = "cancelled";
        } else if (t.stalled) {
            r.error = strprintf("no data moved for %.1f s", t.options.bounds.stall.count() / 1000.0);
        } else if (t.answerTooLong) {
            r.error = strprintf("answer longer than %zu bytes", t.options.maxAnswer);
        } else {
            r.error = t.errorText[0] ? t.errorText : curl_easy_strerror(rc);
        }
        if (r.status < 100) r.status = 0;
    } else if (r.status >= 400) {
        r.error = strprintf("HTTP status %ld", r.status);
    }
    return r;
}

HttpResponse failure(const std::string& why) {
    HttpResponse r;
    r.error = why;
    return r;
}

}  // namespace

void setDefaultUserAgent(const std::string& userAgent) {
    std::lock_guard<std::mutex> lock(userAgentMutex());
    userAgentValue() = userAgent;
}

std::string defaultUserAgent() {
    std::lock_guard<std::mutex> lock(userAgentMutex());
    return userAgentValue();
}

HttpResponse httpGet(const std::string& url, const HttpOptions& options) {
    Transfer t;
    t.options = options;
    CurlPtr h = makeHandle(url, t);
    if (!h) return failure("cannot start a network request");
    curl_easy_setopt(h.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h.get(), CURLOPT_MAXREDIRS, 5L);
    return perform(h.get(), t);
}

HttpResponse httpPostForm(const std::string& url, const std::vector<FormField>& fields, const HttpOptions& options) {
    Transfer t;
    t.options = options;
    CurlPtr h = makeHandle(url, t);
    if (!h) return failure("cannot start a network request");
    const std::string body = formEncode(fields);
    curl_easy_setopt(h.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, body.c_str());
    return perform(h.get(), t);
}

HttpResponse httpPostMultipart(const std::string& url, const std::vector<FormField>& fields,
                               const std::vector<FormFile>& files, const HttpOptions& options) {
    Transfer t;
    t.options = options;
    MimePtr mime;  // outlives the handle that uses it
    CurlPtr h = makeHandle(url, t);
    if (!h) return failure("cannot start a network request");
    mime.reset(curl_mime_init(h.get()));
    for (const FormField& f : fields) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, f.name.c_str());
        curl_mime_data(part, f.value.data(), f.value.size());
    }
    for (const FormFile& f : files) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, f.name.c_str());
        // Streamed from the file while the body goes out; never read whole.
        FileSource* source = openFileSource(f.path, f.lastBytes);
        if (!source) return failure("cannot read " + f.path);
        if (curl_mime_data_cb(part, source->size, readFileSource, seekFileSource, freeFileSource, source) != CURLE_OK) {
            freeFileSource(source);
            return failure("cannot read " + f.path);
        }
        const std::string fileName =
            f.fileName.empty() ? std::filesystem::u8path(f.path).filename().u8string() : f.fileName;
        curl_mime_filename(part, fileName.c_str());
        curl_mime_type(part, f.contentType.empty() ? "application/octet-stream" : f.contentType.c_str());
    }
    curl_easy_setopt(h.get(), CURLOPT_MIMEPOST, mime.get());
    return perform(h.get(), t);
}

std::string formEncode(const std::vector<FormField>& fields) {
    static const char hex[] = "0123456789ABCDEF";
    auto encode = [](const std::string& text, std::string& out) {
        for (unsigned char c : text) {
            const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                               c == '.' || c == '_' || c == '~';
            if (plain) {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    };
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += '&';
        encode(fields[i].name, out);
        out += '=';
        encode(fields[i].value, out);
    }
    return out;
}

}  // namespace orva
