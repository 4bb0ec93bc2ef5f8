// Feedback submissions: what the support server stores is exactly what was
// sent; only "Script Completed" is success; the upload's own bounds (a stalled
// server ends it, a slow one that keeps reading never does); progress and
// cancelling.
#include "FeedbackDb.h"
#include "FeedbackScript.h"
#include "RawSocketServer.h"
#include "SupportServer.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

using namespace std::chrono;
using testsupport::RawSocketServer;
namespace fs = std::filesystem;

namespace {

using testsupport::binaryBytes;

using testsupport::writeFile;

// Starts from scriptOptions() and changes only the stall limit and the user agent. The fixed agent
// lets a test compare what the server stored. The 30 s default keeps the limit out of the way of
// tests that don't probe it.
orva::HttpOptions uploadOptions(milliseconds stall = milliseconds(30000)) {
    orva::HttpOptions o = orva::scriptOptions();
    o.bounds.stall = stall;
    o.userAgent = "OrvaFeedbackObject Linux-6.1.0 x86_64 Debian GNU/Linux 12 (bookworm) 6.1.0";
    return o;
}

// The feedback text holds quotes, a UTF-8 letter, a CRLF and a line starting "--boundary". It must
// reach the server byte for byte and must not be taken as the end of a multipart part.
orva::FeedbackValues sampleValues(const std::string& attachment) {
    orva::FeedbackValues v;
    v.name = "Ann Lee";
    v.company = "Canopy Lab & Co.";
    v.email = "ann@lab.example";
    v.telephone = "+1 509 555 0100";
    v.ftype = "Bug Report";
    v.rtype = "Telephone(mid day is best)";
    v.feedback = "The download stops at 80%.\nSecond line: \"quoted\", caf\xc3\xa9; --boundary\r\nend";
    v.file = attachment;
    v.destination = "";  // the maker's support address is used
    return v;
}

class FeedbackPost : public testsupport::TempDirTest {
protected:
    // Each test gets its own database file and a support server process started against it.
    void SetUp() override {
        TempDirTest::SetUp();
        db_ = (dir_ / "feedback.db").string();
        server_ = std::make_unique<testsupport::SupportServerProcess>(dir_, std::vector<std::string>{"--db", db_});
    }
    void TearDown() override {
        // The server process is stopped before the base class removes the folder that holds its
        // database.
        server_.reset();
        TempDirTest::TearDown();
    }
    std::string db_;
    std::unique_ptr<testsupport::SupportServerProcess> server_;
};

TEST_F(FeedbackPost, EveryFieldAttachmentAndLogArriveWhole) {
    // 300000 bytes of binary content. It is compared with == inside EXPECT_TRUE so that a failure
    // doesn't print the bytes.
    const std::string attachment = binaryBytes(300000);
    const std::string logText = "2026-01-01::INFO::started\n2026-01-01::INFO::downloaded 120 records\n";
    // A file name with a space checks that the name survives in the part's header.
    writeFile(dir_ / "data" / "scan 01.bin", attachment);
    writeFile(dir_ / "logs" / "default.log", logText);

    const orva::FeedbackForm form =
        orva::buildFeedbackForm(sampleValues((dir_ / "data" / "scan 01.bin").string()), "TQ-60 Utility v1.4",
                                "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 x86_64",
                                {(dir_ / "logs" / "default.log").string()}, "support@orvane.example");
    const orva::ScriptAnswer a =
        orva::callScriptMultipart(server_->base(), orva::kFeedbackScript, form, uploadOptions());
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(orva::isScriptCompleted(a.text)) << a.text;

    // One entry per submission the server accepted; exactly one is expected here.
    const auto stored = testsupport::readFeedbackDb(db_);
    ASSERT_EQ(stored.size(), 1u);
    const testsupport::DbSubmission& s = stored[0];
    // email_to comes from the last argument of buildFeedbackForm, and installation_path is a fixed
    // text the form carries whatever the input.
    const std::map<std::string, std::string> expected = {
        {"email_to", "support@orvane.example"},
        {"name", "Ann Lee"},
        {"email", "ann@lab.example"},
        {"email_subject", "Bug Report"},
        {"company_name", "Canopy Lab & Co."},
        {"telephone", "+1 509 555 0100"},
        {"respond_via", "Telephone(mid day is best)"},
        {"software_version", "TQ-60 Utility v1.4"},
        {"installation_path", "Default(Only Option)"},
        {"computer_information", "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 x86_64"},
        {"feedback", sampleValues("").feedback},
    };
    for (const auto& [column, value] : expected) EXPECT_EQ(s.columns.at(column), value) << column;
    EXPECT_EQ(s.userAgent, uploadOptions().userAgent);
    // The client is the loopback address the test connects from.
    EXPECT_EQ(s.client, "127.0.0.1");
    // Exactly two parts: the attachment and the log.
    ASSERT_EQ(s.parts.size(), 2u);
    const testsupport::DbPart* file = testsupport::findPart(s, "scan 01.bin");
    const testsupport::DbPart* log = testsupport::findPart(s, "default.log");
    ASSERT_TRUE(file && log);
    EXPECT_EQ(file->fileName, "scan 01.bin");
    EXPECT_TRUE(file->content == attachment) << "attachment bytes differ";
    EXPECT_EQ(log->content, logText);
}

TEST_F(FeedbackPost, OnlyTheEndOfALargeLogIsSent) {
    // A log grown far past its size at start (a run that logged a great deal).
    std::string logText;
    // The log grows to at least three times kLogBytesSent, so only its tail can be sent.
    for (int i = 0; logText.size() < 3 * orva::kLogBytesSent; ++i) logText += "line " + std::to_string(i) + "\n";
    writeFile(dir_ / "logs" / "default.log", logText);
    const orva::FeedbackForm form = orva::buildFeedbackForm(sampleValues(""), "TQ-60 Utility v1.4", "Linux",
                                                            {(dir_ / "logs" / "default.log").string()});
    const orva::ScriptAnswer a =
        orva::callScriptMultipart(server_->base(), orva::kFeedbackScript, form, uploadOptions());
    EXPECT_TRUE(orva::isScriptCompleted(a.text)) << a.status;
    const auto stored = testsupport::readFeedbackDb(db_);
    ASSERT_EQ(stored.size(), 1u);
    const testsupport::DbPart* log = testsupport::findPart(stored[0], "default.log");
    ASSERT_TRUE(log);
    // Only the last kLogBytesSent bytes are expected: for a file of 3N + k bytes, the bytes from
    // offset 2N + k onward.
    EXPECT_TRUE(log->content == logText.substr(logText.size() - orva::kLogBytesSent)) << log->content.size();
}

TEST_F(FeedbackPost, FilePartsAreRenamedWhenTheirNameIsTaken) {
    writeFile(dir_ / "a" / "Feedback", "attachment named like a field");
    writeFile(dir_ / "b" / "default.log", "an attachment called default.log");
    writeFile(dir_ / "logs" / "default.log", "the log");
    const std::string log = (dir_ / "logs" / "default.log").string();
    struct Case {
        const char* what;
        std::string attachment;
        std::vector<std::string> logs;
        std::vector<std::string> names;
        // One log line is expected for each file that was left out.
        int logLines;  // files left out
    };
    // Renamed parts get "UserFile_" or "LogFile_" before their name. A missing log, a blank path
    // or a folder is left out with a log line; an empty attachment path is skipped without one.
    const Case cases[] = {
        {"attachment named like a field",
         (dir_ / "a" / "Feedback").string(),
         {log},
         {"UserFile_Feedback", "default.log"},
         0},
        {"attachment takes the log's name",
         (dir_ / "b" / "default.log").string(),
         {log},
         {"default.log", "LogFile_default.log"},
         0},
        {"no log file yet",
         (dir_ / "a" / "Feedback").string(),
         {(dir_ / "missing.log").string()},
         {"UserFile_Feedback"},
         1},
        {"attachment path of blanks", "   ", {log}, {"default.log"}, 1},
        {"no attachment", "", {log}, {"default.log"}, 0},
        {"attachment is a folder", (dir_ / "a").string(), {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orva::LogCapture captured;
        const orva::FeedbackForm form = orva::buildFeedbackForm(sampleValues(c.attachment), "TQ-60 Utility v1.4",
                                                                "Linux", c.logs, "support@orvane.example");
        std::vector<std::string> names;
        for (const orva::FormFile& f : form.files) names.push_back(f.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(static_cast<int>(captured.lines().size()), c.logLines);
        // Files that are left out or renamed never change the fields: there are always 11,
        // matching the columns stored above.
        EXPECT_EQ(form.fields.size(), 11u);
    }

    // The renamed parts arrive under their new names, the field keeps its text.
    orva::FeedbackForm form = orva::buildFeedbackForm(sampleValues((dir_ / "a" / "Feedback").string()), "v", "Linux",
                                                      {log}, "support@orvane.example");
    ASSERT_TRUE(orva::isScriptCompleted(
        orva::callScriptMultipart(server_->base(), orva::kFeedbackScript, form, uploadOptions()).text));
    const auto stored = testsupport::readFeedbackDb(db_);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].columns.at("feedback"), sampleValues("").feedback);
    ASSERT_TRUE(testsupport::findPart(stored[0], "UserFile_Feedback"));
    EXPECT_EQ(testsupport::findPart(stored[0], "UserFile_Feedback")->content, "attachment named like a field");
}

// A log written to while it is sent: the part carries the file as it was when
// sending began, and the body keeps its announced length.
TEST_F(FeedbackPost, ALogThatGrowsWhileItIsSentArrivesAsItWas) {
    // The 3 MB attachment goes out before the log part, so the append at 100000 bytes happens
    // while the log has not been sent yet.
    const std::string attachment = binaryBytes(3000000);
    const fs::path log = dir_ / "logs" / "default.log";
    writeFile(dir_ / "scan.bin", attachment);
    writeFile(log, "the log as it was\n");
    const orva::FeedbackForm form = orva::buildFeedbackForm(sampleValues((dir_ / "scan.bin").string()), "v", "Linux",
                                                            {log.string()}, "support@orvane.example");
    orva::HttpOptions options = uploadOptions();
    bool grown = false;
    // Appends to the log once, at the first report of at least 100000 bytes sent; grown keeps it
    // from appending again.
    options.progress = [&](uint64_t sent, uint64_t) {
        if (grown || sent < 100000) return;
        grown = true;
        std::ofstream(log, std::ios::app) << "a line written while sending\n";
    };
    const orva::ScriptAnswer a = orva::callScriptMultipart(server_->base(), orva::kFeedbackScript, form, options);
    EXPECT_TRUE(grown);
    EXPECT_TRUE(orva::isScriptCompleted(a.text)) << a.status << " " << a.text;
    const auto stored = testsupport::readFeedbackDb(db_);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(testsupport::findPart(stored[0], "default.log") && testsupport::findPart(stored[0], "scan.bin"));
    EXPECT_EQ(testsupport::findPart(stored[0], "default.log")->content, "the log as it was\n");
    EXPECT_TRUE(testsupport::findPart(stored[0], "scan.bin")->content == attachment);
}

// Exercises callScript, the form-encoded submitter, with POST and GET. Both store a submission,
// and PUT sends no request and gives no answer, so exactly two rows follow.
TEST_F(FeedbackPost, TheFramesFormEncodedSubmitter) {
    const std::vector<orva::FormField> args = {{"EmailTo", "support@orvane.example"},
                                               {"Email", "ann@lab.example"},
                                               {"Software_Version", "TQ60 1.4"},
                                               {"Feedback", "a & b = c?\nline 2"}};
    for (const char* type : {"POST", "GET"}) {
        SCOPED_TRACE(type);
        const std::optional<std::string> answer = orva::callScript(server_->base(), orva::kFeedbackScript, args, type);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(orva::isScriptCompleted(*answer));
    }
    EXPECT_FALSE(orva::callScript(server_->base(), orva::kFeedbackScript, args, "PUT"));  // no request at all

    const auto stored = testsupport::readFeedbackDb(db_);
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& s : stored) {
        EXPECT_EQ(s.columns.at("feedback"), "a & b = c?\nline 2");
        EXPECT_EQ(s.columns.at("software_version"), "TQ60 1.4");
        EXPECT_EQ(s.columns.count("name"), 0u);  // this submitter sends no name
    }
}

TEST(FeedbackAnswer, OnlyScriptCompletedIsSuccess) {
    struct Case {
        const char* what;
        int status;
        const char* body;
        const char* text;  // what the multipart submitter returns
        bool logged;
    };
    // A 200 with any other text passes that text through but is not success. An error status gives
    // empty text and a log line that names the status.
    const Case cases[] = {
        {"another text with 200", 200, "<html>Proxy login</html>", "<html>Proxy login</html>", false},
        {"completed with a line feed", 200, "Script Completed\n", "Script Completed\n", false},
        {"error status", 500, "Script Completed", "", true},
        {"not found", 404, "Not Found", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server reads the whole head and body before answering, so the client is never reset
        // while it is still sending.
        RawSocketServer server([&](int fd, RawSocketServer& s) {
            const std::string head = RawSocketServer::readHead(fd);
            s.readBody(fd, RawSocketServer::contentLength(head));
            RawSocketServer::sendAll(fd, RawSocketServer::answer(c.status, c.body));
        });
        orva::LogCapture log;
        const orva::ScriptAnswer a =
            orva::callScriptMultipart(server.base(), orva::kFeedbackScript, {{{"Name", "A"}}, {}}, uploadOptions());
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.text, c.text);
        EXPECT_FALSE(orva::isScriptCompleted(a.text));
        // Only a non-200 status is logged, and the log line carries its number.
        EXPECT_EQ(log.contains(std::to_string(c.status)), c.logged);

        // The form-encoded submitter may give no answer or an answer; either way it must not count
        // as completed.
        const std::optional<std::string> framed = orva::callScript(server.base(), orva::kFeedbackScript, {{"A", "1"}});
        EXPECT_FALSE(framed && orva::isScriptCompleted(*framed));
    }
}

TEST(FeedbackAnswer, NoServerGivesAnEmptyAnswerAndALogLine) {
    int port = 0;
    {
        // The server lives only in this scope: the test learns its port, and then nothing listens
        // there.
        RawSocketServer gone([](int, RawSocketServer&) {});
        // The port is the number after the last ':' of the base address.
        port = std::stoi(gone.base().substr(gone.base().rfind(':') + 1));
    }
    orva::LogCapture log;
    const orva::ScriptAnswer a = orva::callScriptMultipart(
        "http://127.0.0.1:" + std::to_string(port), orva::kFeedbackScript, {{{"Name", "A"}}, {}}, uploadOptions());
    EXPECT_EQ(a.status, 0);
    EXPECT_TRUE(a.text.empty());
    // The failed connection is logged in exactly one line.
    EXPECT_EQ(log.lines().size(), 1u);
}

class FeedbackUpload : public testsupport::TempDirTest {
protected:
    // Writes bytes of binary content to scan.bin and returns a form with one field and that file
    // as its only part.
    orva::FeedbackForm formWith(size_t bytes) {
        writeFile(dir_ / "scan.bin", binaryBytes(bytes));
        return {{{"Name", "Ann"}}, {{"scan.bin", (dir_ / "scan.bin").string(), "", ""}}};
    }
};

// A server that takes the request head and then reads nothing: the upload
// ends once no byte has moved for the stall limit, not before.
TEST_F(FeedbackUpload, AStalledServerEndsTheUploadAfterTheStallLimit) {
    // hold() keeps the connection open but reads nothing, so the client's sending buffers fill and
    // no byte moves.
    RawSocketServer server([](int fd, RawSocketServer& s) {
        RawSocketServer::readHead(fd);
        s.hold();
    });
    orva::LogCapture log;
    const auto start = steady_clock::now();
    const orva::ScriptAnswer a =
        orva::callScriptMultipart(server.base(), orva::kFeedbackScript, formWith(8000000), uploadOptions(seconds(2)));
    const double elapsed = duration<double>(steady_clock::now() - start).count();
    std::printf("[ measured ] stalled upload (stall limit 2 s) ended after %.2f s\n", elapsed);
    EXPECT_TRUE(a.text.empty());
    EXPECT_EQ(a.status, 0);
    // The message gives the limit with one decimal, as "2.0 s".
    EXPECT_TRUE(log.contains("no data moved for 2.0 s")) << (log.lines().empty() ? "" : log.lines()[0]);
    // At least 1.9 s shows the upload was not cut before the limit; under 15 s leaves room on a
    // loaded machine.
    EXPECT_GE(elapsed, 1.9);
    EXPECT_LT(elapsed, 15.0);
}

// A server that reads slowly but steadily: the upload takes several times the
// stall limit and still arrives.
TEST_F(FeedbackUpload, ASlowUploadThatKeepsMovingIsNeverCut) {
    std::atomic<size_t> received{0};
    RawSocketServer server(
        [&](int fd, RawSocketServer& s) {
            const std::string head = RawSocketServer::readHead(fd);
            // The server reads 16384 bytes every 100 ms: 500000 bytes take about 31 reads, just
            // over 3 s, far past the 2 s limit, yet bytes move in every gap.
            received = s.readBody(fd, RawSocketServer::contentLength(head), 16384, milliseconds(100));
            RawSocketServer::sendAll(fd, RawSocketServer::answer(200, "Script Completed"));
        },
        16384);
    std::vector<uint64_t> sent;
    orva::HttpOptions options = uploadOptions(seconds(2));
    options.progress = [&](uint64_t done, uint64_t) { sent.push_back(done); };
    const auto start = steady_clock::now();
    const orva::ScriptAnswer a =
        orva::callScriptMultipart(server.base(), orva::kFeedbackScript, formWith(500000), options);
    const double elapsed = duration<double>(steady_clock::now() - start).count();
    std::printf("[ measured ] throttled upload of 500 kB (stall limit 2 s) took %.2f s\n", elapsed);
    EXPECT_TRUE(orva::isScriptCompleted(a.text)) << a.text;
    // More than 500000 bytes arrive because the body also holds the part headers and the field.
    EXPECT_GT(received.load(), 500000u);
    EXPECT_GT(elapsed, 3.0);  // well past the stall limit and the lookups' one second
    ASSERT_FALSE(sent.empty());
    // Progress reports never go backward.
    EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
}

// A file cut short while it is sent ends the transfer: the body would not
// have its announced length.
TEST_F(FeedbackUpload, AFileCutShortWhileItIsSentEndsTheUpload) {
    std::atomic<size_t> received{0}, announced{0};
    RawSocketServer server(
        [&](int fd, RawSocketServer& s) {
            const std::string head = RawSocketServer::readHead(fd);
            announced = RawSocketServer::contentLength(head);
            received = s.readBody(fd, announced, 16384, milliseconds(20));
            RawSocketServer::sendAll(fd, RawSocketServer::answer(200, "Script Completed"));
        },
        16384);
    // A 1 MB attachment with the log added after it as a second part.
    orva::FeedbackForm form = formWith(1000000);
    writeFile(dir_ / "default.log", binaryBytes(200000));
    form.files.push_back({"default.log", (dir_ / "default.log").string(), "", ""});
    orva::HttpOptions options = uploadOptions();
    bool cut = false;
    // At the first report, long before the log's turn after the attachment.
    options.progress = [&](uint64_t, uint64_t) {
        if (cut) return;
        cut = true;
        // The log is cut to 5 bytes after its length went into the announced total, so the body
        // can no longer reach that total.
        std::ofstream(dir_ / "default.log", std::ios::trunc) << "short";
    };
    orva::LogCapture log;
    const orva::ScriptAnswer a = orva::callScriptMultipart(server.base(), orva::kFeedbackScript, form, options);
    EXPECT_TRUE(cut);
    EXPECT_TRUE(a.text.empty()) << a.text;
    // The server never has the whole body (on a loaded machine the reset may
    // even come before it read the request's head).
    EXPECT_FALSE(announced.load() > 0 && received.load() == announced.load())
        << received.load() << " of " << announced.load();
}

TEST_F(FeedbackUpload, ProgressReachesTheTotalAndCancelStopsTheUpload) {
    const std::string db = (dir_ / "feedback.db").string();
    // FeedbackUpload has no server of its own, so this one is started here with its own database.
    testsupport::SupportServerProcess real(dir_, {"--db", db});
    uint64_t lastSent = 0, lastTotal = 0;
    orva::HttpOptions options = uploadOptions();
    options.progress = [&](uint64_t done, uint64_t total) {
        lastSent = done;
        lastTotal = total;
    };
    const orva::FeedbackForm form = formWith(3000000);
    ASSERT_TRUE(
        orva::isScriptCompleted(orva::callScriptMultipart(real.base(), orva::kFeedbackScript, form, options).text));
    // The total counts headers and the field as well as the 3 MB file, and the last report equals
    // it.
    EXPECT_GT(lastTotal, 3000000u);
    EXPECT_EQ(lastSent, lastTotal);

    // Cancelled as soon as the first bytes went out (a dialog closed while
    // sending): what the system still held of the body never reaches the server.
    std::atomic<size_t> announced{0}, received{0};
    std::atomic<bool> ended{false};
    RawSocketServer slow(
        [&](int fd, RawSocketServer& s) {
            const std::string head = RawSocketServer::readHead(fd);
            announced = RawSocketServer::contentLength(head);
            // This server reads 4096 bytes every 50 ms, about 80 KB a second, so in the second
            // before the cancel it takes only a small part of the 500000-byte body.
            received = s.readBody(fd, announced, 4096, milliseconds(50));
            ended = true;
        },
        16384);
    // Half a megabyte, all of it handed to the system within the second
    // before the cancel, while the server has read a fraction.
    const orva::FeedbackForm small = formWith(500000);
    std::optional<steady_clock::time_point> started;
    options.progress = [&](uint64_t done, uint64_t) {
        if (!started && done > 0) started = steady_clock::now();
    };
    // The cancel check turns true once a second has passed since the first bytes were reported
    // sent.
    options.cancelled = [&] { return started && steady_clock::now() - *started > seconds(1); };
    const auto start = steady_clock::now();
    const orva::ScriptAnswer cancelled = orva::callScriptMultipart(slow.base(), orva::kFeedbackScript, small, options);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.text.empty());
    // Cancelling returns within 5 s instead of waiting for the slow reader.
    EXPECT_LT(duration<double>(steady_clock::now() - start).count(), 5.0);
    while (!ended && steady_clock::now() - start < seconds(60)) std::this_thread::sleep_for(milliseconds(10));
    // The server saw the connection end within the minute.
    EXPECT_TRUE(ended);
    // The cancelled body stopped short of its announced length.
    EXPECT_LT(received.load(), announced.load());
    // The database still holds only the first, complete submission.
    EXPECT_EQ(testsupport::readFeedbackDb(db).size(), 1u);
}

}  // namespace
