// Downloads into the record archive, against the simulated TQ-60 over a
// pseudo-terminal: every packet committed as it arrives, a second download
// adding only what is new, a pulled cable keeping what came, and an archive
// that cannot be updated or is damaged never failing the download.
#include "Connection.h"
#include "Download.h"
#include "GenOutputTable.h"
#include "Selection.h"
#include "SimLink.h"
#include "SqliteArchive.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tq60;
using tq60sim::SimulatedTQ60;

namespace {

auto* const kScratchHome = ::testing::AddGlobalTestEnvironment(new testsupport::ScratchHome);

// Opens a second, independent SqliteArchive on the file and collects each record line in the order
// forEachRecord yields it. Because it is a connection of its own, the progress hook in the first
// test can call it mid-transfer and count only what the download has already committed.
std::vector<std::string> archivedLines(const std::string& file) {
    archive::SqliteArchive store(file);
    std::vector<std::string> out;
    store.forEachRecord({}, [&](const archive::RecordRow& r) { out.push_back(r.line); });
    return out;
}

// Each test starts with its own temporary directory (path() resolves names inside it), an archive
// path there that may not exist yet, and a new simulator. So no records, faults or command counts
// carry over between tests.
class DownloadArchiveTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        archiveFile = path("archive.sqlite");
        tq60sim::SimOptions o;
        o.pace = false;
        sim = std::make_unique<SimulatedTQ60>(o);
    }

    // Opens and prepares a link to the simulator. If the link cannot be opened, the EXPECT below
    // records the failure with its detail and nullptr is returned. Callers then stop with
    // ASSERT_TRUE, or downloadWith returns an empty outcome.
    std::unique_ptr<orva::SerialComm> connect(orva::LinkHooks hooks = {}) {
        orva::LinkOptions o = testing_support::simOptions(*sim, std::move(hooks));
        // Short enough that, after the pulled-cable fault silences the line, the download gives up
        // quickly instead of waiting long.
        o.timeout = 0.6;
        ConnectOutcome opened = openLink(o);
        EXPECT_EQ(opened.status, ConnectOutcome::Status::Connected) << opened.detail;
        if (!opened.link) return nullptr;
        prepareLink(*opened.link, false);
        return std::move(opened.link);
    }

    // resume is set, so a download may take its start from what the archive already holds; the
    // carried counts in later tests depend on this. chooseFile ignores the device info and always
    // answers path(name). name is captured by value, so the lambda does not depend on the caller's
    // string.
    DownloadOutcome downloadInto(orva::SerialComm& link, const std::string& name) {
        DownloadRequest request;
        request.archivePath = archiveFile;
        request.resume = true;
        request.chooseFile = [this, name](const orva::DeviceInfo&) { return std::optional<std::string>(path(name)); };
        return download(link, request);
    }

    // A download of `records` into `name` over a new connection, the
    // instrument given `faults` once connected.
    DownloadOutcome downloadWith(const std::vector<std::string>& records, const tq60sim::Faults& faults,
                                 const std::string& name) {
        // Records are set before connecting, but faults only after, so opening and preparing the
        // link run fault-free. A silence or bad checksum then hits only the transfer itself.
        sim->setRecords(records);
        auto link = connect();
        // A default outcome, so the caller's status check fails; connect() has already reported
        // why.
        if (!link) return {};
        sim->setFaults(faults);
        return downloadInto(*link, name);
    }

    // What a full download of `lines` writes into a .csv file.
    std::string csvOf(const std::vector<std::string>& lines) {
        const std::string file = path("reference.csv");
        // The reference is produced by the same table writer a download uses. A byte comparison
        // with it therefore shows that a resumed or repeated download wrote exactly what a single
        // full download would.
        GenOutputTable(lines, file);
        std::string bytes = testsupport::slurp(file);
        // Removed once read, so the temporary directory holds only the files the tests check.
        std::filesystem::remove(file);
        return bytes;
    }

    std::unique_ptr<SimulatedTQ60> sim;
    // Reassigned mid-test by the damaged-archive test. downloadInto reads it on each call, so the
    // next download uses the new path.
    std::string archiveFile;
};

