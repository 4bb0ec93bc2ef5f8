// The core's device workflows without a display, against the simulated TQ-60
// over a pseudo-terminal through the real serial layer: opening a connection
// and its failures, downloads into every file type and the ways they end,
// erasing, setting the clock, and what a failure means to the user.
#include "Connection.h"
#include "DeviceCommands.h"
#include "DeviceInfoRows.h"
#include "Download.h"
#include "Failure.h"
#include "FileReplace.h"
#include "RawCopy.h"
#include "SimLink.h"
#include "TestSupport.h"
#include "XlsReadBack.h"
#include "orvaLogging.h"
#include "orvasecond.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace tq60;
using testsupport::slurp;
using tq60sim::SimOptions;
using tq60sim::SimulatedTQ60;

namespace {

// Downloads keep a copy of their records in the data folder: a scratch one.
auto* const kScratchHome = ::testing::AddGlobalTestEnvironment(new testsupport::ScratchHome);

// The simulated instrument's clock starts here in SetUp, and the clock test resets it to this
// value before each case, so a set that did not take shows up as a clock still within two seconds
// of it.
constexpr std::int64_t kOldClock = 322304940;  // 19 Mar 2010 09:09:00

// One call of the status callback, with the gauge cut to a whole number so tests can compare it
// exactly; a gauge of 99.7 is kept as 99.
struct Status {
    int gauge;
    std::string text;
};

// Each test gets its own temporary folder (dir_, reached through path()) and a new simulator,
// while shown and fileQuestions keep growing across calls within one test, so tests that look at
// them clear or reset them between cases.
class Workflows : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        SimOptions o;
        o.pace = false;
        o.clock = kOldClock;
        sim = std::make_unique<SimulatedTQ60>(o);
    }

    // Link options that reach the simulator through the testing support, carrying the caller's
    // hooks, with a reply timeout of 0.6 so cases that silence the simulator end after a short
    // wait.
    orva::LinkOptions options(orva::LinkHooks hooks = {}) const {
        orva::LinkOptions o = testing_support::simOptions(*sim, std::move(hooks));
        o.timeout = 0.6;
        return o;
    }

    // An open connection, prepared as for a command.
    std::unique_ptr<orva::SerialComm> connect(orva::LinkHooks hooks = {}) {
        // A failed open is recorded as a non-fatal expectation with its detail, and the test goes
        // on; callers get nullptr and stop at their own ASSERT_TRUE.
        ConnectOutcome opened = openLink(options(std::move(hooks)), statusFn());
        EXPECT_EQ(opened.status, ConnectOutcome::Status::Connected) << opened.detail;
        if (!opened.link) return nullptr;
        // This passes false; the clock test passes true to reach the clock sync and read the
        // notice it returns.
        prepareLink(*opened.link, false, statusFn());
        return std::move(opened.link);
    }

    // Each call appends (gauge, text) to shown in the order it came, so a test can check both the
    // sequence of texts and the gauge at each step.
    StatusFn statusFn() {
        return [this](double gauge, const std::string& text) { shown.push_back({static_cast<int>(gauge), text}); };
    }
    // Only the texts of the recorded statuses, in their order, for a direct comparison with the
    // expected list.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : shown) out.push_back(s.text);
        return out;
    }

    // A download into `name` (in the test folder; "" = no file chosen).
    DownloadOutcome downloadInto(orva::SerialComm& link, const std::string& name, bool raw = false) {
        // Builds the request with request() and runs the download on the already prepared link.
        return download(link, request(name, raw));
    }
    // A 24-hour time format, the fixture's status recorder, and a file chooser; raw asks for the
    // record lines as received when the name is not one of the table types, as with records.raw in
    // these tests.
    DownloadRequest request(const std::string& name, bool raw = false) {
        DownloadRequest request;
        request.timeFormat = kTimeFormat24h;
        request.rawLinesForOtherNames = raw;
        request.status = statusFn();
        // Every call counts as one question to the user, so a test can tell whether the download
        // ever asked for a file: an empty instrument is never asked, the other endings are asked
        // once. An empty name answers with no file, which ends the download as NoFile.
        request.chooseFile = [this, name](const orva::DeviceInfo&) -> std::optional<std::string> {
            ++fileQuestions;
            if (name.empty()) return std::nullopt;
            return path(name);
        };
        return request;
    }

    // The failure that `act` ends with, as the user is told it.
    static Failure failureOf(const std::function<void()>& act) {
        // Any exception, including one that is not a std::exception, is turned into what the user
        // would be told; an act that returns normally gives a default Failure, which then fails
        // the kind checks of the calling test.
        try {
            act();
        } catch (...) {
            return describeFailure(std::current_exception());
        }
        return {};
    }

    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        // The names of the entries in the test folder, sorted so comparisons do not depend on
        // directory order; copies kept in the data folder go to the scratch home and never show up
        // here.
        for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<SimulatedTQ60> sim;
    // Every status reported through statusFn since the last clear, in order.
    std::vector<Status> shown;
    // How often the chooseFile callback of a request was called; reset by hand by tests that check
    // it.
    int fileQuestions = 0;
    // Captures the log so a test can look for a message, as the cancelled transfer does.
    orva::LogCapture log;
};

}  // namespace

// A port-list entry gives a zero-based index from its COM number, so "COM12 ..." is 11; names
// without a COM number, or with a non-digit after COM, throw.
TEST(PortNames, EntriesAndArguments) {
    EXPECT_EQ(portIndexFromEntry("COM1 Communications Port"), 0);
    EXPECT_EQ(portIndexFromEntry("COM12 TQ-60 Simulator (busy)"), 11);
    EXPECT_EQ(portIndexFromEntry("COM3"), 2);
    EXPECT_THROW(portIndexFromEntry("/dev/ttyUSB0"), std::runtime_error);
    EXPECT_THROW(portIndexFromEntry("COMx Port"), std::runtime_error);

    // A bare number is taken as the index itself, a COM name of either case counts from one
    // ("com33" is index 32), a whole line of the port list works as well, and anything else is
    // kept as a path; 256 and -1 are rejected.
    EXPECT_EQ(portFromArgument("0"), orva::PortSpec(0));
    EXPECT_EQ(portFromArgument("com33"), orva::PortSpec(32));
    EXPECT_EQ(portFromArgument("COM33 FT232R USB UART"), orva::PortSpec(32));  // a line of "tq60-cli ports"
    EXPECT_EQ(portFromArgument("/dev/pts/3"), orva::PortSpec(std::string("/dev/pts/3")));
    EXPECT_THROW(portFromArgument("256"), std::invalid_argument);
    EXPECT_THROW(portFromArgument("-1"), std::invalid_argument);

    // The flag picks between the two texts: one asks the user to pick a port, the other says there
    // is none to pick.
    EXPECT_EQ(noPortSelected(true).text, "No COM port is selected. Please select a COM port and try again.");
    EXPECT_EQ(noPortSelected(false).text, "No communications port is available.");
}

