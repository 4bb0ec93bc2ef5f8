// The record archive: packets kept once however often downloaded, the
// downloads and instruments listed, selections by instrument, date and
// annotation, a writer killed in the middle, and a damaged file set aside.
#include "RecordFields.h"
#include "Selection.h"
#include "SqliteArchive.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tq60::archive;
using testsupport::slurp;

namespace {

// 2010-04-07 10:49:57 of the instrument's clock, and a day later.
constexpr std::int64_t kDay1 = 323952597;
// kDay2 is exactly 86400 seconds after kDay1, so selections by date can tell the two days apart.
constexpr std::int64_t kDay2 = kDay1 + 24 * 3600;

std::string abv(int id, std::int64_t seconds) {
    return std::to_string(id) + ",ABV," + std::to_string(seconds) + ",1.00,2.00,3.00,4.00,5.00,6.00,7.00,8.00,9.00";
}
std::string blw(int id, std::int64_t seconds) {
    return std::to_string(id) + ",BLW," + std::to_string(seconds) + ",1.50,2.00,3.00,4.00,5.00,6.00,7.00,8.00,9.00";
}
// In the selection test, the raw argument of a SUM names the first reading of its set, and the
// note ends the line as the annotation.
std::string sum(int id, int raw, std::int64_t seconds, const std::string& note) {
    return std::to_string(id) + ",SUM," + std::to_string(seconds) + ",5.00,5.00,0.974,0.03,0.98,0.02,43," +
           std::to_string(raw) + ",47,-117," + note;
}

DownloadStart startOf(const std::string& serial, int announced = 0) {
    DownloadStart s;
    s.serial = serial;
    s.started = utcNow();
    s.utilityVersion = "1.4";
    s.firmware = "TQ-60 v2.1";
    s.announced = announced;
    s.clockDrift = -37.5;
    return s;
}

// Collects the lines in the order selectRecords hands them over, so the checks below test the
// order as well as the content.
std::vector<std::string> lines(ArchiveStore& store, const Selection& sel = {}) {
    std::vector<std::string> out;
    selectRecords(store, sel, [&](const RecordRow& r) { out.push_back(r.line); });
    return out;
}

class Archive : public testsupport::TempDirTest {
protected:
    std::string file() const { return path("archive.sqlite"); }
};

TEST_F(Archive, KeepsEachRecordOnceAndEveryDownloadWithWhatItBrought) {
    SqliteArchive store(file());
    const std::vector<std::string> first{abv(1, kDay1), blw(2, kDay1 + 6), sum(3, 1, kDay1 + 9, "north row")};
    const std::int64_t d1 = store.beginDownload(startOf("01042", 3));
    // The "\r\n" of the first line is not part of the stored record: the same line without it is
    // later counted as already known.
    const PacketAdded a1 = store.addPacket(d1, {first[0] + "\r\n", first[1]});
    EXPECT_EQ(a1.added, 2);
    // Only the one real line is added. The empty and all-blank lines count neither as added nor as
    // received, as downloads[0].received == 3 shows below.
    EXPECT_EQ(store.addPacket(d1, {first[2], "", "  "}).added, 1);  // blank lines are no records
    store.endDownload(d1, DownloadState::Complete, utcNow());

    // The next field day, without an erase: the same three and two new ones.
    const std::int64_t d2 = store.beginDownload(startOf("01042", 5));
    const PacketAdded a2 = store.addPacket(d2, {first[0], first[1], first[2], abv(4, kDay2)});
    // Of the four lines, three were stored by the first download of the same instrument, so only
    // abv(4, kDay2) is new.
    EXPECT_EQ(a2.added, 1);
    EXPECT_EQ(a2.known, 3);
    // After an erase the ids start again: record 1 with other content is a new record.
    store.addPacket(d2, {abv(1, kDay2 + 60)});
    // Left running: the program ended in it.

    EXPECT_EQ(lines(store),
              (std::vector<std::string>{first[0], first[1], first[2], abv(4, kDay2), abv(1, kDay2 + 60)}));
    // A download's lines include the records it brought that were already known, not only the ones
    // it added.
    EXPECT_EQ(store.downloadLines(d2),
              (std::vector<std::string>{first[0], first[1], first[2], abv(4, kDay2), abv(1, kDay2 + 60)}));

    const std::vector<DownloadRow> downloads = store.downloads();
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].state, DownloadState::Complete);
    EXPECT_FALSE(downloads[0].ended.empty());
    EXPECT_EQ(downloads[0].received, 3);
    EXPECT_EQ(downloads[0].newRecords, 3);
    EXPECT_EQ(downloads[0].firmware, "TQ-60 v2.1");
    EXPECT_EQ(downloads[0].utilityVersion, "1.4");
    EXPECT_EQ(downloads[0].clockDrift, -37.5);
    EXPECT_EQ(downloads[1].state, DownloadState::Running);
    EXPECT_EQ(downloads[1].announced, 5);
    // d2 received 4 + 1 lines, and two of them were new: abv(4, kDay2) and the changed record 1.
    EXPECT_EQ(downloads[1].received, 5);
    EXPECT_EQ(downloads[1].newRecords, 2);

    // A second instrument may hold the very same lines: its own records.
    const std::int64_t other = store.beginDownload(startOf("00007"));
    EXPECT_EQ(store.addPacket(other, {first[0]}).added, 1);
    const std::vector<InstrumentRow> instruments = store.instruments();
    ASSERT_EQ(instruments.size(), 2u);
    EXPECT_EQ(instruments[0].serial, "00007");
    // In this case the instruments are listed by serial, "00007" before "01042".
    EXPECT_EQ(instruments[1].serial, "01042");
    EXPECT_EQ(instruments[1].downloads, 2);
    // The 5 records are the 3 from the first download plus the 2 new ones from the second; the
    // repeated lines are not counted twice.
    EXPECT_EQ(instruments[1].records, 5);
    EXPECT_EQ(store.downloads(std::string("00007")).size(), 1u);
    EXPECT_EQ(store.integrityCheck(), "ok");
}