TEST_F(DownloadArchiveTest, EachPacketIsCommittedAsItArrivesAndTheNextDownloadAddsOnlyWhatIsNew) {
    // With 30 records per packet, as the later tests show, 95 records arrive as 30 + 30 + 30 + 5.
    const std::vector<std::string> first = tq60sim::generateRecords(95);  // four packets
    sim->setRecords(first);
    // While the transfer runs, another reader of the archive sees every packet accepted so far.
    std::vector<std::pair<int, size_t>> seen;
    orva::LinkHooks hooks;
    // On every progress report, the archive is reopened and its line count stored beside
    // ratio.first. The loop below requires the two to match at every report.
    hooks.progress = [&](double, double, std::pair<int, int> ratio) {
        seen.emplace_back(ratio.first, archivedLines(archiveFile).size());
    };
    auto link = connect(hooks);
    ASSERT_TRUE(link);
    const DownloadOutcome one = downloadInto(*link, "first.csv");
    ASSERT_EQ(one.status, DownloadOutcome::Status::Done);
    EXPECT_TRUE(one.archived);
    EXPECT_EQ(one.newRecords, 95);
    EXPECT_TRUE(one.notices.empty());
    // At least three reports, so the matching is seen at more than one point of the transfer.
    ASSERT_GE(seen.size(), 3u);
    // At each report the archive already holds exactly as many records as have been received. So a
    // packet is committed before the next progress report, not at the end of the download.
    for (const auto& [received, archived] : seen) EXPECT_EQ(archived, static_cast<size_t>(received));
    EXPECT_EQ(archivedLines(archiveFile), first);

    // Ten more records measured, nothing erased: the next download archives only those.
    std::vector<std::string> more = first;
    // Ids continue from 96, right after the 95 already on the instrument, and the start time is
    // moved later. Together these make the instrument's memory look as though it had only grown.
    tq60sim::GeneratorOptions later;
    later.firstId = 96;
    later.startTime = 323952597 + 86400;
    for (const std::string& r : tq60sim::generateRecords(10, later)) more.push_back(r);
    sim->setRecords(more);
    // The same open link is reused. With resume on, the 95 records already archived are
    // recognised, and only the 10 new ones are counted and stored.
    const DownloadOutcome two = downloadInto(*link, "second.csv");
    ASSERT_EQ(two.status, DownloadOutcome::Status::Done);
    EXPECT_EQ(two.newRecords, 10);
    EXPECT_EQ(archivedLines(archiveFile), more);

    archive::SqliteArchive store(archiveFile);
    // One row per download, in the order they were made; both downloads here must end Complete.
    const auto downloads = store.downloads();
    ASSERT_EQ(downloads.size(), 2u);
    for (const auto& d : downloads) {
        EXPECT_EQ(d.serial, "TQ60-01042");
        EXPECT_EQ(d.firmware, "TQ60 1.53.4");
        EXPECT_EQ(d.state, archive::DownloadState::Complete);
        EXPECT_FALSE(d.utilityVersion.empty());
        EXPECT_FALSE(d.ended.empty());
    }
    // announced and received count the whole memory, 95 + 10 = 105. newRecords counts only the 10
    // the archive did not yet have.
    EXPECT_EQ(downloads[1].announced, 105);
    EXPECT_EQ(downloads[1].received, 105);
    EXPECT_EQ(downloads[1].newRecords, 10);
}

TEST_F(DownloadArchiveTest, APulledCableKeepsEveryPacketThatArrived) {
    // 300 records are ten packets of 30.
    const std::vector<std::string> records = tq60sim::generateRecords(300);  // ten packets
    tq60sim::Faults pulled;
    pulled.silenceAfterBytes = 12000;  // about half
    const DownloadOutcome out = downloadWith(records, pulled, "records.csv");
    EXPECT_EQ(out.status, DownloadOutcome::Status::LostConnection);
    // The cut leaves no output file behind, yet the outcome still reports that the archive was
    // updated.
    EXPECT_FALSE(std::filesystem::exists(path("records.csv")));
    EXPECT_TRUE(out.archived);

    const std::vector<std::string> kept = archivedLines(archiveFile);
    // At least two whole packets (60 records) must have arrived before the cut, and fewer than all
    // 300.
    ASSERT_GE(kept.size(), 60u);
    ASSERT_LT(kept.size(), records.size());
    // The count is a multiple of 30: only whole packets are kept, never part of one. For example,
    // 180 kept records means six packets.
    EXPECT_EQ(kept.size() % 30, 0u);
    // What was kept is exactly the first records, in order, with none skipped.
    EXPECT_EQ(kept, std::vector<std::string>(records.begin(), records.begin() + static_cast<long>(kept.size())));
    EXPECT_EQ(out.newRecords, static_cast<int>(kept.size()));
    archive::SqliteArchive store(archiveFile);
    ASSERT_EQ(store.downloads().size(), 1u);
    EXPECT_EQ(store.downloads()[0].state, archive::DownloadState::Broken);
    // The cut marks the download Broken, but it leaves the database itself intact.
    EXPECT_EQ(store.integrityCheck(), "ok");
}