// Opening a connection: success with its statuses, then the four ways an open fails and the notice
// each one produces.
TEST_F(Workflows, OpeningAndItsFailures) {
    // Each failure names the port and says what to try.
    const std::string port = sim->devicePath();
    const std::string tryNext =
        "Please make sure your TQ-60 is plugged in and switched on, pick another port, or let "
        "the utility find it (Actions, Find the TQ-60), and try again.";
    // The shared text for an open that reaches the port but finds no answering instrument; the
    // no-device and cancelled cases both expect exactly this.
    const std::string advice = "Could not communicate with device on " + port + ".\n" + tryNext;
    using S = ConnectOutcome::Status;
    {
        auto link = connect();
        ASSERT_TRUE(link);
        // A good open reports these two statuses, the first with gauge 1.
        EXPECT_EQ(texts(), (std::vector<std::string>{"Initializing communication...", "Setting min baud rate..."}));
        EXPECT_EQ(shown[0].gauge, 1);
        // Busy: held by the connection above.
        ConnectOutcome busy = openLink(options());
        EXPECT_EQ(busy.status, S::PortUnavailable);
        EXPECT_EQ(busy.portProblem, orva::PortError::Kind::Busy);
        EXPECT_NE(busy.detail.find("Access is denied"), std::string::npos) << busy.detail;
        EXPECT_EQ(busy.notice.title, "Connection Error");
        EXPECT_EQ(busy.notice.text, port +
                                        " is in use by another program.\nClose the program that holds it (another "
                                        "TQ-60 Utility or a terminal program, say), or pick another port, and try "
                                        "again.");
        EXPECT_FALSE(busy.notice.overWindow);
    }
    {
        // No permission: the box says how to get it.
        orva::LinkHooks denied;
        // The port opener hook throws a permission error instead of opening anything, so this case
        // needs no real permission setup; the notice tells how to gain access.
        denied.openPort = [](const std::string& p, int, double) -> std::unique_ptr<orva::SerialPort> {
            throw orva::PortError(orva::PortError::Kind::Permission, "Permission denied for port " + p);
        };
        ConnectOutcome refused = openLink(options(denied));
        EXPECT_EQ(refused.status, S::PortUnavailable);
        EXPECT_EQ(refused.notice.text, "You are not allowed to use " + port +
                                           ". Add your user to the \"dialout\" group (sudo usermod -aG dialout "
                                           "$USER), then log out and back in.");
    }
    {
        orva::LinkOptions missing = options();
        // A path that does not exist gives its own "no port" sentence followed by the same advice
        // on what to try next.
        missing.port = std::string("/dev/tq60-no-such-port");
        const ConnectOutcome gone = openLink(missing);
        EXPECT_EQ(gone.status, S::PortUnavailable);
        EXPECT_EQ(gone.notice.text, "There is no port /dev/tq60-no-such-port on this computer.\n" + tryNext);
    }
    {
        orva::LinkOptions o = options();
        // A short probe timeout, and faults that silence the simulator from its first byte, so the
        // probe gets no reply and the open ends as NoDevice, with a detail that begins with the
        // port path.
        o.probeTimeout = 0.02;
        tq60sim::Faults silent;
        silent.silenceAfterBytes = 0;
        sim->setFaults(silent);
        ConnectOutcome none = openLink(o);
        EXPECT_EQ(none.status, S::NoDevice);
        EXPECT_EQ(none.detail.rfind("No device was found on " + sim->devicePath(), 0), 0u) << none.detail;
        EXPECT_EQ(none.notice.text, advice);

        // A cancel check that is already true on the first poll ends the open as Cancelled, and
        // the user still gets the same advice.
        o.hooks.checkCancel = [] { return true; };
        ConnectOutcome cancelled = openLink(o);
        EXPECT_EQ(cancelled.status, S::Cancelled);
        EXPECT_EQ(cancelled.notice.text, advice);
    }
}