// The first store is destroyed without endDownload, and the reopened archive still accepts packets
// for the same download id.
TEST_F(Archive, AWriterReopeningTheArchiveGoesOnWhereItsDownloadStood) {
    std::int64_t d = 0;
    {
        SqliteArchive store(file());
        d = store.beginDownload(startOf("01042"));
        store.addPacket(d, {abv(1, kDay1)});
    }
    SqliteArchive again(file());
    again.addPacket(d, {abv(2, kDay1 + 5)});
    EXPECT_EQ(again.downloadLines(d), (std::vector<std::string>{abv(1, kDay1), abv(2, kDay1 + 5)}));
}

TEST_F(Archive, SelectsByInstrumentDateAndTheAnnotationOfWholeSets) {
    SqliteArchive store(file());
    const std::int64_t a = store.beginDownload(startOf("A"));
    store.addPacket(a, {abv(1, kDay1), blw(2, kDay1 + 5), sum(3, 1, kDay1 + 9, "North Row"),  //
                        abv(4, kDay1 + 20), blw(5, kDay1 + 25), sum(6, 4, kDay1 + 29, "south"), abv(7, kDay2),
                        sum(8, 7, kDay2 + 3, "north field")});
    const std::int64_t b = store.beginDownload(startOf("B"));
    store.addPacket(b, {abv(1, kDay2), sum(2, 1, kDay2 + 4, "")});

    struct Case {
        const char* what;
        Selection selection;
        std::vector<std::string> expected;
    };
    Selection one;
    one.serial = "B";
    Selection day2;
    // With a start date only, both instruments' records of the second day are returned, A's before
    // B's.
    day2.fromDate = "2010-04-08";
    Selection day1;
    day1.serial = "A";
    // A to-date covers the whole of that day, up to the record at kDay1 + 29.
    day1.toDate = "2010-04-07";
    Selection north;
    // "NORTH" matches both "North Row" and "north field" in any letter case. The "south" and empty
    // annotations are left out, along with the readings of their sets.
    north.annotation = "NORTH";
    Selection northOnDay2 = north;
    northOnDay2.fromDate = "2010-04-08";
    northOnDay2.toDate = "2010-04-08";
    const Case cases[] = {
        {"one instrument", one, {abv(1, kDay2), sum(2, 1, kDay2 + 4, "")}},
        {"from a date",
         day2,
         {abv(7, kDay2), sum(8, 7, kDay2 + 3, "north field"), abv(1, kDay2), sum(2, 1, kDay2 + 4, "")}},
        {"to a date, the whole day",
         day1,
         {abv(1, kDay1), blw(2, kDay1 + 5), sum(3, 1, kDay1 + 9, "North Row"), abv(4, kDay1 + 20), blw(5, kDay1 + 25),
          sum(6, 4, kDay1 + 29, "south")}},
        {"an annotation, any case, with the readings of its sets",
         north,
         {abv(1, kDay1), blw(2, kDay1 + 5), sum(3, 1, kDay1 + 9, "North Row"), abv(7, kDay2),
          sum(8, 7, kDay2 + 3, "north field")}},
        {"annotation and dates", northOnDay2, {abv(7, kDay2), sum(8, 7, kDay2 + 3, "north field")}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines(store, c.selection), c.expected) << c.what;

    // A date with missing zero padding, an impossible day, another format or trailing text each
    // throws ArchiveError instead of selecting nothing.
    for (const char* bad : {"2010-4-8", "2010-02-30", "08.04.2010", "2010-04-08x"}) {
        Selection s;
        s.fromDate = bad;
        EXPECT_THROW(lines(store, s), ArchiveError) << bad;
    }
}

TEST(RecordFieldsTest, ReadsTheFieldsTheArchiveSelectsBy) {
    const RecordFields s = recordFields("358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,row, west");
    EXPECT_EQ(s.recordId, 358);
    EXPECT_EQ(s.deviceSeconds, 323952604);
    EXPECT_EQ(s.rawRecordId, 351);
    EXPECT_EQ(s.annotation, "row, west");  // a comma in the annotation is part of it
    // An id and a time that are not numbers leave those fields unset, and no exception is thrown.
    const RecordFields odd = recordFields("x1,ABV,soon");
    EXPECT_FALSE(odd.recordId);
    EXPECT_FALSE(odd.deviceSeconds);
    EXPECT_EQ(trimmedLine(" \t1,ABV,2\r\n"), "1,ABV,2");
}

// A writer killed (SIGKILL) in the middle of its packets: every packet it
// reported committed is there, and the file is sound.
TEST_F(Archive, AWriterKilledInTheMiddleLosesNoCommittedPacket) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes endlessly: it ends only by the kill, or by _exit when a write or the
    // archive fails, so it never returns into the test framework.
    if (child == 0) {
        ::close(pipeFds[0]);
        try {
            SqliteArchive store(file());
            const std::int64_t d = store.beginDownload(startOf("01042"));
            for (int packet = 0;; ++packet) {
                std::vector<std::string> records;
                // Ids count up from 1 and seconds from kDay1 without gaps, so the final check can
                // rebuild every expected line from its position.
                for (int i = 0; i < 30; ++i) records.push_back(abv(packet * 30 + i + 1, kDay1 + packet * 30 + i));
                store.addPacket(d, records);
                const int done = packet + 1;
                // A packet's number is reported only after addPacket has returned, so every
                // reported packet counts as committed.
                if (::write(pipeFds[1], &done, sizeof done) != sizeof done) ::_exit(2);
            }
        } catch (...) {
            ::_exit(3);
        }
    }
    ::close(pipeFds[1]);
    int committed = 0;
    // The parent waits until the child has reported at least 40 packets, then kills it while it is
    // still writing.
    while (committed < 40 && ::read(pipeFds[0], &committed, sizeof committed) == sizeof committed) {}
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Reports written before the kill.
    for (int more = 0; ::read(pipeFds[0], &more, sizeof more) == sizeof more;) committed = more;
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
    ASSERT_GE(committed, 40);

    SqliteArchive store(file());
    EXPECT_EQ(store.integrityCheck(), "ok");
    const std::vector<std::string> kept = lines(store);
    // There may be more lines than reported, because a packet can commit before its report is
    // written.
    ASSERT_GE(kept.size(), static_cast<size_t>(committed) * 30);
    // The kept count is a multiple of 30 only when no packet was stored in part.
    EXPECT_EQ(kept.size() % 30, 0u) << "a packet is kept whole or not at all";
    for (int i = 0; i < committed * 30; ++i) EXPECT_EQ(kept[static_cast<size_t>(i)], abv(i + 1, kDay1 + i));
}

