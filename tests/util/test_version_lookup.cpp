// Version lookups against the real support server on loopback, and against
// raw sockets that misbehave: the parsing rules, the fallbacks, the log lines
// and the one-second bound.
#include "Background.h"
#include "GenVersion.h"
#include "Http.h"
#include "RawSocketServer.h"
#include "SupportServer.h"
#include "Version.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>

using namespace std::chrono;
using testsupport::RawSocketServer;
namespace fs = std::filesystem;

namespace {

// Prefixes of the one log line a failed lookup writes; tests match them at the start of a line
// with rfind(prefix, 0) == 0 or count them.
const char* const kUtilityLog = "Could not find latest utility version:";
const char* const kFirmwareLog = "Could not find latest firmware version:";

// Each test gets a fresh temporary directory whose docs folder is served by a SupportServerProcess
// started with --documents, so a file written by publish becomes a document the lookup can fetch.
class VersionLookup : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        // The base class runs first so dir_ exists before the docs folder is made and the server
        // is started on it.
        TempDirTest::SetUp();
        fs::create_directories(dir_ / "docs");
        server_ = std::make_unique<testsupport::SupportServerProcess>(
            dir_, std::vector<std::string>{"--documents", (dir_ / "docs").string()});
    }
    void TearDown() override {
        // The server process is stopped before the base class's teardown runs.
        server_.reset();
        TempDirTest::TearDown();
    }
    void publish(const std::string& name, const std::string& body) {
        // Binary mode keeps bodies byte for byte, so "\r\n" and tabs reach the server as written.
        std::ofstream(dir_ / "docs" / name, std::ios::binary) << body;
    }
    const std::string& base() const { return server_->base(); }

    std::unique_ptr<testsupport::SupportServerProcess> server_;
};

TEST_F(VersionLookup, ReadsTheDocumentsAndFallsBackWithOneLogLine) {
    enum Lookup { Utility, Firmware };
    struct Case {
        const char* what;
        Lookup lookup;
        const char* body;  // nullptr: no document
        std::vector<int> version;
        const char* location;  // "support" / "download": the default pages
        const char* log;       // nullptr: nothing logged
    };
    const Case cases[] = {
        {"version, space, address, line feed",
         Utility,
         "1.4.7 http://get.example/u\n",
         {1, 4, 7},
         "http://get.example/u",
         nullptr},
        {"white space around",
         Utility,
         " \t1.52.20 https://get.example/u\r\n",
         {1, 52, 20},
         "https://get.example/u",
         nullptr},
        {"two numbers", Utility, "2.0 http://get.example/u", {2, 0}, "http://get.example/u", nullptr},
        {"two spaces", Utility, "1.4.7  http://get.example/u", {0, 0, 0}, "support", kUtilityLog},
        {"not a number", Utility, "1.x.7 http://get.example/u", {0, 0, 0}, "http://get.example/u", kUtilityLog},
        {"a tab is no separator", Utility, "1.4.7\thttp://get.example/u", {0, 0, 0}, "support", kUtilityLog},
        {"no address", Utility, "1.4.7\n", {0, 0, 0}, "support", kUtilityLog},
        {"empty piece", Utility, "1..7 http://get.example/u", {0, 0, 0}, "http://get.example/u", kUtilityLog},
        {"signed piece", Utility, "1.-4 http://get.example/u", {0, 0, 0}, "http://get.example/u", kUtilityLog},
        {"empty document", Utility, "", {0, 0, 0}, "support", kUtilityLog},
        {"no document (404)", Utility, nullptr, {0, 0, 0}, "support", kUtilityLog},
        {"firmware", Firmware, "1.60 https://get.example/fw\n", {1, 60}, "https://get.example/fw", nullptr},
        {"no firmware document (404)", Firmware, nullptr, {0, 0, 0}, "download", kFirmwareLog},
        {"firmware not a number",
         Firmware,
         "1.6a https://get.example/fw",
         {0, 0, 0},
         "https://get.example/fw",
         kFirmwareLog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string doc = c.lookup == Utility ? "TQ60Utility.txt" : "TQ60Firmware.txt";
        // Removing the document first makes a nullptr body a real 404 and keeps a case from
        // reading the previous case's body.
        fs::remove(dir_ / "docs" / doc);
        if (c.body) publish(doc, c.body);
        // A new capture per case, so the size checks see only this lookup's lines.
        orva::LogCapture log;
        const orva::LatestVersion got = c.lookup == Utility ? orva::getLatestUtilityVersion("TQ60", base())
                                                            : orva::getLatestFirmwareVersion("TQ60", base());
        EXPECT_EQ(got.version, c.version);
        // The default pages depend on the server's port, known only at run time, so the table
        // names them by word.
        const std::string expected = std::string(c.location) == "support"    ? orva::supportPage(base())
                                     : std::string(c.location) == "download" ? orva::downloadPage(base())
                                                                             : c.location;
        EXPECT_EQ(got.location, expected);
        if (c.log) {
            // ASSERT stops the case before lines()[0] could be read from an empty list.
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].rfind(c.log, 0), 0u) << log.lines()[0];
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }
    // The reason names the status of a missing document.
    orva::LogCapture log;
    // The loop's last case left a firmware document published, so it is removed again to get a
    // 404.
    fs::remove(dir_ / "docs" / "TQ60Firmware.txt");
    orva::getLatestFirmwareVersion("TQ60", base());
    EXPECT_TRUE(log.contains("404")) << log.lines().at(0);
}