TEST_F(DownloadArchiveTest, ABrokenDownloadGoesOnWhereItStoppedAndTheFileIsAFullDownloads) {
    const std::vector<std::string> records = tq60sim::generateRecords(300);
    tq60sim::Faults pulled;
    pulled.silenceAfterBytes = 12000;  // about half
    ASSERT_EQ(downloadWith(records, pulled, "records.csv").status, DownloadOutcome::Status::LostConnection);
    const size_t kept = archivedLines(archiveFile).size();
    ASSERT_GE(kept, 60u);
    // Faults are cleared before reconnecting, so this second download runs to the end.
    sim->setFaults({});
    auto link = connect();
    ASSERT_TRUE(link);
    // Acks already sent during the broken download are set aside, so the difference below counts
    // only this download's packets.
    const int acksBefore = sim->commandCount("ack");
    const DownloadOutcome out = downloadInto(*link, "records.csv");
    ASSERT_EQ(out.status, DownloadOutcome::Status::Done);
    // Only the tail crossed the line. Still, the file is byte for byte what a single full download
    // of all 300 records writes, so the carried records are written from the archive.
    EXPECT_EQ(testsupport::slurp(path("records.csv")), csvOf(records));
    EXPECT_EQ(out.carried, static_cast<int>(kept));
    EXPECT_EQ(out.announced, 300);
    EXPECT_EQ(out.received, 300);
    EXPECT_TRUE(out.erase.offered);
    // Only the rest crossed the line: the packets after the kept ones (and the terminator).
    EXPECT_EQ(sim->commandCount("dump -range " + std::to_string(kept) + " 30"), 1);
    EXPECT_EQ(sim->commandCount("dump -range " + std::to_string(kept + 1) + " 30"), 1);
    // One ack per packet still to come, found by rounding up. With kept = 180, (300 - 180 + 29) /
    // 30 = 149 / 30 = 4. Because kept is a whole number of packets, this equals (300 - kept) / 30.
    EXPECT_EQ(sim->commandCount("ack") - acksBefore, static_cast<int>((300 - kept + 29) / 30));
    EXPECT_EQ(archivedLines(archiveFile), records);
    archive::SqliteArchive store(archiveFile);
    const auto downloads = store.downloads();
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[1].state, archive::DownloadState::Complete);
    // The second download's row counts the carried records and lists all 300 lines as its own,
    // though only the tail was received this time.
    EXPECT_EQ(downloads[1].carried, static_cast<int>(kept));
    EXPECT_EQ(downloads[1].received, 300);
    EXPECT_EQ(store.downloadLines(downloads[1].id), records);
}