// A full download into each file type the utility writes, checking the outcome, the erase
// question, the statuses and the bytes of the file against a reference.
TEST_F(Workflows, DownloadIntoEachFileType) {
    const auto records = tq60sim::generateSets(8);
    struct Case {
        std::string name;
        bool raw;
    };
    // The first three names are converted into tables; records.raw, with raw set, holds the record
    // lines as they arrived.
    for (const Case& c : {Case{"records.xls", false}, Case{"records.txt", false}, Case{"records.csv", false},
                          Case{"records.raw", true}}) {
        SCOPED_TRACE(c.name);
        sim->setRecords(records);
        // A new connection for each case; the previous one is destroyed at the end of the loop
        // body, so the port is free again.
        auto link = connect();
        ASSERT_TRUE(link);
        // Cleared so the statuses from connecting are not counted with the download's three.
        shown.clear();
        const DownloadOutcome out = downloadInto(*link, c.name, c.raw);
        EXPECT_EQ(out.status, DownloadOutcome::Status::Done);
        EXPECT_EQ(out.path, path(c.name));
        EXPECT_EQ(out.converted, !c.raw);
        // announced is the count the instrument gave before the transfer and received the number
        // of lines that arrived; both equal the record count in a clean download, while
        // counts.converted stays 0 for a raw file.
        EXPECT_EQ(out.announced, static_cast<int>(records.size()));
        EXPECT_EQ(out.received, static_cast<int>(records.size()));
        EXPECT_EQ(out.counts.converted, c.raw ? 0 : static_cast<int>(records.size()));
        // A converted download keeps its tables for a viewer.
        EXPECT_EQ(out.viewable(), !c.raw);
        if (!c.raw) {
            EXPECT_EQ(out.tables.all->GetNumberRows(), static_cast<int>(records.size()));
        }
        EXPECT_TRUE(out.notices.empty());
        ASSERT_TRUE(out.erase.offered);
        EXPECT_EQ(out.erase.question.title, "Erase");
        // It names the file written and how many records it holds.
        EXPECT_EQ(out.erase.question.text, "Download complete.  " + std::to_string(records.size()) +
                                               " records were saved in\n" + path(c.name) +
                                               "\n\nWould you like to erase the data on the TQ-60?");
        // The default answer of the erase question must not be the destructive one, so Return
        // leaves the data in place.
        EXPECT_EQ(out.erase.question.yesDoes, orva::YesDoes::Destroys);  // Return does not erase
        EXPECT_EQ(sim->records(), records);                              // a download never erases

        // Status: the query, writing, ready (the transfer reports through the link's progress hook).
        EXPECT_EQ(texts(),
                  (std::vector<std::string>{"Initializing download...", "Writing " + path(c.name) + "...", "Ready"}));
        // Exactly three statuses: the query at gauge 5, writing at 99, and ready at 0 once the
        // work is done.
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].gauge, 5);
        EXPECT_EQ(shown[1].gauge, 99);
        EXPECT_EQ(shown[2].gauge, 0);

        // A raw file is every record line followed by a newline, in the order the records came.
        if (c.raw) {
            std::string expected;
            for (const auto& r : records) expected += r + "\n";
            EXPECT_EQ(slurp(path(c.name)), expected);
        } else {
            // The reference is written with the same time format by the table writer itself; the
            // workbook is compared by its sheet names and cell values as read back, and the text
            // formats byte for byte.
            const std::string reference = path("reference-" + c.name);
            GenOutputTable(records, reference, kTimeFormat24h, true);
            if (c.name == "records.xls") {
                auto got = testutil::readXls(path(c.name));
                ASSERT_EQ(got.status, 0) << got.at("__output");
                EXPECT_EQ(got.at("sheets"), "Summary Data|All Data");
                EXPECT_EQ(got.values, testutil::readXls(reference).values);
            } else {
                EXPECT_EQ(slurp(path(c.name)), slurp(reference));
            }
            // The reference is removed so that the folder check after the loop sees only the four
            // downloads.
            std::filesystem::remove(reference);
        }
    }
    // All four files remain, one for each case, with nothing else in the folder.
    EXPECT_EQ(folder(), (std::vector<std::string>{"records.csv", "records.raw", "records.txt", "records.xls"}));
}