// The echo document holds one whole number, then any run of white space, then the address. "1.52"
// is no such number, so the version is 0 but the address is kept. Without an address, or without
// the document, the location is the download page. Each failure is logged once with the firmware
// prefix.
TEST_F(VersionLookup, EchoDocumentHoldsOneNumber) {
    struct Case {
        const char* body;
        int version;
        const char* location;
        bool logged;
    };
    const Case cases[] = {
        {"152 http://get.example/e\n", 152, "http://get.example/e", false},
        {"152 \t  http://get.example/e", 152, "http://get.example/e", false},  // runs of white space
        {"1.52 http://get.example/e", 0, "http://get.example/e", true},
        {"152", 0, "download", true},
        {nullptr, 0, "download", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body ? c.body : "(none)");
        // The echo lookup reads TQ60-Firmware.html, not TQ60Firmware.txt, so only this file is
        // cleared between cases.
        fs::remove(dir_ / "docs" / "TQ60-Firmware.html");
        if (c.body) publish("TQ60-Firmware.html", c.body);
        orva::LogCapture log;
        const orva::LatestVersionNumber got = orva::getLatestFirmwareVersionEcho("TQ60", base());
        EXPECT_EQ(got.version, c.version);
        EXPECT_EQ(got.location, std::string(c.location) == "download" ? orva::downloadPage(base()) : c.location);
        EXPECT_EQ(log.count(kFirmwareLog), c.logged ? 1 : 0);
    }
}

