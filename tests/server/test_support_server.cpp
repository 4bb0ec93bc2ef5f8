// tq60-support-server as a program on loopback: documents and escapes from
// their folder, feedback stored whole or not at all, the body limit, the
// feedback commands, the command line and a clean stop.
#include "FeedbackDb.h"
#include "FeedbackScript.h"
#include "Http.h"
#include "SafeName.h"
#include "SupportServer.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::ProcessRun;

namespace {

int portOf(const std::string& base) { return std::stoi(base.substr(base.rfind(':') + 1)); }

// Sends `request` as it is (no client library tidies it up) and returns the whole answer.
std::string rawExchange(const std::string& base, const std::string& request) {
    // Close-on-exec keeps this socket out of any program the test starts later, so a child never
    // holds the connection open after this function closes it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(portOf(base)));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A 10-second receive timeout makes recv fail instead of blocking forever when the server
    // neither answers nor closes; the loop then ends and returns whatever arrived.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string answer;
    // If connect fails or send writes fewer bytes than the request, nothing is read and the answer
    // stays empty, which statusOf turns into 0. MSG_NOSIGNAL makes a send to a closed peer return
    // an error rather than raise SIGPIPE in the test process.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        // Reads until the server closes (recv returns 0) or the timeout or an error ends it (recv
        // returns -1), so the whole answer, head and body, is kept.
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

// Only an answer of more than 12 bytes starting with "HTTP/1." has a status; for "HTTP/1.1 200 OK"
// the three bytes from offset 9 give 200. Anything else yields 0, which matches none of the codes
// the tests accept.
int statusOf(const std::string& answer) {
    return answer.size() > 12 && answer.rfind("HTTP/1.", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

// "Connection: close" asks the server to close after one answer, which is what ends rawExchange's
// read loop without waiting for its timeout.
std::string get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
}

// Always targets the feedback script. An empty content type leaves the header out entirely, which
// the "no content type" case relies on; Content-Length is the body's size in bytes.
std::string post(const std::string& contentType, const std::string& body) {
    std::string head = "POST /php-bin/app_feedback.php HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
    if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

using testsupport::writeFile;

// The user agent set here is what the "show" command later prints back for the stored submission.
orva::HttpOptions upload() {
    orva::HttpOptions o = orva::scriptOptions();
    o.userAgent = "OrvaFeedbackObject test";
    return o;
}

using SupportServer = testsupport::TempDirTest;

// Each entry that must not be served holds the marker TOPSECRET, so a leak through any target
// shows up as that text in the answer.
TEST_F(SupportServer, ServesDocumentsAndNothingOutsideTheirFolder) {
    const fs::path docs = dir_ / "docs";
    writeFile(docs / "TQ60Utility.txt", "1.4.7 https://get.example/u\n");
    writeFile(docs / "sub" / "inner.txt", "TOPSECRET in a subfolder");
    writeFile(docs / ".hidden", "TOPSECRET hidden");
    writeFile(dir_ / "secret.txt", "TOPSECRET outside");
    fs::create_symlink("../secret.txt", docs / "link.txt");
    fs::create_symlink("TQ60Utility.txt", docs / "alias.txt");  // a link that stays inside is fine
    testsupport::SupportServerProcess server(dir_, {"--documents", docs.string()});
    // The server must report a loopback address with an explicit port, which portOf and the raw
    // exchanges depend on.
    EXPECT_TRUE(std::regex_match(server.base(), std::regex(R"(http://127\.0\.0\.1:[0-9]+)"))) << server.base();

    // Files in the documents folder are served under the /versionfinder/ prefix.
    orva::HttpResponse r = orva::httpGet(server.base() + "/versionfinder/TQ60Utility.txt");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "1.4.7 https://get.example/u\n");
    bool plainText = false;
    // Passes only if some header is named exactly "Content-Type" with the exact value
    // "text/plain".
    for (const auto& [name, value] : r.headers)
        plainText = plainText || (name == "Content-Type" && value == "text/plain");
    EXPECT_TRUE(plainText);
    // A link whose target stays inside the folder is served with the target's content.
    EXPECT_EQ(orva::httpGet(server.base() + "/versionfinder/alias.txt").body, "1.4.7 https://get.example/u\n");
    EXPECT_EQ(orva::httpGet(server.base() + "/versionfinder/TQ60Firmware.txt").status, 404);

    // Sent raw so that no client library normalises dot segments or percent escapes before they
    // reach the server. The targets cover dot segments, encoded slashes, dots and backslashes,
    // links leading out, subfolders, hidden files, absolute paths, an empty name, an encoded NUL
    // and paths outside the prefix; any of 400, 403 or 404 is accepted as long as no protected
    // content appears.
    for (const char* target :
         {"/versionfinder/../secret.txt", "/versionfinder/..%2fsecret.txt", "/versionfinder/%2e%2e/secret.txt",
          "/versionfinder/%2e%2e%2fsecret.txt", "/versionfinder/..%5csecret.txt", "/versionfinder/link.txt",
          "/versionfinder/sub/inner.txt", "/versionfinder/sub%2finner.txt", "/versionfinder/.hidden",
          "/versionfinder/%2fetc%2fpasswd", "/versionfinder//etc/passwd", "/versionfinder/..", "/versionfinder/",
          "/versionfinder/TQ60Utility.txt%00.png", "/../secret.txt", "/secret.txt"}) {
        SCOPED_TRACE(target);
        const std::string answer = rawExchange(server.base(), get(target));
        const int status = statusOf(answer);
        EXPECT_TRUE(status == 400 || status == 403 || status == 404) << answer;
        EXPECT_EQ(answer.find("TOPSECRET"), std::string::npos);
        EXPECT_EQ(answer.find("root:"), std::string::npos);
    }
}

TEST_F(SupportServer, RefusesOversizedAndMalformedFormsAndStoresNothing) {
    const std::string db = (dir_ / "feedback.db").string();
    // The body limit is lowered to 100000 bytes, so the 150000-byte file below must be refused
    // with 413.
    testsupport::SupportServerProcess server(dir_, {"--db", db, "--max-body", "100000"});

    writeFile(dir_ / "big.bin", std::string(150000, 'x'));
    orva::FeedbackForm big{{{"Name", "Big"}}, {{"big.bin", (dir_ / "big.bin").string(), "", ""}}};
    EXPECT_EQ(orva::callScriptMultipart(server.base(), orva::kFeedbackScript, big, upload()).status, 413);

    // One well-formed part with boundary XyZ; each case below breaks the framing or the content
    // type in exactly one way.
    const std::string part = "--XyZ\r\nContent-Disposition: form-data; name=\"Name\"\r\n\r\nAnn\r\n";
    struct Case {
        const char* what;
        std::string contentType, body;
    };
    const Case cases[] = {
        {"no content type", "", "Name=Ann"},
        {"plain text", "text/plain", "Name=Ann"},
        {"JSON", "application/json", "{\"Name\":\"Ann\"}"},
        {"multipart without boundary", "multipart/form-data", part + "--XyZ--\r\n"},
        {"no closing boundary", "multipart/form-data; boundary=XyZ", part},
        {"other boundary", "multipart/form-data; boundary=AbC", part + "--XyZ--\r\n"},
        {"part without headers", "multipart/form-data; boundary=XyZ", "--XyZ\r\nAnn\r\n--XyZ--\r\n"},
        {"no parts", "multipart/form-data; boundary=XyZ", "--XyZ--\r\n"},
        {"empty url-encoded form", "application/x-www-form-urlencoded", ""},
    };
    // Every malformed form must get 400 and never the script's completion text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = rawExchange(server.base(), post(c.contentType, c.body));
        EXPECT_EQ(statusOf(answer), 400) << answer;
        EXPECT_EQ(answer.find("Script Completed"), std::string::npos);
    }
    // None of the refused forms may leave a row. The database file must still exist, with only
    // owner read and write in its permission bits.
    EXPECT_TRUE(testsupport::readFeedbackDb(db).empty());
    EXPECT_EQ(fs::status(db).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // The same server still takes a good form.
    const std::string good =
        rawExchange(server.base(), post("multipart/form-data; boundary=XyZ", part + "--XyZ--\r\n"));
    // Refusals must not disturb the server: the same part, closed properly and with the boundary
    // declared, is accepted on the same process.
    EXPECT_EQ(statusOf(good), 200);
    // The completion text must start the body, right after the blank line that ends the head.
    EXPECT_NE(good.find("\r\n\r\nScript Completed"), std::string::npos);
    ASSERT_EQ(testsupport::readFeedbackDb(db).size(), 1u);
    // The form field "Name" is stored under the lower-case column "name".
    EXPECT_EQ(testsupport::readFeedbackDb(db)[0].columns.at("name"), "Ann");
}

TEST_F(SupportServer, DefaultBodyLimitIs20MiB) {
    const std::string db = (dir_ / "feedback.db").string();
    // No --max-body here, so the default limit applies.
    testsupport::SupportServerProcess server(dir_, {"--db", db});
    struct Case {
        uintmax_t fileSize;
        long status;
    };
    // A file of exactly 20 MiB, plus its multipart framing, must be refused; one 4096 bytes
    // smaller must be accepted.
    for (const Case& c : {Case{20u * 1024 * 1024, 413}, Case{20u * 1024 * 1024 - 4096, 200}}) {
        SCOPED_TRACE(c.fileSize);
        { std::ofstream(dir_ / "f.bin"); }
        // The file is first created empty and then grown with zero bytes by resize_file, so no 20
        // MiB buffer is built in memory.
        fs::resize_file(dir_ / "f.bin", c.fileSize);
        orva::FeedbackForm form{{{"Name", "Big"}}, {{"f.bin", (dir_ / "f.bin").string(), "", ""}}};
        EXPECT_EQ(orva::callScriptMultipart(server.base(), orva::kFeedbackScript, form, upload()).status, c.status);
    }
    // Only the accepted upload is stored, and its single part keeps every byte of the file.
    const auto stored = testsupport::readFeedbackDb(db);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].parts.at(0).content.size(), 20u * 1024 * 1024 - 4096);
}

// A loopback connection to the server; -1 when it cannot be made.
int connectTo(const std::string& base) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(portOf(base)));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On success the caller owns the descriptor and must close it; on failure it is closed here.
    // No receive timeout is set, because callers poll.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    return -1;
}

