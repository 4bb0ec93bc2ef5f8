// The core's device workflows without a display, against the simulated TQ-60
// over a pseudo-terminal through the real serial layer: opening a connection
// and its failures, downloads into every file type and the ways they end,
// erasing, setting the clock, and what a failure means to the user.
#include "Connection.h"
#include "DeviceCommands.h"
#include "Download.h"
#include "Failure.h"
#include "FileReplace.h"
#include "SimLink.h"
#include "TestSupport.h"
#include "XlsReadBack.h"
#include "orvaLogging.h"
#include "orvasecond.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace tq60;
using testsupport::slurp;
using tq60sim::SimOptions;
using tq60sim::SimulatedTQ60;

namespace {

constexpr std::int64_t kOldClock = 322304940;  // 19 Mar 2010 09:09:00

struct Status {
    int gauge;
    std::string text;
};

class Workflows : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        SimOptions o;
        o.pace = false;
        o.clock = kOldClock;
        sim = std::make_unique<SimulatedTQ60>(o);
    }

    orva::LinkOptions options(orva::LinkHooks hooks = {}) const {
        orva::LinkOptions o = testing_support::simOptions(*sim, std::move(hooks));
        o.timeout = 0.6;
        return o;
    }

    // An open connection, prepared as for a command.
    std::unique_ptr<orva::SerialComm> connect(orva::LinkHooks hooks = {}) {
        ConnectOutcome opened = openLink(options(std::move(hooks)), statusFn());
        EXPECT_EQ(opened.status, ConnectOutcome::Status::Connected) << opened.detail;
        if (!opened.link) return nullptr;
        prepareLink(*opened.link, false, statusFn());
        return std::move(opened.link);
    }

    StatusFn statusFn() {
        return [this](double gauge, const std::string& text) { shown.push_back({static_cast<int>(gauge), text}); };
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : shown) out.push_back(s.text);
        return out;
    }

    // A download into `name` (in the test folder; "" = no file chosen).
    DownloadOutcome downloadInto(orva::SerialComm& link, const std::string& name, bool raw = false) {
        DownloadRequest request;
        request.timeFormat = kTimeFormat24h;
        request.rawLinesForOtherNames = raw;
        request.status = statusFn();
        request.chooseFile = [&](const orva::DeviceInfo&) -> std::optional<std::string> {
            ++fileQuestions;
            if (name.empty()) return std::nullopt;
            return path(name);
        };
        return download(link, request);
    }

    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<SimulatedTQ60> sim;
    std::vector<Status> shown;
    int fileQuestions = 0;
    orva::LogCapture log;
};

}  // namespace

TEST(PortNames, EntriesAndArguments) {
    EXPECT_EQ(portIndexFromEntry("COM1 Communications Port"), 0);
    EXPECT_EQ(portIndexFromEntry("COM12 TQ-60 Simulator (busy)"), 11);
    EXPECT_EQ(portIndexFromEntry("COM3"), 2);
    EXPECT_THROW(portIndexFromEntry("/dev/ttyUSB0"), std::runtime_error);
    EXPECT_THROW(portIndexFromEntry("COMx Port"), std::runtime_error);

    EXPECT_EQ(portFromArgument("0"), orva::PortSpec(0));
    EXPECT_EQ(portFromArgument("com33"), orva::PortSpec(32));
    EXPECT_EQ(portFromArgument("COM33 FT232R USB UART"), orva::PortSpec(32));  // a line of "tq60-cli ports"
    EXPECT_EQ(portFromArgument("/dev/pts/3"), orva::PortSpec(std::string("/dev/pts/3")));
    EXPECT_THROW(portFromArgument("256"), std::invalid_argument);
    EXPECT_THROW(portFromArgument("-1"), std::invalid_argument);

    EXPECT_EQ(noPortSelected(true).text, "No COM port is selected.  Please select a COM port and try again!");
    EXPECT_EQ(noPortSelected(false).text, "No communications port is available!");
}