// Servers that accept and then do not finish: each lookup still ends within
// about a second with the fallback and the log line.
TEST(VersionLookupBound, StalledServersEndTheLookupWithinASecond) {
    struct Case {
        const char* what;
        // The handler runs for each accepted connection with the client's socket and the server,
        // so it can check stopping() or hold.
        RawSocketServer::Handler handler;
    };
    const Case cases[] = {
        {"accepts and never answers",
         [](int fd, RawSocketServer& s) {
             // Reading the request head first means the client has finished sending and is waiting
             // on the answer when the stall begins.
             RawSocketServer::readHead(fd);
             s.hold();
         }},
        {"sends half a body and stalls",
         [](int fd, RawSocketServer& s) {
             RawSocketServer::readHead(fd);
             // Content-Length promises 40 body bytes but only 18 are sent, so the client waits for
             // the rest.
             RawSocketServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n1.4.7 http://get.e");
             s.hold();
         }},
        {"trickles a byte now and then",
         [](int fd, RawSocketServer& s) {
             RawSocketServer::readHead(fd);
             RawSocketServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n");
             // A byte every 300 ms keeps the connection busy for up to 120 s, so only a bound on
             // the whole lookup, not on the gap between bytes, ends it within the asserted 3 s.
             // The stopping() check lets the server's shutdown end the loop early.
             for (int i = 0; i < 400 && !s.stopping(); ++i) {
                 RawSocketServer::sendAll(fd, "1");
                 std::this_thread::sleep_for(milliseconds(300));
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server per case, so accepted() counts only this lookup's connections.
        RawSocketServer server(c.handler);
        orva::LogCapture log;
        const auto start = steady_clock::now();
        const orva::LatestVersion got = orva::getLatestUtilityVersion("TQ60", server.base());
        const double seconds = duration<double>(steady_clock::now() - start).count();
        std::printf("[ measured ] %s: lookup ended after %.2f s\n", c.what, seconds);
        EXPECT_EQ(got.version, orva::versionNotFound());
        EXPECT_EQ(got.location, orva::supportPage(server.base()));
        EXPECT_EQ(log.count(kUtilityLog), 1);
        // The bound is about one second; 3 s leaves room for slow test machines.
        EXPECT_LT(seconds, 3.0);
        // A single accepted connection shows the lookup gave up without connecting again.
        EXPECT_EQ(server.accepted(), 1);
    }
}

TEST(VersionLookupBound, NoServerFailsAtOnce) {
    int port = 0;
    {
        // Once this block ends the server is gone, so nothing listens on the port it used and the
        // connection is refused rather than left waiting.
        RawSocketServer gone([](int, RawSocketServer&) {});
        port = std::stoi(gone.base().substr(gone.base().rfind(':') + 1));
    }
    orva::LogCapture log;
    const auto start = steady_clock::now();
    const orva::LatestVersion got = orva::getLatestFirmwareVersion("TQ60", "http://127.0.0.1:" + std::to_string(port));
    EXPECT_LT(duration<double>(steady_clock::now() - start).count(), 3.0);
    EXPECT_EQ(got.version, orva::versionNotFound());
    EXPECT_EQ(log.count(kFirmwareLog), 1);
}

TEST(Http, SendsTheProgramsUserAgentAndNeverWaitsForContinue) {
    // The handler runs on the server's side while the test thread reads heads afterwards, so
    // pushes are guarded.
    std::mutex m;
    std::vector<std::string> heads;
    RawSocketServer server([&](int fd, RawSocketServer& s) {
        const std::string head = RawSocketServer::readHead(fd);
        // The body is read to its Content-Length before answering, so the whole 2 MiB upload is
        // taken in and the reply is not sent mid-upload.
        s.readBody(fd, RawSocketServer::contentLength(head));
        {
            std::lock_guard<std::mutex> lock(m);
            heads.push_back(head);
        }
        RawSocketServer::sendAll(fd, RawSocketServer::answer(200, "Script Completed"));
    });
    // httpGet is given no options, so it sends this default; the upload's own userAgent replaces
    // it, as heads[1] shows.
    orva::setDefaultUserAgent("TQ-60 Utility/1.4");
    EXPECT_TRUE(orva::httpGet(server.base() + "/versionfinder/TQ60Utility.txt").ok());

    // A body over 1 MiB would make libcurl ask for "100 Continue" and wait.
    const fs::path big = fs::temp_directory_path() / ("tq60_expect_" + std::to_string(::getpid()));
    std::ofstream(big, std::ios::binary) << std::string(2 * 1024 * 1024, 'x');
    orva::HttpOptions upload;
    upload.bounds = orva::uploadBounds();
    upload.userAgent = "OrvaFeedbackObject Linux";
    const auto start = steady_clock::now();
    orva::HttpResponse r = orva::httpPostMultipart(server.base() + "/php-bin/app_feedback.php", {{"Name", "A"}},
                                                   {{"big", big.string(), "", ""}}, upload);
    fs::remove(big);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.body, "Script Completed");
    std::printf("[ measured ] 2 MiB multipart post to a raw server: %.2f s\n",
                duration<double>(steady_clock::now() - start).count());

    // The get and the post run one after the other, so their heads arrive in that order.
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_NE(heads[0].find("User-Agent: TQ-60 Utility/1.4\r\n"), std::string::npos) << heads[0];
    EXPECT_NE(heads[1].find("User-Agent: OrvaFeedbackObject Linux\r\n"), std::string::npos) << heads[1];
    for (const std::string& head : heads) EXPECT_EQ(head.find("Expect:"), std::string::npos) << head;
}

TEST(Http, OnlyHttpAndHttpsAreFetched) {
    // Each scheme other than http and https must fail without fetching anything, leaving the body
    // empty.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x", "dict://127.0.0.1/"}) {
        SCOPED_TRACE(url);
        orva::HttpResponse r = orva::httpGet(url);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.body.empty());
    }
}