// Seconds until the server closes `fd` (reading and dropping what it sends); -1 when it has not after `limit`.
double secondsUntilClosed(int fd, double limit) {
    // Polls in 50 ms slices, so the limit is checked at least that often. A readable socket whose
    // recv returns 0 (orderly close) or -1 (reset) counts as closed; data read is thrown away and
    // the wait goes on. For example, a server that closes at 2.1 s gives about 2.1.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (waited > limit) return -1;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[512];
        if (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) return waited;
    }
}

TEST_F(SupportServer, IdleAndSlowClientsHoldUpNobodyElse) {
    writeFile(dir_ / "docs" / "TQ60Utility.txt", "1.4 https://get.example/u");
    // A two-second head timeout; the slow clients below must be cut off by it.
    testsupport::SupportServerProcess server(dir_, {"--documents", (dir_ / "docs").string(), "--head-timeout", "2"});
    const std::string normal = get("/versionfinder/TQ60Utility.txt");

    // 200 connections that send nothing, and 16 clients that send a header line every 0.5 s.
    std::vector<int> idle;
    // All 216 connections come from the same loopback address.
    for (int i = 0; i < 200; ++i) idle.push_back(connectTo(server.base()));
    std::vector<int> slow;
    for (int i = 0; i < 16; ++i) slow.push_back(connectTo(server.base()));
    // Marks when dripping starts, so each slow head's cut-off can be bounded in total time and not
    // just per wait.
    const auto dripStart = std::chrono::steady_clock::now();
    // Three rounds 0.5 s apart: first the request line, then header lines, but never the blank
    // line that would complete the head.
    for (int i = 0; i < 3; ++i) {
        for (int fd : slow) {
            const std::string line = i == 0 ? "GET /versionfinder/TQ60Utility.txt HTTP/1.1\r\n" : "X-Slow: yes\r\n";
            ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        }
        // A normal request meanwhile is answered at once (before, it waited minutes behind them).
        const auto start = std::chrono::steady_clock::now();
        // Each round, a complete request on a fresh connection must be answered 200 within 5 s
        // while the idle and slow connections are still open.
        const std::string answer = rawExchange(server.base(), normal);
        EXPECT_EQ(statusOf(answer), 200) << answer;
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // One address holds at most 64 connections: the idle ones opened first made room.
    EXPECT_GE(secondsUntilClosed(idle.front(), 0.5), 0) << "the oldest idle connection is still open";
    // A head that has not come whole within its 2 s is cut off, drip as it may.
    for (int fd : slow) {
        // The head timeout is 2 s and the dripping takes about 1.5 s, so each slow connection must
        // be closed and everything must be finished within 6 s of the first drip.
        const double waited = secondsUntilClosed(fd, 10);
        const double sinceStart = std::chrono::duration<double>(std::chrono::steady_clock::now() - dripStart).count();
        EXPECT_GE(waited, 0) << "a slow head was never cut off";
        EXPECT_LT(sinceStart, 6.0);
        ::close(fd);
    }
    // With every held connection released, the server still answers normally and exits with code 0
    // when stopped.
    for (int fd : idle) ::close(fd);
    EXPECT_EQ(statusOf(rawExchange(server.base(), normal)), 200);
    EXPECT_EQ(server.stop().code, 0);
}

TEST_F(SupportServer, ConflictingContentLengthsAreRefusedAndNothingIsStored) {
    const std::string db = (dir_ / "feedback.db").string();
    // The body starts with "Name=Ann&", which is 9 bytes, so the second length "9" would end it
    // exactly before the hidden request; "0" and " 900" give an empty and an overlong body.
    testsupport::SupportServerProcess server(dir_, {"--db", db});
    // The short length would end the body early and leave the rest to be read as a second request.
    const std::string hidden = "GET /php-bin/app_feedback.php?Name=Hidden HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string body = "Name=Ann&" + hidden;
    for (const char* second : {"9", "0", " 900"}) {
        SCOPED_TRACE(second);
        const std::string request =
            "POST /php-bin/app_feedback.php HTTP/1.1\r\nHost: localhost\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nContent-Length: " + second + "\r\n\r\n" + body;
        // These requests do not carry "Connection: close", so the read ends when the server closes
        // or after rawExchange's 10 s timeout.
        const std::string answer = rawExchange(server.base(), request);
        EXPECT_EQ(statusOf(answer), 400) << answer;
        // No 200 may appear anywhere, including a second answer to the hidden GET.
        EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    }
    // Neither Ann nor Hidden may have been stored.
    EXPECT_TRUE(testsupport::readFeedbackDb(db).empty());
    // One length given twice alike is no conflict.
    const std::string twice =
        "POST /php-bin/app_feedback.php HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 8\r\n"
        "Content-Length: 8\r\n\r\nName=Ann";
    // 8 is the size of "Name=Ann", matching both headers.
    EXPECT_EQ(statusOf(rawExchange(server.base(), twice)), 200);
    ASSERT_EQ(testsupport::readFeedbackDb(db).size(), 1u);
    EXPECT_EQ(testsupport::readFeedbackDb(db)[0].columns.at("name"), "Ann");
}

TEST_F(SupportServer, RequestsWhoseBodyEndIsInDoubtAreRefusedAndNothingIsStored) {
    const std::string db = (dir_ / "feedback.db").string();
    testsupport::SupportServerProcess server(dir_, {"--db", db});
    // Read one way the body ends early and leaves the rest to be read as a second request.
    const std::string hidden = "GET /php-bin/app_feedback.php?Name=Hidden HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string form = "Name=Ann";
    // One chunk of 8 bytes (the size is in hexadecimal, and 8 is the same either way), then the
    // zero-size chunk and the blank line that end the body.
    const std::string chunked = "8\r\n" + form + "\r\n0\r\n\r\n";
    const std::string length = std::to_string(form.size());
    const struct {
        const char* what;
        std::string headers, body;
    } cases[] = {
        {"a signed length", "Content-Length: +" + length + "\r\n", form + hidden},
        {"a length in hexadecimal", "Content-Length: 0x8\r\n", form + hidden},
        {"a list of lengths", "Content-Length: " + length + ", " + length + "\r\n", form + hidden},
        {"an unknown coding and a length", "Transfer-Encoding: xchunked\r\nContent-Length: " + length + "\r\n",
         form + hidden},
        {"chunked and a length", "Transfer-Encoding: chunked\r\nContent-Length: " + length + "\r\n", chunked + hidden},
        {"two codings", "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", chunked + hidden},
        {"the same coding twice", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunked + hidden},
        {"an unknown coding alone", "Transfer-Encoding: gzip\r\n", form + hidden},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = rawExchange(server.base(),
                                               "POST /php-bin/app_feedback.php HTTP/1.1\r\nHost: localhost\r\n"
                                               "Content-Type: application/x-www-form-urlencoded\r\n" +
                                                   c.headers + "\r\n" + c.body);
        EXPECT_EQ(statusOf(answer), 400) << answer;
        EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    }
    EXPECT_TRUE(testsupport::readFeedbackDb(db).empty());
    // A body in chunks alone is sound.
    const std::string sound = rawExchange(server.base(),
                                          "POST /php-bin/app_feedback.php HTTP/1.1\r\nHost: localhost\r\n"
                                          "Connection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                          "Transfer-Encoding: Chunked\r\n\r\n" +
                                              chunked);
    EXPECT_EQ(statusOf(sound), 200) << sound;
    ASSERT_EQ(testsupport::readFeedbackDb(db).size(), 1u);
}

// Sends `bytes` on `fd` as they are.
void sendAll(int fd, const std::string& bytes) {
    // Expects a single send to take all the bytes; a short write fails the test instead of being
    // retried.
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Everything the server sends on `fd` until it closes it (or `limit` seconds pass).
std::string answerOn(int fd, double limit = 10) {
    // Unlike rawExchange, sends nothing and works on a connection that is already open. It returns
    // what arrived until close, error or the limit; it is empty when the server closes without
    // answering.
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        answer.append(buf, static_cast<size_t>(n));
    }
    return answer;
}

TEST_F(SupportServer, AStopAnswersTheRequestsInFlightFirst) {
    // A request stored but cut off unanswered is sent again by its sender,
    // and stored twice.
    const std::string db = (dir_ / "feedback.db").string();
    // Stopping may wait up to 2 s for requests already started.
    testsupport::SupportServerProcess server(dir_, {"--db", db, "--drain-timeout", "2"});
    // 18 bytes of fields plus 1000 filler bytes make a body of 1018 bytes; the head announces that
    // length.
    const std::string body = "Name=Ann&Feedback=" + std::string(1000, 'x');
    const std::string head =
        "POST /php-bin/app_feedback.php HTTP/1.1\r\nHost: localhost\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    // In flight: its head and half its body are in; an idle connection; a
    // request whose body never comes whole.
    const int inFlight = connectTo(server.base());
    const int idle = connectTo(server.base());
    const int stalled = connectTo(server.base());
    // Both requests stop after 500 body bytes; only inFlight gets the rest later.
    sendAll(inFlight, head + body.substr(0, 500));
    sendAll(stalled, head + body.substr(0, 500));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the heads are read

    const auto stop = std::chrono::steady_clock::now();
    // Right after SIGTERM, the idle connection, which has no request under way, must be closed
    // within a second.
    server.signal(SIGTERM);
    EXPECT_GE(secondsUntilClosed(idle, 1.0), 0) << "an idle connection is kept open while stopping";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The rest of the body arrives after the stop began, and the request must still be completed
    // and answered.
    sendAll(inFlight, body.substr(500));
    const std::string answer = answerOn(inFlight);
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_NE(answer.find("Script Completed"), std::string::npos) << answer;

    // The stalled one is cut off when the drain's time is up, and the server ends.
    EXPECT_EQ(answerOn(stalled), "");
    ProcessRun r = server.wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
    EXPECT_EQ(r.code, 0) << r.err;
    // The server must end after about the 2 s drain: not before 1.5 s and before 5 s from the
    // signal.
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 5.0);
    EXPECT_NE(r.err.find("1 request(s) still in flight were cut off unanswered"), std::string::npos) << r.err;
    // Only the completed request is stored; the stalled one, cut off, left nothing.
    ASSERT_EQ(testsupport::readFeedbackDb(db).size(), 1u);
    EXPECT_EQ(testsupport::readFeedbackDb(db)[0].columns.at("name"), "Ann");
    for (int fd : {inFlight, idle, stalled}) ::close(fd);
}