TEST_F(Workflows, OpeningAndItsFailures) {
    const std::string advice = "Could not communicate with device.\nPlease make sure your serial cable is properly "
                               "connected to your TQ-60 and try again.";
    using S = ConnectOutcome::Status;
    {
        auto link = connect();
        ASSERT_TRUE(link);
        EXPECT_EQ(texts(), (std::vector<std::string>{"Initializing communication...", "Setting min baud rate..."}));
        EXPECT_EQ(shown[0].gauge, 1);
        // Busy: held by the connection above.
        ConnectOutcome busy = openLink(options());
        EXPECT_EQ(busy.status, S::PortUnavailable);
        EXPECT_EQ(busy.portProblem, orva::PortError::Kind::Busy);
        EXPECT_NE(busy.detail.find("Access is denied"), std::string::npos) << busy.detail;
        EXPECT_EQ(busy.notice.title, "Connection Error");
        EXPECT_EQ(busy.notice.text, advice);
        EXPECT_FALSE(busy.notice.overWindow);
    }
    {
        // No permission: the box says how to get it.
        orva::LinkHooks denied;
        denied.openPort = [](const std::string& p, int, double) -> std::unique_ptr<orva::SerialPort> {
            throw orva::PortError(orva::PortError::Kind::Permission, "Permission denied for port " + p);
        };
        ConnectOutcome refused = openLink(options(denied));
        EXPECT_EQ(refused.status, S::PortUnavailable);
        EXPECT_EQ(refused.notice.text.rfind(advice, 0), 0u);
        EXPECT_NE(refused.notice.text.find("\"dialout\" group"), std::string::npos);
    }
    {
        orva::LinkOptions missing = options();
        missing.port = std::string("/dev/tq60-no-such-port");
        EXPECT_EQ(openLink(missing).status, S::PortUnavailable);
    }
    {
        orva::LinkOptions o = options();
        o.probeTimeout = 0.02;
        tq60sim::Faults silent;
        silent.silenceAfterBytes = 0;
        sim->setFaults(silent);
        ConnectOutcome none = openLink(o);
        EXPECT_EQ(none.status, S::NoDevice);
        EXPECT_EQ(none.detail.rfind("No device was found on " + sim->devicePath(), 0), 0u) << none.detail;
        EXPECT_EQ(none.notice.text, advice);

        o.hooks.checkCancel = [] { return true; };
        ConnectOutcome cancelled = openLink(o);
        EXPECT_EQ(cancelled.status, S::Cancelled);
        EXPECT_EQ(cancelled.notice.text, advice);
    }
}

TEST_F(Workflows, DownloadIntoEachFileType) {
    const auto records = tq60sim::generateSets(8);
    struct Case {
        std::string name;
        bool raw;
    };
    for (const Case& c : {Case{"records.xls", false}, Case{"records.txt", false}, Case{"records.csv", false},
                          Case{"records.raw", true}}) {
        SCOPED_TRACE(c.name);
        sim->setRecords(records);
        auto link = connect();
        ASSERT_TRUE(link);
        shown.clear();
        const DownloadOutcome out = downloadInto(*link, c.name, c.raw);
        EXPECT_EQ(out.status, DownloadOutcome::Status::Done);
        EXPECT_EQ(out.path, path(c.name));
        EXPECT_EQ(out.converted, !c.raw);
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
        EXPECT_EQ(out.erase.question.text, "Download complete.  Would you like to erase data on the device?");
        EXPECT_TRUE(out.erase.question.defaultNo);
        EXPECT_EQ(sim->records(), records);  // a download never erases

        // Status: the query, writing, ready (the transfer reports through the link's progress hook).
        EXPECT_EQ(texts(), (std::vector<std::string>{"Initializing download...", "Writing " + path(c.name) + "...",
                                                     "Ready"}));
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].gauge, 5);
        EXPECT_EQ(shown[1].gauge, 99);
        EXPECT_EQ(shown[2].gauge, 0);

        if (c.raw) {
            std::string expected;
            for (const auto& r : records) expected += r + "\n";
            EXPECT_EQ(slurp(path(c.name)), expected);
        } else {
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
            std::filesystem::remove(reference);
        }
    }
    EXPECT_EQ(folder(), (std::vector<std::string>{"records.csv", "records.raw", "records.txt", "records.xls"}));
}

TEST_F(Workflows, DownloadsThatEndWithoutAnEraseOffer) {
    const auto some = tq60sim::generateSets(3);
    const auto many = tq60sim::generateRecords(90);  // three packets
    tq60sim::Faults damaged, pulled;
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
    const std::vector<Case> cases{
        {"empty instrument", {}, {}, "records.csv", S::NoRecords, {"Download info"},
         "No records were stored on device for download!", false, 0},
        {"no file chosen", some, {}, "", S::NoFile, {}, "", false, 1},
        {"damaged packet", many, damaged, "records.csv", S::Incomplete, {"Download incomplete"}, "checksum", true, 1},
        {"pulled cable", many, pulled, "records.csv", S::LostConnection, {"Communications error"},
         "The utility lost connection with the TQ-60", false, 1},
        {"nothing converts", {"1,ABV,323952597,4.30", "2,XYZ,323952597"}, {}, "records.csv", S::NothingConverted,
         {"Invalid Records"}, "No valid records were found on the device!", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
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
        if (!c.text.empty()) { EXPECT_NE(out.notices.at(0).text.find(c.text), std::string::npos) << out.notices[0].text; }
        EXPECT_FALSE(out.erase.offered);
        EXPECT_FALSE(out.erase.whyNot.empty());
        EXPECT_EQ(fileQuestions, c.fileQuestions);
        EXPECT_EQ(folder(), c.written ? std::vector<std::string>{"records.csv"} : std::vector<std::string>{});
        EXPECT_EQ(sim->commandCount("erase -y"), 0);
    }
}

TEST_F(Workflows, UnreadableLinesAreToldAndTheEraseQuestionSaysSo) {
    auto records = tq60sim::generateSets(3);
    records.insert(records.begin() + 1, {"9001,ABV,323952597,4.30", "9002,XYZ,323952597,1"});
    sim->setRecords(records);
    auto link = connect();
    ASSERT_TRUE(link);
    const DownloadOutcome out = downloadInto(*link, "records.txt");
    EXPECT_EQ(out.status, DownloadOutcome::Status::Done);
    EXPECT_EQ(out.counts.skipped, 1);
    EXPECT_EQ(out.counts.unknownType, 1);
    ASSERT_EQ(out.counts.leftOut.size(), 2u);
    EXPECT_EQ(out.counts.leftOut[0].index, 1u);
    EXPECT_EQ(out.counts.leftOut[1].why, "unknown record type \"XYZ\"");
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].text, "2 of the " + std::to_string(records.size()) +
                                       " records downloaded could not be read and were left out of the file.");
    EXPECT_TRUE(out.notices[0].overWindow);
    ASSERT_TRUE(out.erase.offered);
    EXPECT_EQ(out.erase.question.text,
              "Download complete, but 2 records could not be read and are not in the file; erasing destroys them.  "
              "Would you like to erase data on the device?");
}

