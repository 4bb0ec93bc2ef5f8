// tq60-cli convert, and download into converted files from the simulated TQ-60.
#include "GenOutputTable.h"
#include "SimulatedTQ60.h"
#include "TestPaths.h"
#include "XlsReadBack.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testsupport::ChildProcess;
using testsupport::ProcessRun;
using testsupport::slurp;

// Downloads keep a copy of their records in the data folder: a scratch one.
class CliConvert : public testsupport::ScratchHomeTest {
protected:
    void SetUp() override {
        ScratchHomeTest::SetUp();
        // Every input and output goes under files/, so files() sees only them. Downloads keep
        // their record copy in the scratch home.
        fs::create_directories(dir_ / "files");
    }
    ProcessRun cli(std::vector<std::string> args) {
        return testsupport::runProgram(testpaths::kCli, std::move(args), dir_);
    }
    // The names are sorted, so whole lists can be compared. A left-over or partial file then makes
    // the comparison fail.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir_ / "files")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string f(const std::string& name) const { return (dir_ / "files" / name).string(); }
};

// The BLW line has only two values and counts as a malformed record line. The other two convert.
const std::vector<std::string> kLines = {
    "351,ABV,323952597,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00",
    "352,BLW,323952598,4.10,5.00",
    "358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,",
};

}  // namespace