class FeedbackCommands : public testsupport::TempDirTest {
protected:
    // Runs the server program as a one-shot command with a "run" subfolder as its working
    // directory, created first if needed.
    ProcessRun run(std::vector<std::string> args) {
        fs::create_directories(dir_ / "run");
        return testsupport::runProgram(testpaths::kSupportServer, std::move(args), dir_ / "run");
    }
};

TEST_F(FeedbackCommands, ListShowAndExportWhatWasReceived) {
    const std::string db = (dir_ / "feedback.db").string();
    {
        // The server lives only inside this block, so it has ended before the commands below read
        // the database.
        testsupport::SupportServerProcess server(dir_, {"--db", db});
        writeFile(dir_ / "in" / "a.txt", "AAAAA");
        writeFile(dir_ / "in" / "b.bin", std::string("B\0B", 3));
        // Five file parts whose received names are a relative path leading upward, a dot file, a
        // Windows path, a repeat of the same base name, and a name with non-ASCII letters, spaces
        // and parentheses; up3 and up4 both end in same.txt.
        orva::FeedbackForm first{{{"Name", "Ann Lee"},
                                  {"Email", "ann@lab.example"},
                                  {"EmailSubject", "Bug Report"},
                                  {"Feedback", "line one\nline two"}},
                                 {{"up1", (dir_ / "in" / "a.txt").string(), "../../evil.txt", ""},
                                  {"up2", (dir_ / "in" / "a.txt").string(), ".bashrc", ""},
                                  {"up3", (dir_ / "in" / "b.bin").string(), "C:\\Users\\ann\\same.txt", ""},
                                  {"up4", (dir_ / "in" / "a.txt").string(), "same.txt", "text/plain"},
                                  {"up5", (dir_ / "in" / "a.txt").string(), "r\xc3\xa9sum\xc3\xa9 (1).txt", ""}}};
        ASSERT_TRUE(orva::isScriptCompleted(
            orva::callScriptMultipart(server.base(), orva::kFeedbackScript, first, upload()).text));
        // The name carries an escape sequence; listing it must not pass the control byte through
        // to the terminal.
        orva::FeedbackForm second{{{"Name", "Eve\x1b[31m"}, {"Email", "eve@x.example"}, {"EmailSubject", "Other"}}, {}};
        ASSERT_TRUE(orva::isScriptCompleted(
            orva::callScriptMultipart(server.base(), orva::kFeedbackScript, second, upload()).text));
    }

    ProcessRun list = run({"feedback", "list", "--db", db});
    EXPECT_EQ(list.code, 0) << list.err;
    // Tab-separated id, timestamp, name, email and subject. In the second line the regex matches a
    // literal backslash followed by "x1b[31m", so the escape byte is printed as text.
    const std::regex lines(
        "1\t[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\tAnn Lee\tann@lab.example\tBug Report\n"
        "2\t[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\tEve\\\\x1b\\[31m\teve@x.example\tOther\n");
    EXPECT_TRUE(std::regex_match(list.out, lines)) << list.out;

    ProcessRun show = run({"feedback", "show", "1", "--db", db});
    EXPECT_EQ(show.code, 0) << show.err;
    // Received names are shown unchanged and quoted, parts with no type sent show
    // application/octet-stream, an unsent field shows "(not sent)", and multi-line feedback is
    // indented by four spaces.
    for (const char* expected :
         {"Submission 1\n", "Client: 127.0.0.1\n", "User-Agent: OrvaFeedbackObject test\n", "Name: Ann Lee\n",
          "Telephone: (not sent)\n", "Feedback:\n    line one\n    line two\n", "Parts: 5\n",
          "  up1 (file \"../../evil.txt\", application/octet-stream): 5 bytes\n",
          "  up3 (file \"C:\\Users\\ann\\same.txt\", application/octet-stream): 3 bytes\n",
          "  up4 (file \"same.txt\", text/plain): 5 bytes\n"}) {
        EXPECT_NE(show.out.find(expected), std::string::npos) << expected << "\n---\n" << show.out;
    }

    // The export folder already holds a same.txt and a link named like a received file.
    const fs::path out = dir_ / "export";
    // same.txt belongs to the user and evil.txt is a link pointing outside the export folder; the
    // export must write through neither.
    writeFile(out / "same.txt", "mine");
    writeFile(dir_ / "victim.txt", "untouched");
    fs::create_symlink(dir_ / "victim.txt", out / "evil.txt");
    ProcessRun exported = run({"feedback", "export", "1", out.string(), "--db", db});
    EXPECT_EQ(exported.code, 0) << exported.err;
    // Each name is reduced to a plain name and, when that is taken, numbered from -2: evil.txt is
    // taken by the link, so it becomes evil-2.txt; the two same.txt files become same-2 and
    // same-3. Each non-ASCII byte, space and parenthesis becomes an underscore, so "sum", two
    // bytes, a space and "(" give "sum____".
    const std::map<std::string, std::string> expected = {
        {"evil-2.txt", "AAAAA"}, {"bashrc", "AAAAA"},           {"same-2.txt", std::string("B\0B", 3)},
        {"same-3.txt", "AAAAA"}, {"r__sum____1_.txt", "AAAAA"}, {"same.txt", "mine"},
    };
    std::map<std::string, std::string> found;
    // Links are left out of the scan, so the pre-made evil.txt link is not counted as exported.
    for (const auto& entry : fs::directory_iterator(out)) {
        if (!entry.is_symlink()) found[entry.path().filename().string()] = testsupport::slurp(entry.path());
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(testsupport::slurp(dir_ / "victim.txt"), "untouched");
    EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
    // Each written file is reported with its full path, size and the part it came from.
    EXPECT_NE(exported.out.find((out / "evil-2.txt").string() + " (5 bytes, part up1)\n"), std::string::npos)
        << exported.out;

    // A submission without files is not an error: exit code 0 and a one-line message.
    ProcessRun none = run({"feedback", "export", "2", out.string(), "--db", db});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "Submission 2 has no files\n");

    struct Bad {
        std::vector<std::string> args;
        int code;
    };
    // Usage errors (a non-numeric id, a missing --db, an unknown command) exit with 2; a
    // well-formed request that fails (an unknown submission, a missing database) exits with 1.
    for (const Bad& b :
         {Bad{{"feedback", "show", "99", "--db", db}, 1}, Bad{{"feedback", "show", "x", "--db", db}, 2},
          Bad{{"feedback", "list"}, 2}, Bad{{"feedback", "list", "--db", (dir_ / "none.db").string()}, 1},
          Bad{{"feedback", "drop", "--db", db}, 2}}) {
        SCOPED_TRACE(b.args[1]);
        EXPECT_EQ(run(b.args).code, b.code);
    }
}