// Each way a download can end without offering to erase: no records, no file chosen, a damaged
// packet, a lost connection, and nothing convertible; none of them must send the erase command.
TEST_F(Workflows, DownloadsThatEndWithoutAnEraseOffer) {
    const auto some = tq60sim::generateSets(3);
    const auto many = tq60sim::generateRecords(90);  // three packets
    tq60sim::Faults damaged, pulled;
    // Packet 1 fails its checksum on every try, so the download cannot get past it and ends
    // Incomplete while still writing what it has.
    damaged.badChecksumPacket = 1;
    damaged.badChecksumAlways = true;
    pulled.silenceAfterBytes = 4000;  // the cable is pulled inside the second packet
    using S = DownloadOutcome::Status;
    struct Case {
        const char* what;
        std::vector<std::string> records;
        tq60sim::Faults faults;
        std::string file;  // "" = the user chooses none
        S status;
        std::vector<std::string> notices;  // titles
        std::string text;                  // found in the first notice
        bool written;
        int fileQuestions;
    };
    // Only the damaged-packet case leaves a file; the empty instrument ends before any file
    // question, and every other case asks exactly once.
    const std::vector<Case> cases{
        {"empty instrument",
         {},
         {},
         "records.csv",
         S::NoRecords,
         {"Download Info"},
         "No records are stored in the TQ-60, so there is nothing to download.",
         false,
         0},
        {"no file chosen", some, {}, "", S::NoFile, {}, "", false, 1},
        {"damaged packet", many, damaged, "records.csv", S::Incomplete, {"Download Incomplete"}, "checksum", true, 1},
        {"pulled cable",
         many,
         pulled,
         "records.csv",
         S::LostConnection,
         {"Communications Error"},
         "The utility lost the connection with the TQ-60. Check the cable and that the TQ-60 is switched on, then try "
         "again.",
         false,
         1},
        {"nothing converts",
         {"1,ABV,323952597,4.30", "2,XYZ,323952597"},
         {},
         "records.csv",
         S::NothingConverted,
         {"Invalid Records"},
         "No valid records were found on the TQ-60.",
         false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is emptied for each case, so the written-file check sees only this case's
        // output.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Faults are cleared before connecting, so the connection itself succeeds, and the case's
        // faults are set only once the link is ready for the download.
        sim->setFaults({});
        sim->setRecords(c.records);
        auto link = connect();
        ASSERT_TRUE(link);
        sim->setFaults(c.faults);
        fileQuestions = 0;
        const DownloadOutcome out = downloadInto(*link, c.file);
        EXPECT_EQ(out.status, c.status);
        std::vector<std::string> titles;
        for (const auto& n : out.notices) titles.push_back(n.title);
        EXPECT_EQ(titles, c.notices);
        if (!c.text.empty()) {
            // Only the first notice is searched, and only for the text fragment the case gives.
            EXPECT_NE(out.notices.at(0).text.find(c.text), std::string::npos) << out.notices[0].text;
        }
        EXPECT_FALSE(out.erase.offered);
        // Even without an offer the outcome has to give a reason for not offering.
        EXPECT_FALSE(out.erase.whyNot.empty());
        EXPECT_EQ(fileQuestions, c.fileQuestions);
        EXPECT_EQ(folder(), c.written ? std::vector<std::string>{"records.csv"} : std::vector<std::string>{});
        EXPECT_EQ(sim->commandCount("erase -y"), 0);
    }
}

// Two bad lines are appended after good records: one of a known type that cannot be read, and one
// of a type that is not known.
TEST_F(Workflows, UnreadableLinesAreToldAndTheEraseQuestionSaysSo) {
    auto records = tq60sim::generateSets(3);
    records.insert(records.end(), {"9001,ABV,323952597,4.30", "9002,XYZ,323952597,1"});
    sim->setRecords(records);
    auto link = connect();
    ASSERT_TRUE(link);
    const DownloadOutcome out = downloadInto(*link, "records.txt");
    EXPECT_EQ(out.status, DownloadOutcome::Status::Done);
    // The first bad line counts as skipped and the second as an unknown type; leftOut lists both
    // with their place among the downloaded lines, the first being second from the end.
    EXPECT_EQ(out.counts.skipped, 1);
    EXPECT_EQ(out.counts.unknownType, 1);
    ASSERT_EQ(out.counts.leftOut.size(), 2u);
    EXPECT_EQ(out.counts.leftOut[0].index, records.size() - 2);
    EXPECT_EQ(out.counts.leftOut[1].why, "unknown record type \"XYZ\"");
    ASSERT_EQ(out.notices.size(), 1u);
    // The count of left-out lines is measured against all lines downloaded; the notice is marked
    // overWindow.
    EXPECT_EQ(out.notices[0].text, "2 of the " + std::to_string(records.size()) +
                                       " records downloaded could not be read and were left out of the file.");
    EXPECT_TRUE(out.notices[0].overWindow);
    ASSERT_TRUE(out.erase.offered);
    // The erase question states the loss first, then reports as saved the total less the two left
    // out.
    EXPECT_EQ(out.erase.question.text,
              "Download complete, but 2 records could not be read and are not in the file; erasing destroys them.  " +
                  std::to_string(records.size() - 2) + " records were saved in\n" + path("records.txt") +
                  "\n\nWould you like to erase the data on the TQ-60?");
}

// One annotation exactly 32,767 characters long and one a character longer, to find the cell limit
// of the older workbook format.
TEST_F(Workflows, AnnotationsTooLongForAWorkbookCellAreNamed) {
    auto records = tq60sim::generateSets(2);
    records.push_back("9001,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117," + std::string(32767, 'a'));
    records.push_back("9002,SUM,323952605,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117," + std::string(32768, 'b'));
    sim->setRecords(records);
    struct Case {
        const char* name;
        const char* notice;  // "" for none
    };
    // The .xls case must name only record 9002, the longer one; the .csv case must give no notice
    // and keep the annotation whole.
    const Case cases[] = {
        {"records.xls",
         "The annotation of record 9002 is longer than the 32,767 characters a cell of an Excel "
         "97-2003 workbook holds, so "},
        {"records.csv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto link = connect();
        ASSERT_TRUE(link);
        const DownloadOutcome out = downloadInto(*link, c.name);
        EXPECT_EQ(out.status, DownloadOutcome::Status::Done);
        // An empty notice string in the case means no notice is expected.
        if (*c.notice) {
            ASSERT_EQ(out.notices.size(), 1u);
            EXPECT_EQ(out.notices[0].title, "Annotations Shortened");
            EXPECT_EQ(
                out.notices[0].text,
                c.notice + path(c.name) + " holds it shortened. A .csv or .txt file keeps every annotation whole.");
            // counts.shortened lists the ids of the shortened records, here only the one over the
            // limit.
            EXPECT_EQ(out.counts.shortened, std::vector<std::string>{"9002"});
        } else {
            EXPECT_TRUE(out.notices.empty());
            // The whole 32,768-character annotation is found in the .csv file, between commas.
            EXPECT_NE(slurp(path(c.name)).find("," + std::string(32768, 'b') + ","), std::string::npos);
        }
        EXPECT_TRUE(out.erase.offered);
    }
}

// Cancelling in the middle of a transfer: nothing reaches the chosen file, but what arrived is
// kept as a partial copy.
TEST_F(Workflows, CancelDuringTheTransferWritesNothing) {
    sim->generateRecords(300);
    std::atomic<bool> cancel{false};
    orva::LinkHooks hooks;
    hooks.checkCancel = [&] { return cancel.load(); };
    // The first progress report of the transfer sets the flag, and the cancel check sees it at its
    // next poll, so some but not all of the 300 records arrive.
    hooks.progress = [&](double, double, std::pair<int, int>) { cancel = true; };
    auto link = connect(hooks);
    ASSERT_TRUE(link);
    const DownloadOutcome out = downloadInto(*link, "records.txt");
    EXPECT_EQ(out.status, DownloadOutcome::Status::Cancelled);
    EXPECT_TRUE(out.notices.empty());
    EXPECT_FALSE(out.erase.offered);
    // The cancelled download leaves the test folder empty and logs that it found no records.
    EXPECT_TRUE(folder().empty());
    EXPECT_TRUE(log.contains("No records were found!"));
    // What arrived before the cancel is kept in the data folder, named as partial.
    ASSERT_FALSE(out.rawCopy.empty());
    EXPECT_NE(out.rawCopy.find("-partial.raw"), std::string::npos) << out.rawCopy;
    const std::vector<std::string> records = sim->records();
    // The partial copy holds exactly the first out.received records, in order, each followed by a
    // newline.
    EXPECT_EQ(slurp(out.rawCopy), [&] {
        std::string first;
        for (int i = 0; i < out.received; ++i) first += records[static_cast<size_t>(i)] + "\n";
        return first;
    }());
    EXPECT_GT(out.received, 0);
    EXPECT_LT(out.received, 300);
}

TEST_F(Workflows, ADownloadWhoseCopyCannotBeKeptSaysSo) {
    // The data folder's copy cannot be written (a full disk; here a file
    // stands where its folder should be): the file itself is written, and the
    // end of the download says that it is the records' only copy.
    sim->setRecords(tq60sim::generateSets(3));
    // A regular file named downloads stands where the copy's folder would be created, so
    // downloads/inside can never be made.
    std::ofstream(path("downloads")) << "not a folder";
    auto link = connect();
    ASSERT_TRUE(link);
    DownloadRequest req = request("records.csv");
    req.rawCopyFolder = path("downloads") + "/inside";
    const DownloadOutcome out = download(*link, req);
    EXPECT_EQ(out.status, DownloadOutcome::Status::Done);
    // No copy path is given; the note instead tells the user the chosen file is the only copy, and
    // that note comes right before the question line of the erase question.
    EXPECT_TRUE(out.rawCopy.empty());
    EXPECT_EQ(out.rawCopyNote.rfind("The records could not also be kept in the utility's data folder (", 0), 0u)
        << out.rawCopyNote;
    EXPECT_NE(out.rawCopyNote.find("), so this file is their only copy on this computer."), std::string::npos);
    ASSERT_TRUE(out.erase.offered);
    EXPECT_NE(out.erase.question.text.find(out.rawCopyNote + "\n\nWould you like to erase the data on the TQ-60?"),
              std::string::npos)
        << out.erase.question.text;
    EXPECT_TRUE(std::filesystem::exists(path("records.csv")));

    // An incomplete download says it in its warning.
    tq60sim::Faults damaged;
    // Packet 0 always fails its checksum, so the second download on the same link ends Incomplete.
    damaged.badChecksumPacket = 0;
    damaged.badChecksumAlways = true;
    sim->setFaults(damaged);
    // The second download writes to a different name, and its last notice must end with the same
    // note after a blank line.
    req.chooseFile = [this](const orva::DeviceInfo&) { return std::optional<std::string>(path("again.csv")); };
    const DownloadOutcome incomplete = download(*link, req);
    ASSERT_EQ(incomplete.status, DownloadOutcome::Status::Incomplete);
    EXPECT_NE(incomplete.notices.back().text.find("\n\n" + incomplete.rawCopyNote), std::string::npos)
        << incomplete.notices.back().text;
}

// The erase command with its three outcomes, and the confirmation question asked before it.
TEST_F(Workflows, EraseAndItsFailures) {
    using S = EraseOutcome::Status;
    struct Case {
        const char* what;
        tq60sim::Faults faults;
        S status;
        std::string title, text;
        bool erased;
    };
    tq60sim::Faults error, silent;
    error.errorOnErase = true;
    // The simulator stops answering when it hears the erase command, so the erase cannot be
    // confirmed and ends as LostConnection.
    silent.silenceOn = "erase -y";
    const std::vector<Case> cases{
        {"erased", {}, S::Erased, "Erase Complete", "Done erasing the data stored in the TQ-60.", true},
        {"answered ERROR", error, S::Refused, "Erase Failed",
         "The TQ-60 reported an error and did not confirm the erase, so the data may still be stored in it. Try the "
         "erase again.",
         false},
        {"no answer", silent, S::LostConnection, "Communications Error",
         "The utility lost the connection with the TQ-60, so the erase may not have finished. Check the cable and try "
         "again.",
         false},
    };
    // The question says how much is lost.
    const std::pair<int, std::string> counts[] = {
        {0, "The TQ-60 holds no records."},
        {1, "The TQ-60 holds 1 record; it will be lost."},
        {684, "The TQ-60 holds 684 records; all of them will be lost."},
    };
    // The wording follows the count: nothing lost for 0, "it" for 1, "all of them" for many; each
    // question has the destructive answer on yes.
    for (const auto& [records, lost] : counts) {
        EXPECT_EQ(confirmEraseQuestion(records).text,
                  "Are you sure you want to erase the data on the device?\n\n" + lost);
        EXPECT_EQ(confirmEraseQuestion(records).yesDoes, orva::YesDoes::Destroys);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->setFaults({});
        // The records are made again for each case, since the first case erases them.
        sim->generateSets(2);
        auto link = connect();
        ASSERT_TRUE(link);
        sim->setFaults(c.faults);
        shown.clear();
        const EraseOutcome out = eraseRecords(*link, statusFn());
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.notice.title, c.title);
        EXPECT_EQ(out.notice.text, c.text);
        EXPECT_EQ(out.notice.kind, c.erased ? Notice::Kind::Info : Notice::Kind::Error);
        EXPECT_FALSE(out.notice.overWindow);
        // Records are gone exactly in the case that reports Erased; a refused or unanswered erase
        // leaves them on the simulator.
        EXPECT_EQ(sim->records().empty(), c.erased);
        // The same two statuses come whatever the outcome.
        EXPECT_EQ(texts(), (std::vector<std::string>{"Erasing...", "Ready"}));
    }
}

// Setting the clock counts as done only when the clock read back after the set shows the new time;
// a computer clock outside the instrument's range is never sent.
TEST_F(Workflows, SetClockIsAcceptedOnlyWhenTheClockReadBackShowsIt) {
    auto link = connect();
    ASSERT_TRUE(link);
    const std::string again = "Set the date and time again";
    struct Case {
        const char* name;
        tq60sim::Faults faults;
        // The computer's clock is given in device seconds; the expected texts show -2 reading as
        // 31 Dec 1999 11:59 PM, just before the range starts.
        std::optional<std::int64_t> computer;  // this computer's clock; absent: now
        ClockOutcome::Status status;
        bool sent;
        const char* text;  // the start of the notice
    };
    tq60sim::Faults refuses, ignores;
    refuses.errorOnSetClock = true;
    ignores.clockIgnoresSet = true;
    const Case cases[] = {
        {"taken", {}, std::nullopt, ClockOutcome::Status::Set, true, "Date and time updated successfully!"},
        {"last second the clock holds",
         {},
         orva::kMaxDeviceClock,
         ClockOutcome::Status::Set,
         true,
         "Date and time updated successfully!"},
        {"answered ERROR", refuses, std::nullopt, ClockOutcome::Status::Refused, true,
         "The TQ-60 refused the new date and time, so its clock was not changed: it reads 19 Mar 2010 09:09 AM."},
        {"answered, not taken", ignores, std::nullopt, ClockOutcome::Status::NotConfirmed, true,
         "The TQ-60 did not take the new date and time: it was sent "},
        {"computer before 2000",
         {},
         -2,
         ClockOutcome::Status::OutOfRange,
         false,
         "This computer's clock reads 31 Dec 1999 11:59 PM, a time the TQ-60's clock cannot hold (it runs from "
         "1 Jan 2000 to 7 Feb 2136), so its date and time were not changed: it reads 19 Mar 2010 09:09 AM. Correct "
         "this computer's date and time, then set the clock again."},
        {"computer at 1970",
         {},
         -946684795,
         ClockOutcome::Status::OutOfRange,
         false,
         "This computer's clock reads 01 Jan 1970 12:00 AM"},
        {"computer past 2136",
         {},
         orva::kMaxDeviceClock + 1,
         ClockOutcome::Status::OutOfRange,
         false,
         "This computer's clock reads 07 Feb 2136 06:28 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device clock, faults and command log are reset for each case, so each check sees
        // only this case's commands against the old clock.
        sim->setDeviceSeconds(kOldClock);
        sim->setFaults(c.faults);
        sim->clearLog();
        const ClockOutcome out = setClock(*link, c.computer);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.notice.title, "Update Date/Time");
        EXPECT_EQ(out.notice.text.rfind(c.text, 0), 0u) << out.notice.text;
        EXPECT_EQ(out.notice.kind, c.status == ClockOutcome::Status::Set ? Notice::Kind::Info : Notice::Kind::Error);
        // A time in range gives two commands, the set then the read-back; one out of range gives
        // the read-back alone, and every case reads the clock exactly once.
        EXPECT_EQ(sim->commandsHeard().size(), c.sent ? 2u : 1u);  // "set -sec", then "get -sec" alone
        EXPECT_EQ(sim->commandCount("get -sec"), 1);
        // The clock shown is the one read back.
        EXPECT_LE(std::llabs(out.clock - sim->deviceSeconds()), 1);
        EXPECT_EQ(out.clockText, clockText(out.clock));
        if (c.status == ClockOutcome::Status::Set) {
            // A set clock is within two seconds of the computer time it was given, or of the
            // current time when none was given.
            EXPECT_LE(std::llabs(out.clock - (c.computer ? *c.computer : orva::getOrvaSec())), 2);
        } else {
            // Every other case leaves the device clock at the old value; refusals and unconfirmed
            // sets also say to set it again, while out-of-range cases ask instead for the
            // computer's clock to be corrected.
            EXPECT_LE(std::llabs(sim->deviceSeconds() - kOldClock), 2);
            if (c.status != ClockOutcome::Status::OutOfRange) {
                EXPECT_NE(out.notice.text.find(again), std::string::npos) << out.notice.text;
            }
        }
    }

    // The clock sync when a connection opens uses the same: its failure is
    // the notice the window shows, and the command goes on.
    sim->setFaults(refuses);
    // With true, preparing the link syncs the clock and returns the notice of a refused set; once
    // faults are cleared it returns nothing.
    const std::optional<Notice> synced = prepareLink(*link, true, statusFn());
    ASSERT_TRUE(synced.has_value());
    EXPECT_EQ(synced->text.rfind("The TQ-60 refused the new date and time", 0), 0u);
    sim->setFaults({});
    EXPECT_FALSE(prepareLink(*link, true, statusFn()).has_value());

    shown.clear();
    // Reading the instrument's status reports two statuses, the first at gauge 90, and returns the
    // version the simulator gives.
    const orva::DeviceInfo info = readStatus(*link, statusFn());
    EXPECT_EQ(info.version, "TQ60 1.53.4");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Requesting Information...", "Displaying Information..."}));
    EXPECT_EQ(shown[0].gauge, 90);
}

// The cases show the gauge as 10 plus 0.9 times the percent (50 gives 55, 0 gives 10, 100 gives
// 100) and the remaining time rounded: 60.4 stays 60 seconds, 60.5 becomes 1 minute, 179.5 becomes
// 3 minutes, with the singular for 1.
TEST(ProgressStatus, GaugeAndRemainingTime) {
    struct Case {
        double percent, eta;
        int gauge;
        std::string text;
    };
    const std::vector<Case> cases{
        {50, 60.4, 55, "60 seconds remaining - 150 of 300 entries"},
        {50, 1.4, 55, "1 second remaining - 150 of 300 entries"},
        {50, 60.5, 55, "1 minute remaining - 150 of 300 entries"},
        {50, 179.5, 55, "3 minutes remaining - 150 of 300 entries"},
        {0, 0, 10, "0 seconds remaining - 150 of 300 entries"},
        {100, 0.4, 100, "0 seconds remaining - 150 of 300 entries"},
    };
    for (const Case& c : cases) {
        auto [gauge, text] = progressStatus(c.percent, c.eta, {150, 300});
        EXPECT_EQ(static_cast<int>(gauge), c.gauge) << c.eta;
        EXPECT_EQ(text, c.text);
    }
}

// The text appears when fewer lines arrived than were expected (30 of 60), does not appear when
// all arrived, and appears again when packets failed their checksum, even with every line present.
TEST(IncompleteDownload, MissingRecordsAndDamagedPackets) {
    orva::DumpResult r;
    r.expected = 60;
    r.lines.assign(30, "1,ABV,0");
    auto text = incompleteDownloadText(r);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("Only 30 of the 60 records"), std::string::npos) << *text;
    EXPECT_NE(text->find("not erased"), std::string::npos);
    r.lines.assign(60, "1,ABV,0");
    EXPECT_FALSE(incompleteDownloadText(r).has_value());
    r.badPackets = 2;
    EXPECT_NE(incompleteDownloadText(r).value_or("").find("2 packets of records failed their checksum"),
              std::string::npos);
}