// A file that is no archive is moved aside (kept as it was) when opened, and
// a new archive started; damage deeper in the file is met by the call that
// reads it, and the file can then be moved aside.
TEST_F(Archive, ADamagedArchiveIsSetAsideAndANewOneStarted) {
    const std::string notAnArchive = path("not an archive.sqlite");
    testsupport::writeFile(notAnArchive, std::string(5000, 'x'));
    // The constructor throws on a file that is not an archive. openSqliteArchive instead moves the
    // file aside, bytes unchanged, and starts an empty archive in its place.
    EXPECT_THROW(SqliteArchive{notAnArchive}, DamagedArchive);
    OpenedArchive opened = openSqliteArchive(notAnArchive);
    ASSERT_TRUE(opened.store);
    ASSERT_FALSE(opened.setAside.empty());
    EXPECT_EQ(slurp(opened.setAside), std::string(5000, 'x'));
    EXPECT_TRUE(opened.store->instruments().empty());
    const std::int64_t d = opened.store->beginDownload(startOf("01042"));
    EXPECT_EQ(opened.store->addPacket(d, {abv(1, kDay1)}).added, 1);
    opened.store.reset();
    // After reset, the file at the old path is the new archive, so opening it again moves nothing
    // aside.
    EXPECT_TRUE(openSqliteArchive(notAnArchive).setAside.empty());  // sound now: nothing moved

    const std::string damagedPages = path("damaged pages.sqlite");
    {
        SqliteArchive store(damagedPages);
        const std::int64_t download = store.beginDownload(startOf("01042"));
        for (int packet = 0; packet < 40; ++packet) {
            std::vector<std::string> records;
            // Ids start at 0 here, unlike in the killed-writer test.
            for (int i = 0; i < 30; ++i) records.push_back(abv(packet * 30 + i, kDay1 + packet * 30 + i));
            store.addPacket(download, records);
        }
    }  // closed: the log written back into the file
    std::string bytes = slurp(damagedPages);
    ASSERT_GT(bytes.size(), 40000u);
    // Bytes 8192 to 39999 are overwritten with a pattern and the first 8192 bytes are left as they
    // were. Opening still succeeds, and the damage is met only when records are read.
    for (size_t i = 8192; i < 40000; ++i) bytes[i] = static_cast<char>(i * 7);
    testsupport::writeFile(damagedPages, bytes);
    {
        OpenedArchive damaged = openSqliteArchive(damagedPages);
        EXPECT_THROW(lines(*damaged.store), DamagedArchive);
    }
    // setAsideArchive returns the new path of the damaged file, whose contents are unchanged, and
    // frees the old path for a fresh archive.
    const std::string moved = setAsideArchive(damagedPages);
    EXPECT_EQ(slurp(moved), bytes);
    SqliteArchive fresh(damagedPages);
    EXPECT_TRUE(fresh.instruments().empty());
}

}  // namespace
