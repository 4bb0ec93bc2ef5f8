// tq60-cli and the record archive: downloads keep their records in it,
// "archive list" shows them, "archive export" writes one merged file of a
// selection, and a download killed in the middle leaves a sound archive with
// every packet that arrived.
#include "DataDir.h"
#include "GenOutputTable.h"
#include "SimulatedTQ60.h"
#include "SqliteArchive.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "UtilityPrefs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using testsupport::ProcessRun;
using testsupport::slurp;
using tq60sim::SimulatedTQ60;

namespace {

// Each test runs tq60-cli against a simulated TQ60 and reads back the archive the program leaves
// in the data folder; the helpers below build the command lines and the expected outputs.
class CliArchive : public testsupport::ScratchHomeTest {
protected:
    ProcessRun cli(std::vector<std::string> args) {
        return testsupport::runProgram(testpaths::kCli, std::move(args), dir_);
    }
    // Options that point tq60-cli at the simulator's device; the 3-second timeout and 0.1-second
    // probe keep a failing run short.
    std::vector<std::string> port(const SimulatedTQ60& sim) const {
        return {"--port", sim.devicePath(), "--timeout", "3", "--probe-timeout", "0.1"};
    }
    // Returns a copy of `a` with `more` appended, so a base list such as port(sim) can be extended
    // inline.
    static std::vector<std::string> with(std::vector<std::string> a, std::initializer_list<std::string> more) {
        a.insert(a.end(), more);
        return a;
    }
    // The archive tq60-cli keeps in the (scratch) data folder.
    static std::string archiveFile() {
        return (fs::u8path(orva::getDataDir(tq60::kAppTitle)) / "archive.sqlite").u8string();
    }
    // Opens the archive directly, not through the CLI, and collects each record's line in the
    // order forEachRecord gives them for an empty selection.
    static std::vector<std::string> archived() {
        std::vector<std::string> out;
        tq60::archive::SqliteArchive store(archiveFile());
        store.forEachRecord({}, [&](const tq60::archive::RecordRow& r) { out.push_back(r.line); });
        return out;
    }
    // What a download of exactly `lines` writes into a .csv file.
    std::string csvOf(const std::vector<std::string>& lines) {
        const std::string file = path("reference.csv");
        // Writes the reference with the same 24h format that the export cases request through
        // --time-format, so the byte-for-byte comparison holds.
        tq60::GenOutputTable(lines, file, tq60::kTimeFormat24h, true);
        std::string bytes = slurp(file);
        fs::remove(file);
        return bytes;
    }
};

TEST_F(CliArchive, DownloadsAreListedAndExportedAsOneFileOfEveryRecordOnce) {
    tq60sim::SimOptions o;
    o.clock = 322304984;
    SimulatedTQ60 sim(o);
    // An empty archive lists with a message and exit 0, while export refuses with 8 because there
    // is nothing to write.
    ProcessRun r = cli({"archive", "list"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("The record archive holds no records yet"), std::string::npos) << r.out;
    EXPECT_EQ(cli({"archive", "export", path("none.csv")}).code, 8);

    // Two field days without an erase: the second download brings the first day's records again.
    const std::vector<std::string> day1 = tq60sim::generateSets(4);
    tq60sim::GeneratorOptions next;
    // The second day's ids continue after day1's and its start time is 86400 seconds (one day)
    // later, so its three records are new ones.
    next.firstId = static_cast<int>(day1.size()) + 1;
    next.startTime = 323952597 + 86400;
    next.seed = 7;
    std::vector<std::string> both = day1;
    for (const std::string& line : tq60sim::generateSets(3, next)) both.push_back(line);
    sim.setRecords(day1);
    ASSERT_EQ((r = cli(with(port(sim), {"download", path("day1.csv")}))).code, 0) << r.err;
    // The second download serves day1's four records again plus three new ones; the archive keeps
    // each record once, so it holds 7 lines, not 11.
    sim.setRecords(both);
    ASSERT_EQ((r = cli(with(port(sim), {"download", path("day2.csv")}))).code, 0) << r.err;
    EXPECT_EQ(archived(), both);

    r = cli({"archive", "list"});
    ASSERT_EQ(r.code, 0) << r.err;
    // With these sets: "7 records, 2 downloads", then one row "4 records (4 new)" and one "7
    // records (3 new)".
    EXPECT_NE(r.out.find("TQ60-01042: " + std::to_string(both.size()) + " records, 2 downloads"), std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find("complete  " + std::to_string(day1.size()) + " records (" + std::to_string(day1.size()) + " new)"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("complete  " + std::to_string(both.size()) + " records (" +
                         std::to_string(both.size() - day1.size()) + " new)"),
              std::string::npos)
        << r.out;

    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> expected;
    };
    // The second case selects only the second day's records, the slice of `both` from index
    // day1.size() = 4 to the end.
    const Case cases[] = {
        {"everything: byte for byte the second download's file", {}, both},
        {"one instrument and a day",
         {"--serial", "TQ60-01042", "--from", "2010-04-08", "--to", "2010-04-08"},
         std::vector<std::string>(both.begin() + static_cast<long>(day1.size()), both.end())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--time-format", "24h", "archive", "export", path("export.csv")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ((r = cli(args)).code, 0) << r.err;
        EXPECT_EQ(slurp(path("export.csv")), csvOf(c.expected));
        EXPECT_NE(r.err.find("Exported " + std::to_string(c.expected.size()) + " records into"), std::string::npos)
            << r.err;
    }

    // Nothing selected, or a selection that is not one.
    EXPECT_EQ(cli({"archive", "export", path("x.csv"), "--serial", "TQ60-99999"}).code, 8);
    // Exit 2 marks a usage error (a date that is not ISO, a .doc target, an unknown subcommand)
    // and 8 an empty selection; none of these creates the file.
    EXPECT_EQ(cli({"archive", "export", path("x.csv"), "--from", "8 April"}).code, 2);
    EXPECT_EQ(cli({"archive", "export", path("x.doc")}).code, 2);
    EXPECT_EQ(cli({"archive", "remove"}).code, 2);
    EXPECT_FALSE(fs::exists(path("x.csv")));
}

// A download killed (SIGKILL) in the middle: the archive is sound and holds
// every packet that it held before the kill.
TEST_F(CliArchive, ADownloadKilledInTheMiddleLeavesEveryArrivedPacketInASoundArchive) {
    tq60sim::SimOptions o;
    o.clock = 322304984;
    SimulatedTQ60 sim(o);  // at the wire's pace: 300 records take about three seconds
    // Paced at the wire's speed, so the download is still running while the test polls.
    sim.generateRecords(300);
    auto child = std::make_unique<testsupport::ChildProcess>(testpaths::kCli,
                                                             with(port(sim), {"download", path("records.csv")}), dir_);
    std::vector<std::string> before;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Reads the archive every 20 ms while the child writes it, until at least 60 records are
    // visible or 30 seconds pass.
    while (before.size() < 60 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fs::exists(archiveFile())) before = archived();
    }
    // SIGKILL cannot be caught, so the child gets no chance to finish or close anything before it
    // stops.
    child->signal(SIGKILL);
    child->wait();
    ASSERT_GE(before.size(), 60u) << child->errSoFar();
    // Fewer than 300 records proves the kill landed in the middle of the download.
    ASSERT_LT(before.size(), 300u) << "the download ended before the kill";

    tq60::archive::SqliteArchive store(archiveFile());
    EXPECT_EQ(store.integrityCheck(), "ok");
    const std::vector<std::string> after = archived();
    // Records committed between the last poll and the kill may add to the archive, but what was
    // already visible must stay unchanged, as a prefix.
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + static_cast<long>(before.size())), before);
    // The test expects the archive to grow only in whole groups of 30 records, so a kill never
    // leaves part of a group.
    EXPECT_EQ(after.size() % 30, 0u);
    const std::vector<std::string> all = sim.records();
    // What survives is exactly the simulator's first after.size() records, in order.
    EXPECT_EQ(after, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(after.size())));
    // The kill left the download row in its Running state, since nothing marked it as ended.
    EXPECT_EQ(store.downloads().at(0).state, tq60::archive::DownloadState::Running);  // it never ended
}

}  // namespace