// The chosen type index gives the ending, 1 for .txt, 2 for .csv, 3 for .xlsx, added after any
// ending already typed; no index or an index of 4 throws OutputError.
TEST(FileChoice, TypedNamesGetTheChosenEnding) {
    EXPECT_EQ(withChosenEnding("/tmp/records", 2), "/tmp/records.csv");
    EXPECT_EQ(withChosenEnding("/tmp/records.dat", 1), "/tmp/records.dat.txt");
    EXPECT_THROW(withChosenEnding("/tmp/records", std::nullopt), OutputError);
    EXPECT_EQ(withChosenEnding("/tmp/records", 3), "/tmp/records.xlsx");
    EXPECT_THROW(withChosenEnding("/tmp/records", 4), OutputError);
}

// How each kind of failure is described: lost connections give a non-overWindow Communications
// Error box, a cancel gives no box, file and other errors give an Error box over the window, and a
// thrown non-exception counts as Other.
TEST(Failures, WhatTheUserIsTold) {
    struct Case {
        std::exception_ptr failure;
        Failure::Kind kind;
        std::string title;  // "" = no box
        bool overWindow;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(orva::TransportError()), Failure::Kind::LostConnection, "Communications Error", false},
        {std::make_exception_ptr(orva::PortError(orva::PortError::Kind::Lost, "hang-up")),
         Failure::Kind::LostConnection, "Communications Error", false},
        {std::make_exception_ptr(orva::CancelError()), Failure::Kind::Cancelled, "", false},
        {std::make_exception_ptr(OutputError("Could not write x.xls")), Failure::Kind::File, "Error", true},
        {std::make_exception_ptr(orva::FileError("Could not create")), Failure::Kind::File, "Error", true},
        {std::make_exception_ptr(orva::ReplyError("not a number")), Failure::Kind::Other, "Error", true},
        {std::make_exception_ptr(42), Failure::Kind::Other, "Error", true},
    };
    for (const Case& c : cases) {
        const Failure f = describeFailure(c.failure);
        EXPECT_EQ(f.kind, c.kind) << f.detail;
        EXPECT_EQ(f.notice.has_value(), !c.title.empty());
        if (f.notice) {
            EXPECT_EQ(f.notice->title, c.title);
            EXPECT_EQ(f.notice->overWindow, c.overWindow);
        }
    }
    EXPECT_EQ(describeFailure(std::make_exception_ptr(orva::TransportError())).notice->text,
              "The utility lost the connection with the TQ-60. Check the cable and that the TQ-60 is switched on, then "
              "try again.");
}