TEST_F(DownloadArchiveTest, AnInstrumentErasedSinceIsDownloadedWhole) {
    const std::vector<std::string> first = tq60sim::generateRecords(95);
    // A different seed and a later start make the erased memory's records differ from the first
    // 95, even though their ids restart at 1.
    tq60sim::GeneratorOptions other;
    other.seed = 9;
    other.startTime = 323952597 + 7 * 86400;
    struct Case {
        const char* what;
        std::vector<std::string> after;  // the memory after the erase: ids from 1 again
    };
    // Both sizes are tried because the record count alone cannot show an erase. 120 is more than
    // the 95 archived, just as a memory that had only grown would be.
    const Case cases[] = {
        {"fewer records than before", tq60sim::generateRecords(40, other)},
        {"more records than before", tq60sim::generateRecords(120, other)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh archive that holds one complete download of the first 95
        // records.
        std::filesystem::remove(archiveFile);
        sim->setRecords(first);
        auto link = connect();
        ASSERT_TRUE(link);
        ASSERT_EQ(downloadInto(*link, "first.csv").status, DownloadOutcome::Status::Done);
        sim->setRecords(c.after);
        const DownloadOutcome out = downloadInto(*link, "after.csv");
        ASSERT_EQ(out.status, DownloadOutcome::Status::Done);
        // Nothing is carried from the archive: the whole new memory is downloaded and counted as
        // new.
        EXPECT_EQ(out.carried, 0);
        EXPECT_EQ(out.newRecords, static_cast<int>(c.after.size()));
        EXPECT_EQ(testsupport::slurp(path("after.csv")), csvOf(c.after));
        std::vector<std::string> both = first;
        both.insert(both.end(), c.after.begin(), c.after.end());
        // The old records stay and the new ones follow them. That is 95 + 40 = 135 lines in the
        // first case and 95 + 120 = 215 in the second.
        EXPECT_EQ(archivedLines(archiveFile), both);  // nothing lost, nothing twice
    }
}

TEST_F(DownloadArchiveTest, ADamagedPacketIsNotArchivedAndTheDownloadIsBroken) {
    // 90 records are three packets of 30.
    const std::vector<std::string> records = tq60sim::generateRecords(90);
    tq60sim::Faults damaged;
    // Every copy of this packet fails its checksum, retries included. The expected lines below
    // show it is the second packet, records 31 to 60.
    damaged.badChecksumPacket = 1;
    damaged.badChecksumAlways = true;
    const DownloadOutcome out = downloadWith(records, damaged, "records.csv");
    EXPECT_EQ(out.status, DownloadOutcome::Status::Incomplete);
    // The first and third packets are archived and the bad packet is left out, so 60 lines are
    // kept with a gap in the middle.
    std::vector<std::string> expected(records.begin(), records.begin() + 30);
    expected.insert(expected.end(), records.begin() + 60, records.end());
    EXPECT_EQ(archivedLines(archiveFile), expected);
    {
        archive::SqliteArchive store(archiveFile);
        EXPECT_EQ(store.downloads().at(0).state, archive::DownloadState::Broken);
        // The broken row is also marked not sound, since it has a gap.
        EXPECT_FALSE(store.downloads().at(0).sound);
    }
    // A download with a gap is no base to go on from: the next one is whole.
    const DownloadOutcome again = downloadWith(records, {}, "again.csv");
    ASSERT_EQ(again.status, DownloadOutcome::Status::Done);
    // No records are carried from the download that has a gap. The archive then ends up holding
    // the 90 records exactly once each, in order, with the missing 30 filled in and none repeated.
    EXPECT_EQ(again.carried, 0);
    EXPECT_EQ(testsupport::slurp(path("again.csv")), csvOf(records));
    EXPECT_EQ(archivedLines(archiveFile), records);
}

// The archive never fails a download: the file is written and the user told.
TEST_F(DownloadArchiveTest, AnArchiveThatCannotBeUpdatedOrIsDamagedIsToldAndTheFileWritten) {
    const std::vector<std::string> records = tq60sim::generateSets(3);
    sim->setRecords(records);
    auto link = connect();
    ASSERT_TRUE(link);

    // A directory stands at the archive path, so no database file can be created there.
    std::filesystem::create_directories(path("a folder"));
    archiveFile = path("a folder");  // no database can be opened there
    DownloadOutcome out = downloadInto(*link, "one.csv");
    EXPECT_EQ(out.status, DownloadOutcome::Status::Done);
    EXPECT_TRUE(std::filesystem::exists(path("one.csv")));
    // The CSV file is still written and the outcome is Done. The archive's failure shows up only
    // as archived being false and as a single warning.
    EXPECT_FALSE(out.archived);
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].kind, Notice::Kind::Warning);
    EXPECT_EQ(out.notices[0].title, "Record Archive");
    EXPECT_NE(out.notices[0].text.find("could not be updated"), std::string::npos) << out.notices[0].text;
    // The offer to erase the instrument is still made, even though the archive was not updated.
    EXPECT_TRUE(out.erase.offered);

    archiveFile = path("damaged.sqlite");
    // 4096 filler bytes stand in for the archive. They are not a database the download can use.
    testsupport::writeFile(archiveFile, std::string(4096, '\x17'));
    out = downloadInto(*link, "two.csv");
    EXPECT_EQ(out.status, DownloadOutcome::Status::Done);
    // The damaged file is set aside under a name beginning "damaged.sqlite.damaged-", which the
    // notice mentions. A new archive at the original path then receives this download's records,
    // and only these.
    EXPECT_TRUE(out.archived);
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].kind, Notice::Kind::Info);
    EXPECT_NE(out.notices[0].text.find("damaged.sqlite.damaged-"), std::string::npos) << out.notices[0].text;
    EXPECT_EQ(archivedLines(archiveFile), records);
    // Told once: the next download finds a sound archive.
    out = downloadInto(*link, "three.csv");
    EXPECT_TRUE(out.notices.empty());
}

TEST_F(DownloadArchiveTest, ADownloadWithoutAnArchivePathKeepsItInTheDataFolder) {
    sim->setRecords(tq60sim::generateSets(2));
    auto link = connect();
    ASSERT_TRUE(link);
    // No archivePath and no resume are given. The archive then goes to archive.sqlite in the
    // utility's data folder, which lies inside the scratch home set up for the whole test program.
    DownloadRequest request;
    request.chooseFile = [this](const orva::DeviceInfo&) { return std::optional<std::string>(path("r.csv")); };
    const DownloadOutcome out = download(*link, request);
    EXPECT_TRUE(out.archived);
    EXPECT_TRUE(std::filesystem::exists(testsupport::ScratchHome::utilityDataDir() / "archive.sqlite"));
}

}  // namespace