TEST(Http, FormEncodingIsTheStandardOne) {
    // Space becomes '+', '+' becomes %2B, '@' %40, '%' %25, line feed %0A, and each UTF-8 byte of
    // é is escaped (%C3%A9), while '~' stays as it is.
    EXPECT_EQ(orva::formEncode({{"Name", "Ann Lee"}, {"Email", "a+b@x.org"}, {"Feedback", "50% done\n\xc3\xa9~"}}),
              "Name=Ann+Lee&Email=a%2Bb%40x.org&Feedback=50%25+done%0A%C3%A9~");
}

// A reply is kept only as a whole http or https address, with the scheme matched case-blind, a
// host, and no space. Anything else gives the fallback and one log line naming it.
TEST(SafeBrowserAddress, OpensOnlyHttpAddressesFromAReply) {
    const std::string fallback = "https://www.orvane.example/download";
    struct Case {
        const char* reply;
        bool kept;
    };
    const Case cases[] = {
        {"https://get.example/fw/tq60.hex", true},
        {"HTTP://GET.EXAMPLE/fw", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"smb://server/share", false},
        {"http://", false},
        {"http://get.example/a b", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        orva::LogCapture log;
        EXPECT_EQ(orva::safeBrowserAddress(c.reply, fallback), c.kept ? std::string(c.reply) : fallback);
        EXPECT_EQ(log.lines().size(), c.kept ? 0u : 1u);
        if (!c.kept) {
            EXPECT_TRUE(log.contains(fallback));
        }
    }
}

// The GUI thread keeps serving its events while a lookup hangs on a stalled server.
TEST(Background, YieldsWhileALookupWaits) {
    RawSocketServer server([](int fd, RawSocketServer& s) {
        RawSocketServer::readHead(fd);
        s.hold();
    });
    int yields = 0;
    orva::LogCapture log;
    const auto start = steady_clock::now();
    // The lookup runs as work while the second function is called repeatedly during the wait. The
    // stalled server keeps it waiting until the lookup's own bound ends it.
    const orva::LatestVersion got = orva::runBlockingWithYield(
        [&] { return orva::getLatestUtilityVersion("TQ60", server.base()); }, [&] { ++yields; });
    const double seconds = duration<double>(steady_clock::now() - start).count();
    std::printf("[ measured ] %d yields during a %.2f s lookup\n", yields, seconds);
    EXPECT_EQ(got.version, orva::versionNotFound());
    EXPECT_GE(yields, 10);  // one every 30 ms over about a second

    // What the work throws reaches the caller.
    EXPECT_THROW(orva::runBlockingWithYield([]() -> int { throw std::runtime_error("x"); }, [] {}), std::runtime_error);
}

TEST(Background, DeliversTheResultFromTheWorker) {
    // The promise carries the delivered value and the id of the thread that delivered it back to
    // the test thread.
    std::promise<std::pair<int, std::thread::id>> delivered;
    auto task = orva::runAsync([] { return 42; },
                               [&](int value) {
                                   delivered.set_value({value, std::this_thread::get_id()});
                               });
    auto got = delivered.get_future().get();
    EXPECT_EQ(got.first, 42);
    // A different thread id shows the result callback ran away from the caller's thread.
    EXPECT_NE(got.second, std::this_thread::get_id());
    // Waiting for the task before leaving keeps the callback from running after delivered,
    // captured by reference, is gone.
    task.get();
}

}  // namespace