TEST_F(CliConvert, ConvertsRawLinesByOutputName) {
    {
        std::ofstream raw(f("records.raw"), std::ios::binary);
        for (const auto& l : kLines) raw << l << "\n";
    }
    // Expected bytes come from the same conversion in this process.
    tq60::GenOutputTable(kLines, (dir_ / "expected.csv").string(), tq60::kTimeFormat24h, false);
    // Without options, the default preferences: the regional format, with labels.
    tq60::GenOutputTable(kLines, (dir_ / "expected.txt").string(), tq60::kTimeFormatRegional, true);

    ProcessRun csv = cli({"convert", f("records.raw"), f("out.csv"), "--time-format", "24h", "--no-headers"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    EXPECT_EQ(slurp(f("out.csv")), slurp(dir_ / "expected.csv"));
    // The ABV and SUM lines convert, and the short BLW line is reported as malformed.
    EXPECT_NE(csv.err.find("Converted 2 records into " + f("out.csv") + "; 1 malformed record line left out"),
              std::string::npos)
        << csv.err;
    EXPECT_NE(slurp(f("out.csv")).find("07 Apr 2010 10:49:57,"), std::string::npos);

    ProcessRun txt = cli({"convert", f("records.raw"), f("out.txt")});
    ASSERT_EQ(txt.code, 0) << txt.err;
    EXPECT_EQ(slurp(f("out.txt")), slurp(dir_ / "expected.txt"));

    // Global options may come before the subcommand.
    ProcessRun xls = cli({"--time-format", "regional", "convert", f("records.raw"), f("out.xls")});
    ASSERT_EQ(xls.code, 0) << xls.err;
    auto rb = testutil::readXls(f("out.xls"));
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    EXPECT_EQ(rb.at("sheets"), "Summary Data|All Data");
    EXPECT_NE(rb.at("s1.style.1.1").find("fmt=d MMM yyy H:mm:ss AM/PM "), std::string::npos);

    // These exit with 2: an unknown extension, a missing output, and an unknown time format.
    EXPECT_EQ(cli({"convert", f("records.raw"), f("out.dat")}).code, 2);
    EXPECT_EQ(cli({"convert", f("records.raw")}).code, 2);
    EXPECT_EQ(cli({"--time-format", "13h", "convert", f("records.raw"), f("x.csv")}).code, 2);
    // A missing input exits with 1.
    EXPECT_EQ(cli({"convert", f("missing.raw"), f("x.csv")}).code, 1);
    ProcessRun unwritable = cli({"convert", f("records.raw"), (dir_ / "no" / "x.csv").string()});
    // An output in a missing folder exits with 7.
    EXPECT_EQ(unwritable.code, 7) << unwritable.err;
    // None of the failed commands left a file behind.
    EXPECT_EQ(files(), (std::vector<std::string>{"out.csv", "out.txt", "out.xls", "records.raw"}));
}

TEST_F(CliConvert, DownloadWritesConvertedFiles) {
    tq60sim::SimOptions o;
    o.clock = 322304984;
    tq60sim::SimulatedTQ60 sim(o);
    // Four sets give four rows on the Summary Data sheet.
    sim.generateSets(4);
    // Short timeouts keep each download quick against the simulator.
    const std::vector<std::string> fast = {"--port", sim.devicePath(), "--timeout", "1", "--probe-timeout", "0.1"};
    auto with = [&](std::initializer_list<std::string> more) {
        std::vector<std::string> a = fast;
        a.insert(a.end(), more);
        return a;
    };
    const auto records = sim.records();
    tq60::GenOutputTable(records, (dir_ / "expected.csv").string(), tq60::kTimeFormat24h, true);

    ProcessRun csv = cli(with({"download", f("d.csv"), "--time-format", "24h"}));
    ASSERT_EQ(csv.code, 0) << csv.err;
    EXPECT_EQ(slurp(f("d.csv")), slurp(dir_ / "expected.csv"));
    EXPECT_NE(csv.err.find("Downloaded " + std::to_string(records.size()) + " records into"), std::string::npos)
        << csv.err;

    ProcessRun xls = cli(with({"download", f("d.xls"), "--no-headers"}));
    ASSERT_EQ(xls.code, 0) << xls.err;
    auto rb = testutil::readXls(f("d.xls"));
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    EXPECT_EQ(rb.at("sheets"), "Summary Data|All Data");
    EXPECT_EQ(rb.at("s0.nrows"), "4");
    EXPECT_EQ(rb.at("s1.nrows"), std::to_string(records.size()));
    EXPECT_EQ(rb.at("s1.horz_split"), "0");
    // Only the converted files appear here. The download's record copy goes to the scratch data
    // folder.
    EXPECT_EQ(files(), (std::vector<std::string>{"d.csv", "d.xls"}));
}

TEST_F(CliConvert, NothingConvertedIsExitEightWithTheCounts) {
    {
        std::ofstream raw(f("junk.raw"), std::ios::binary);
        // The lines are an above reading with one value (malformed), an unknown type XYZ, and a
        // line that fits neither count.
        raw << "1,ABV,323952597,4.30\n2,XYZ,323952597,1\nno comma here\n";
    }
    ProcessRun r = cli({"convert", f("junk.raw"), f("out.csv")});
    EXPECT_EQ(r.code, 8) << r.err;
    EXPECT_NE(r.err.find("No valid records were found in " + f("junk.raw") + ": 0 records into " + f("out.csv") +
                         "; 1 malformed record line left out; 1 line of unknown type left out"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(files(), std::vector<std::string>{"junk.raw"});
}

TEST_F(CliConvert, ACommandThatFindsNoRecordLeavesAnExistingFileAsItWas) {
    std::ofstream(f("junk.raw"), std::ios::binary) << "1,ABV,323952597,4.30\n2,XYZ,323952597,1\n";
    tq60sim::SimulatedTQ60 sim;
    sim.setRecords({"1,ABV,323952597,4.30", "2,XYZ,323952597"});
    const std::vector<std::string> port = {"--port", sim.devicePath(), "--timeout", "1", "--probe-timeout", "0.1"};
    for (const char* name : {"kept.csv", "kept.txt", "kept.xls"}) {
        SCOPED_TRACE(name);
        std::ofstream(f(name), std::ios::binary) << "the user's own file";
        // Replacing allowed, and still nothing replaced.
        EXPECT_EQ(cli({"--force", "convert", f("junk.raw"), f(name)}).code, 8);
        EXPECT_EQ(slurp(f(name)), "the user's own file");
        std::vector<std::string> download = port;
        // The download gets the same port options and fails the same way, with 8, leaving the file
        // as it was.
        download.insert(download.end(), {"--force", "download", f(name)});
        ProcessRun r = cli(download);
        EXPECT_EQ(r.code, 8) << r.err;
        EXPECT_EQ(slurp(f(name)), "the user's own file");
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"junk.raw", "kept.csv", "kept.txt", "kept.xls"}));
}

// Resident memory of a running process, in kB.
long residentKb(pid_t pid) {
    // Reads VmRSS from the process's status under /proc. stol skips the spaces after the label and
    // stops before " kB". The result is -1 if the line is missing.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

TEST_F(CliConvert, SigtermEndsConvertAtOnceWhateverTheInput) {
    const std::string fifo = f("pipe.raw");
    // A named pipe gives inputs that block rather than end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string input;
        bool feedThePipe;  // a writer that sends some records and then stays silent
    };
    const Case cases[] = {
        {"endless input without line breaks", "/dev/zero", false},
        {"a pipe nobody writes to", fifo, false},
        {"a pipe that goes quiet", fifo, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child(testpaths::kCli, {"convert", c.input, f("out.csv")}, dir_);
        int writer = -1;
        if (c.feedThePipe) {
            // Opening for writing blocks until the program opens the reading end.
            writer = ::open(fifo.c_str(), O_WRONLY);  // waits for the program to open its end
            // Two valid lines. The writer then stays open and silent, so the program keeps waiting
            // for more.
            const std::string some = kLines[0] + "\n" + kLines[2] + "\n";
            ASSERT_EQ(::write(writer, some.data(), some.size()), static_cast<ssize_t>(some.size()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // After 1.5 s of reading, resident memory must stay under 64 MB even on endless /dev/zero.
        EXPECT_LT(residentKb(child.pid()), 64 * 1024) << "the input is held in memory";
        const auto signalled = std::chrono::steady_clock::now();
        child.signal(SIGTERM);
        ProcessRun r = child.wait();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        if (writer >= 0) ::close(writer);
        // Cancellation exits with 6 and prints only the cancel message.
        EXPECT_EQ(r.code, 6) << r.err;
        EXPECT_EQ(r.err, "tq60-cli: Cancelled.\n");
        EXPECT_LT(took, 2.0);  // at once: the reads wait a tenth of a second at most
        std::printf("[ figures  ] %s: ended %.3f s after SIGTERM\n", c.what, took);
    }
    // No out.csv was created for any case.
    EXPECT_EQ(files(), std::vector<std::string>{"pipe.raw"});
}

TEST_F(CliConvert, ARecordLineLongerThanTheBoundIsAMalformedLine) {
    {
        std::ofstream raw(f("long.raw"), std::ios::binary);
        // The middle line's numeric field alone is kLongestRecordLine characters, so with its
        // prefix the line exceeds the bound.
        raw << kLines[0] << "\n"
            << "1,SUM,323952604," << std::string(tq60::kLongestRecordLine, '9') << "\n"
            << kLines[2];  // the last line without its line feed
    }
    ProcessRun r = cli({"convert", f("long.raw"), f("out.csv"), "--no-headers"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The overlong line is counted as malformed. The last line, which has no line feed, still
    // converts.
    EXPECT_NE(r.err.find("Converted 2 records into " + f("out.csv") + "; 1 malformed record line left out"),
              std::string::npos)
        << r.err;
    const std::string written = slurp(f("out.csv"));
    // Without headers, each of the two records is one line ending in a line feed.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);
}

TEST_F(CliConvert, AnAnnotationTooLongForAWorkbookCellIsNamed) {
    {
        std::ofstream raw(f("notes.raw"), std::ios::binary);
        raw << kLines[0] << "\n"
            << "358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117," << std::string(40000, 'n') << "\n"
            << "359,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,short\n";
    }
    ProcessRun xls = cli({"convert", f("notes.raw"), f("notes.xls")});
    ASSERT_EQ(xls.code, 0) << xls.err;
    EXPECT_NE(xls.err.find("tq60-cli: The annotation of record 358 is longer than the 32,767 characters a cell of an "
                           "Excel 97-2003 workbook holds, so " +
                           f("notes.xls") + " holds it shortened."),
              std::string::npos)
        << xls.err;
    ProcessRun csv = cli({"convert", f("notes.raw"), f("notes.csv")});
    ASSERT_EQ(csv.code, 0) << csv.err;
    // A CSV has no such limit, so it keeps the whole annotation and gives no warning.
    EXPECT_EQ(csv.err.find("shortened"), std::string::npos) << csv.err;
    EXPECT_NE(slurp(f("notes.csv")).find(std::string(40000, 'n') + ","), std::string::npos);
}

TEST_F(CliConvert, AStopSignalDuringConvertLeavesNoFile) {
    // A big conversion, stopped while its output is being written: Ctrl-C and
    // SIGTERM cancel it, and neither the file nor its partial file remains.
    {
        std::ofstream raw(f("big.raw"), std::ios::binary);
        // 300000 lines make writing the output long enough to catch it midway.
        for (int i = 1; i <= 300000; ++i) raw << i << ",ABV,323952597,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00\n";
    }
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // inotify reports each file created in files/.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, (dir_ / "files").c_str(), IN_CREATE), 0);
        ChildProcess child(testpaths::kCli, {"convert", f("big.raw"), f("out.txt")}, dir_);
        // Stopped the moment a hidden file for out.txt appears, signalled, resumed.
        bool caught = false;
        alignas(inotify_event) char buf[sizeof(inotify_event) + NAME_MAX + 1];
        // The loop polls in 100 ms steps for at most 60 s.
        for (int waited = 0; !caught && waited < 60000; waited += 100) {
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::read(watch, buf, sizeof buf);
            // Events vary in length: each is a fixed header plus len bytes of name.
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                // The partial output is a hidden file whose name starts with ".out.txt".
                if (e->len && std::string(e->name).rfind(".out.txt", 0) == 0) caught = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        ::close(watch);
        ASSERT_TRUE(caught);
        // Stopping the child first keeps the signal pending until SIGCONT, while the partial file
        // still exists.
        child.signal(SIGSTOP);
        child.signal(sig);
        child.signal(SIGCONT);
        ProcessRun r = child.wait();
        EXPECT_EQ(r.code, 6) << r.err;
        // Neither out.txt nor its partial file remains.
        EXPECT_EQ(files(), std::vector<std::string>{"big.raw"});
    }
}