// Targets that cannot be written, and a workbook too small for the records, are refused before the
// transfer starts, which is checked by the dump command never being heard.
TEST_F(Workflows, FilesThatCannotBeWrittenAreRefusedBeforeTheTransfer) {
    // A target that is not a regular file, and a workbook for more records
    // than a sheet holds: the user is told before anything is transferred.
    ASSERT_EQ(::mkfifo(path("pipe.csv").c_str(), 0644), 0);
    std::filesystem::create_directory(path("folder.csv"));
    struct Case {
        std::string name;
        int records;
        std::string text;
    };
    std::vector<Case> cases{
        {"pipe.csv", 40, "Could not write the file " + path("pipe.csv") + ": it is a named pipe, not a regular file."},
        {"folder.csv", 40, "Could not write the file " + path("folder.csv") + ": it is a folder, not a regular file."},
        {"big.xls", 65536,
         "The TQ-60 holds 65536 records: more than the 65,536 rows an Excel 97-2003 sheet can hold. Choose an .xlsx, "
         ".csv or "
         ".txt file to download them; nothing was transferred."},
    };
    // Making a device node needs privilege, so this case is added only when mknod succeeds.
    if (::mknod(path("device.csv").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)  // as root: a /dev/full
        cases.push_back({"device.csv", 40, "it is a device, not a regular file."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case fills the simulator with the given number of identical record lines before
        // connecting.
        sim->setRecords(std::vector<std::string>(static_cast<size_t>(c.records), "1,ABV,323952597,1,2,3,4,5,6,7,8,9"));
        auto link = connect();
        ASSERT_TRUE(link);
        sim->clearLog();
        const Failure f = failureOf([&] { downloadInto(*link, c.name); });
        EXPECT_EQ(f.kind, Failure::Kind::File);
        ASSERT_TRUE(f.notice.has_value());
        EXPECT_NE(f.notice->text.find(c.text), std::string::npos) << f.notice->text;
        EXPECT_EQ(sim->commandCount("dump -all 30"), 0);
    }
    // A headerless workbook has room for one more record.
    sim->setRecords(std::vector<std::string>(65536, "1,ABV,323952597,1,2,3,4,5,6,7,8,9"));
    // With no header row a sheet holds 65,536 records; with a header the same count no longer
    // fits.
    EXPECT_NO_THROW(checkFitsWorkbook(65536, false));
    EXPECT_THROW(checkFitsWorkbook(65536, true), OutputError);
    // The named pipe is still there after its case, so the refusal did not open or replace it.
    EXPECT_TRUE(std::filesystem::is_fifo(path("pipe.csv")));
}

// The records are kept in the data folder even when the chosen file cannot be written, and the
// notice says where they are and how to convert them.
TEST_F(Workflows, TheRecordsAreKeptWhenTheFileCannotBeWritten) {
    const auto records = tq60sim::generateSets(4);
    sim->setRecords(records);
    std::filesystem::create_directory(path("card"));
    orva::LinkHooks hooks;
    // Each progress report during the transfer removes the target's folder, so writing the file
    // fails after the records have arrived.
    hooks.progress = [&](double, double, std::pair<int, int>) {
        std::filesystem::remove_all(path("card"));  // the memory card is pulled during the transfer
    };
    auto link = connect(hooks);
    ASSERT_TRUE(link);
    const Failure f = failureOf([&] { downloadInto(*link, "card/records.xls"); });
    EXPECT_EQ(f.kind, Failure::Kind::File);
    // The copy is looked for among the kept copies in the scratch home's downloads folder, and the
    // newest one is expected to hold every record line.
    const auto copies = rawCopies(testsupport::ScratchHome::utilityDataDir() / "downloads");
    ASSERT_FALSE(copies.empty());
    ASSERT_TRUE(f.notice.has_value());
    EXPECT_NE(f.notice->text.find("Could not create a file in the folder of " + path("card/records.xls")),
              std::string::npos)
        << f.notice->text;
    EXPECT_NE(f.notice->text.find("The records of this download are kept in " + copies.back() +
                                  "; \"tq60-cli convert\" turns that file into a .xls, .xlsx, .txt or .csv file."),
              std::string::npos)
        << f.notice->text;
    std::string expected;
    for (const auto& r : records) expected += r + "\n";
    EXPECT_EQ(slurp(copies.back()), expected);
}

// Keeping a copy leaves only the ten newest: after twelve, the first two are gone. A file that is
// not a copy is neither counted nor removed. The folder name carries the process id, so separate
// test processes do not share it.
TEST(RawCopies, TheLastTenAreKeptOldestRemovedFirst) {
    const auto folder = std::filesystem::temp_directory_path() / ("tq60_copies_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<std::string> made;
    for (int i = 0; i < 12; ++i) made.push_back(keepRawCopy({std::to_string(i) + ",ABV,1"}, folder.string()));
    EXPECT_EQ(rawCopies(folder.string()), std::vector<std::string>(made.begin() + 2, made.end()));
    std::ofstream(folder / "notes.txt") << "not a copy";
    keepRawCopy({"12,ABV,1"}, folder.string());
    EXPECT_EQ(rawCopies(folder.string()).size(), 10u);
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
    std::filesystem::remove_all(folder);
}

// A low-battery report at the baud change: when the rate is kept or changed the download ends with
// a notice naming the rate it used; when the instrument then goes silent it ends as a lost
// connection with its own notice and no file.
TEST_F(Workflows, LowBatteryAtTheBaudChangeIsTold) {
    struct Case {
        const char* what;
        bool changesRate, silent;
        DownloadOutcome::Status status;
        Notice notice;
    };
    const Case cases[] = {
        {"rate kept", false, false, DownloadOutcome::Status::Done, lowBatteryNotice(9600)},
        {"rate changed", true, false, DownloadOutcome::Status::Done, lowBatteryNotice(115200)},
        {"silent after the answer", false, true, DownloadOutcome::Status::LostConnection, lowBatteryFailure()},
    };
    EXPECT_EQ(lowBatteryNotice(9600).text,
              "The TQ-60 reported that its battery is low. The download finished at 9600 baud; charge or replace the "
              "battery soon.");
    EXPECT_EQ(lowBatteryFailure().text,
              "The TQ-60 reported that its battery is low and then stopped answering. Charge or replace the battery "
              "and try again; nothing was erased.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file from the previous case is removed, so the existence check shows only this
        // case's result.
        std::filesystem::remove(path("records.csv"));
        sim->setFaults({});
        sim->generateSets(5);
        auto link = connect();
        ASSERT_TRUE(link);
        tq60sim::Faults f;
        f.lowBattery = true;
        f.lowBatteryChangesRate = c.changesRate;
        f.lowBatteryThenSilent = c.silent;
        sim->setFaults(f);
        const DownloadOutcome out = downloadInto(*link, "records.csv");
        EXPECT_EQ(out.status, c.status);
        EXPECT_TRUE(out.lowBattery);
        ASSERT_FALSE(out.notices.empty());
        // The low-battery notice is always the last one, whatever the outcome.
        EXPECT_EQ(out.notices.back().title, "Low Battery");
        EXPECT_EQ(out.notices.back().text, c.notice.text);
        EXPECT_EQ(out.notices.back().kind, c.notice.kind);
        EXPECT_EQ(std::filesystem::exists(path("records.csv")), c.status == DownloadOutcome::Status::Done);
    }
}

TEST_F(Workflows, RepeatedSurplusOrBackwardRecordsAreNotAGoodDownload) {
    auto backwards = tq60sim::generateRecords(40);
    // Records 11 to 15 are appended again at the end, so ids go back after 40 records.
    backwards.insert(backwards.end(), backwards.begin() + 10, backwards.begin() + 15);  // ids 11 to 15 again
    tq60sim::Faults repeat, surplus;
    // repeatOnAck sends a packet again; announceFewer makes the instrument announce five fewer
    // records than it sends.
    repeat.repeatOnAck = 1;
    surplus.announceFewer = 5;
    struct Case {
        const char* what;
        std::vector<std::string> records;
        tq60sim::Faults faults;
        DownloadOutcome::Status status;
        int lines;         // record lines in the file
        std::string text;  // in the warning
    };
    // A packet sent again is dropped and still counts as a good download with an erase offer. A
    // surplus over the announced count, or ids that go back, are written but end Incomplete with
    // no offer; only the 40 distinct lines reach the file in the last case.
    const std::vector<Case> cases{
        {"a packet sent again", tq60sim::generateRecords(70), repeat, DownloadOutcome::Status::Done, 70, ""},
        {"more than announced", tq60sim::generateRecords(70), surplus, DownloadOutcome::Status::Incomplete, 70,
         "The TQ-60 sent 70 records although it announced 65."},
        {"ids that go back",
         backwards,
         {},
         DownloadOutcome::Status::Incomplete,
         40,
         "Some records arrived out of order or more than once."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->setFaults({});
        sim->setRecords(c.records);
        auto link = connect();
        ASSERT_TRUE(link);
        sim->setFaults(c.faults);
        const DownloadOutcome out = downloadInto(*link, "records.raw", true);
        EXPECT_EQ(out.status, c.status);
        std::string file = slurp(path("records.raw"));
        EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), c.lines);
        const std::string first = c.records.front() + "\n";
        // The first record line must not be found again anywhere after the start of the file.
        EXPECT_EQ(file.find(first, 1), std::string::npos) << "a record twice";
        if (c.text.empty()) {
            EXPECT_TRUE(out.erase.offered);
        } else {
            EXPECT_FALSE(out.erase.offered);
            ASSERT_FALSE(out.notices.empty());
            EXPECT_EQ(out.notices[0].title, "Download Incomplete");
            EXPECT_NE(out.notices[0].text.find(c.text), std::string::npos) << out.notices[0].text;
        }
    }
}

// A cancel that arrives while the file is being written removes the partial file, while the copy
// in the data folder is still kept.
TEST_F(Workflows, CancelWhileTheFileIsWrittenLeavesNoFile) {
    sim->generateSets(30);
    bool cancel = false;
    orva::LinkHooks hooks;
    hooks.checkCancel = [&] { return cancel; };
    auto link = connect(hooks);
    ASSERT_TRUE(link);
    DownloadRequest r = request("records.xls");
    // The flag is raised by the first status that starts with "Writing", so the link's cancel
    // check trips only during writing.
    r.status = [&](double, const std::string& text) { cancel = cancel || text.rfind("Writing", 0) == 0; };
    const DownloadOutcome out = download(*link, r);
    EXPECT_EQ(out.status, DownloadOutcome::Status::Cancelled);
    EXPECT_TRUE(folder().empty());
    EXPECT_FALSE(out.rawCopy.empty());  // the records are kept all the same
}

// Text from the instrument is shown with control characters, the CR and LF, and a lone byte above
// 0x7f written out as backslash escapes, so none of it is passed raw to the display.
TEST(InfoRows, TheInstrumentsTextsAreShownEscaped) {
    orva::DeviceInfo info;
    info.sn = "\x1b]0;owned\x07\x1b[2J";
    info.version = "TQ60 1.53\r\n";
    info.firmwareStatus = "Code\x1b[31m Good";
    info.battery =
        "\x9b"
        "1m";
    const auto rows = deviceInfoRows(info);
    EXPECT_EQ(rows[0].value, "\\x1b]0;owned\\x07\\x1b[2J");
    EXPECT_EQ(rows[1].value, "TQ60 1.53\\r\\n");
    EXPECT_EQ(rows[2].value, "Code\\x1b[31m Good");
    EXPECT_EQ(rows[3].value, "\\x9b1m");
    // A clock past the calendar shows the instrument's number, not a garbled date.
    EXPECT_EQ(clockRow(9223372036854775807).value, "not a valid date (9223372036854775807 device seconds)");
    // 44 seconds after kOldClock, still shown as 09:09 because the row shows only hours and
    // minutes.
    EXPECT_EQ(clockRow(322304984).value, "19 Mar 2010 09:09 AM");
}