TEST_F(FeedbackCommands, CommandLine) {
    ProcessRun version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    // --version prints the program name and version on one line and exits with 0.
    EXPECT_EQ(version.out, "tq60-support-server 1.4\n");
    ProcessRun help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--documents DIR --port N"), std::string::npos);
    struct Bad {
        std::vector<std::string> args;
        int code;
    };
    // Missing or invalid arguments and unknown options exit with 2, while a missing documents
    // folder or a database in a missing folder exits with 1; none of these print to standard
    // output.
    for (const Bad& b :
         {Bad{{"--documents", dir_.string()}, 2}, Bad{{"--documents", dir_.string(), "--port", "http"}, 2},
          Bad{{"--documents", dir_.string(), "--port", "70000"}, 2}, Bad{{"--port", "0"}, 2},
          Bad{{"--port", "0", "--db", "x.db", "--verbose"}, 2},
          Bad{{"--port", "0", "--documents", (dir_ / "missing").string()}, 1},
          Bad{{"--port", "0", "--db", (dir_ / "no" / "such" / "dir.db").string()}, 1}}) {
        SCOPED_TRACE(b.args.back());
        ProcessRun r = run(b.args);
        EXPECT_EQ(r.code, b.code) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(SupportServer, LogsEachRequestAndStopsCleanlyOnSignal) {
    writeFile(dir_ / "docs" / "TQ60Utility.txt", "1.4 https://get.example/u");
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // Each signal gets a fresh server on the same files.
        testsupport::SupportServerProcess server(
            dir_, {"--documents", (dir_ / "docs").string(), "--db", (dir_ / "feedback.db").string()});
        EXPECT_EQ(orva::httpGet(server.base() + "/versionfinder/TQ60Utility.txt").status, 200);
        EXPECT_EQ(orva::httpGet(server.base() + "/nothing").status, 404);
        const auto answer =
            orva::callScript(server.base(), orva::kFeedbackScript, {{"Name", "Ann"}, {"Telephone", "555-0199"}}, "GET");
        EXPECT_TRUE(answer && orva::isScriptCompleted(*answer));
        const auto start = std::chrono::steady_clock::now();
        ProcessRun r = server.stop(sig);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
        EXPECT_EQ(r.code, 0) << r.err;
        // Each request is logged on standard error as client address, method, path without query,
        // and status.
        EXPECT_NE(r.err.find(" 127.0.0.1 GET /versionfinder/TQ60Utility.txt 200\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" 127.0.0.1 GET /nothing 404\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" 127.0.0.1 GET /php-bin/app_feedback.php 200\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("555-0199"), std::string::npos) << "the query is personal: " << r.err;
    }
}

TEST(SafeName, ReceivedFileNamesBecomePlainNames) {
    struct Case {
        const char* received;
        const char* safe;
    };
    // Path parts before the last slash or backslash are dropped, leading dots and dashes are
    // removed, a name left empty becomes "file", and other punctuation and spaces become
    // underscores.
    const Case cases[] = {
        {"default.log", "default.log"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\ann\\notes.txt", "notes.txt"},
        {".bashrc", "bashrc"},
        {"..", "file"},
        {"", "file"},
        {"-rf", "rf"},
        {"a b;c|d$(e).txt", "a_b_c_d__e_.txt"},
        {"dir/", "file"},
    };
    for (const Case& c : cases) EXPECT_EQ(tq60::support::safeFileName(c.received), c.safe) << c.received;
    const std::string longName = std::string(300, 'x') + ".log";
    // 300 characters plus ".log" are cut to 96 characters of stem, keeping the extension: 100
    // characters in all.
    EXPECT_EQ(tq60::support::safeFileName(longName), std::string(96, 'x') + ".log");
    // The number goes before the extension, or at the end when there is none.
    EXPECT_EQ(tq60::support::numberedName("log.txt", 2), "log-2.txt");
    EXPECT_EQ(tq60::support::numberedName("README", 3), "README-3");
    // Tabs and control characters become backslash escapes, while ordinary non-ASCII letters pass
    // through unchanged.
    EXPECT_EQ(tq60::support::printable("a\tb\x1b[0m\xc2\x9b"
                                       "c\xc3\xa9"),
              "a\\tb\\x1b[0m\\x9bc\xc3\xa9");
    // Characters that turn the text around them: "report\u202etxt.exe" would show as "reportexe.txt".
    EXPECT_EQ(tq60::support::printable("report\xe2\x80\xaetxt.exe"), "report\\u202etxt.exe");
    EXPECT_EQ(tq60::support::printable("\xd8\x9c"
                                       "a\xe2\x81\xa7"
                                       "b\xe2\x80\x8e"
                                       "c\xe2\x80\x94"),
              "\\u061ca\\u2067b\\u200ec\xe2\x80\x94");
}

}  // namespace