TEST_F(Workflows, CancelDuringTheTransferWritesNothing) {
    sim->generateRecords(300);
    std::atomic<bool> cancel{false};
    orva::LinkHooks hooks;
    hooks.checkCancel = [&] { return cancel.load(); };
    hooks.progress = [&](double, double, std::pair<int, int>) { cancel = true; };
    auto link = connect(hooks);
    ASSERT_TRUE(link);
    const DownloadOutcome out = downloadInto(*link, "records.txt");
    EXPECT_EQ(out.status, DownloadOutcome::Status::Cancelled);
    EXPECT_TRUE(out.notices.empty());
    EXPECT_FALSE(out.erase.offered);
    EXPECT_TRUE(folder().empty());
    EXPECT_TRUE(log.contains("No records were found!"));
}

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
    silent.silenceOn = "erase -y";
    const std::vector<Case> cases{
        {"erased", {}, S::Erased, "Erase Complete", "Done erasing data stored in TQ-60", true},
        {"answered ERROR", error, S::Refused, "Erase Failed",
         "The TQ-60 reported an error and did not confirm the erase.  Erase failed!", false},
        {"no answer", silent, S::LostConnection, "Communications error",
         "The utility lost connection with the TQ-60.  Erase failed!", false},
    };
    EXPECT_EQ(confirmEraseQuestion().text, "Are you sure you want to erase the data on the device?");
    EXPECT_TRUE(confirmEraseQuestion().defaultNo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->setFaults({});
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
        EXPECT_EQ(sim->records().empty(), c.erased);
        EXPECT_EQ(texts(), (std::vector<std::string>{"Erasing...", "Ready"}));
    }
}

TEST_F(Workflows, SetClockTellsFirstThenReadsTheClockBack) {
    auto link = connect();
    ASSERT_TRUE(link);
    sim->clearLog();
    int readsWhenTold = -1;
    const ClockOutcome out = setClock(*link, [&](const Notice& n) {
        EXPECT_EQ(n.text, "Date and time updated successfully!");
        readsWhenTold = sim->commandCount("get -sec");
    });
    EXPECT_EQ(readsWhenTold, 0);
    EXPECT_EQ(sim->commandCount("get -sec"), 1);
    EXPECT_LE(std::llabs(out.clock - orva::getOrvaSec()), 2);
    EXPECT_EQ(out.clockText, orva::orvaToAsciiClean(static_cast<double>(out.clock)));
    EXPECT_EQ(out.notice.title, "Update Date/Time");

    shown.clear();
    const orva::DeviceInfo info = readStatus(*link, statusFn());
    EXPECT_EQ(info.version, "TQ60 1.53.4");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Requesting Information...", "Displaying Information..."}));
    EXPECT_EQ(shown[0].gauge, 90);
}

TEST(ProgressStatus, GaugeAndRemainingTime) {
    struct Case {
        double percent, eta;
        int gauge;
        std::string text;
    };
    const std::vector<Case> cases{
        {50, 60.4, 55, "60 seconds remaining - 150 of 300 entries"},
        {50, 60.5, 55, "1 minutes remaining - 150 of 300 entries"},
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

TEST(FileChoice, TypedNamesGetTheChosenEnding) {
    EXPECT_EQ(withChosenEnding("/tmp/records", 2), "/tmp/records.csv");
    EXPECT_EQ(withChosenEnding("/tmp/records.dat", 1), "/tmp/records.dat.txt");
    EXPECT_THROW(withChosenEnding("/tmp/records", std::nullopt), OutputError);
    EXPECT_THROW(withChosenEnding("/tmp/records", 3), OutputError);
    EXPECT_EQ(replaceFileQuestion("/tmp/r.xls").text, "The file /tmp/r.xls already exists.\nDo you want to replace it?");
}

TEST(Failures, WhatTheUserIsTold) {
    struct Case {
        std::exception_ptr failure;
        Failure::Kind kind;
        std::string title;  // "" = no box
        bool overWindow;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(orva::TransportError()), Failure::Kind::LostConnection, "Communications error", false},
        {std::make_exception_ptr(orva::PortError(orva::PortError::Kind::Lost, "hang-up")),
         Failure::Kind::LostConnection, "Communications error", false},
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
              "The utility lost connection with the TQ-60");
}
