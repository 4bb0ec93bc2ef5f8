// Record files opened for viewing, without a display: raw record lines through
// the download's conversion, the .txt and .csv files the utility writes read
// back by their columns, and every line that cannot be read named.
#include "RecordFile.h"

#include "DelimitedText.h"
#include "RecordGenerator.h"
#include "TestSupport.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <sys/stat.h>

using namespace tq60;
using testsupport::TempDirTest;

namespace {

// Gathers every record that readDelimited hands to its callback, in the order read.
std::vector<orva::DelimitedRecord> records(std::string_view text, char sep = ',') {
    std::vector<orva::DelimitedRecord> out;
    orva::readDelimited(text, sep, [&](const orva::DelimitedRecord& r) { out.push_back(r); });
    return out;
}

// Every cell of a table as shown, row by row.
std::vector<std::vector<std::string>> cells(const orva::TableModel& t) {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : *t.data) {
        out.emplace_back();
        for (const auto& c : row) out.back().push_back(orva::cellText(c));
    }
    return out;
}

// Binary mode keeps "\r\n" and every other byte exactly as given.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

TEST(DelimitedText, QuotedFieldsAsTheWritersQuoteThem) {
    auto r = records("a,\"b,c\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",x,\nlast");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].fields, (std::vector<std::string>{"a", "b,c", "say \"hi\""}));
    EXPECT_EQ(r[1].fields, (std::vector<std::string>{"two\nlines", "x", ""}));
    EXPECT_EQ(r[1].line, 2);
    EXPECT_EQ(r[2].fields, std::vector<std::string>{"last"});
    EXPECT_EQ(r[2].line, 4);
    for (const auto& rec : r) EXPECT_EQ(rec.problem, "");

    // Broken records keep their line and reading goes on with the next line.
    r = records("ok\tfine\n\"x\"y\tz\nnext\tline\n\"open\tnever closed\nlast\tline", '\t');
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[1].problem, "text follows a closing quote");
    EXPECT_EQ(r[1].line, 2);
    EXPECT_EQ(r[2].fields, (std::vector<std::string>{"next", "line"}));
    EXPECT_EQ(r[2].line, 3);
    EXPECT_EQ(r[3].problem, "a quoted field is not closed");
    EXPECT_EQ(r[3].line, 4);
    EXPECT_EQ(r[4].fields, (std::vector<std::string>{"last", "line"}));
    EXPECT_EQ(r[4].line, 5);
}

TEST(RecordFile, WrittenDates) {
    const orva::OrvaDateTime pm{2012, 3, 5, 15, 4, 5};
    struct Case {
        const char* text;
        std::optional<orva::OrvaDateTime> when;
        bool twelve;
    };
    // Accepted forms: 12-hour, 24-hour and year-month-day. 29 Feb exists in 2012 but not in 2011.
    // An hour of 13 with PM, a month name that is not English, a time without seconds and a word
    // all fail.
    const std::vector<Case> cases{
        {"05 Mar 2012 03:04:05 PM", pm, true},
        {"05 Mar 2012 15:04:05", pm, false},
        {"2012-03-05 15:04:05", pm, false},
        {"29 Feb 2012 12:00:00 AM", orva::OrvaDateTime{2012, 2, 29, 0, 0, 0}, true},
        {"29 Feb 2011 12:00:00 AM", std::nullopt, false},
        {"05 Mar 2012 13:04:05 PM", std::nullopt, false},
        {"05 Mrz 2012 15:04:05", std::nullopt, false},
        {"05 Mar 2012 15:04", std::nullopt, false},
        {"General", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The flag is set to the opposite of the expected value, so a parse that succeeds must
        // write it.
        bool twelve = !c.twelve;
        EXPECT_EQ(parseWrittenDate(c.text, &twelve), c.when) << c.text;
        if (c.when) {
            EXPECT_EQ(twelve, c.twelve) << c.text;
        }
    }
}

class RecordFiles : public TempDirTest {};

TEST_F(RecordFiles, FilesTheUtilityWritesShowWhatTheDownloadShowed) {
    auto lines = tq60sim::generateSets(12);
    // An annotation the CSV writer must quote, and annotations a spreadsheet
    // would run as formulas: the files guard them, the viewer shows them as typed.
    const std::vector<std::string> annotations{"=HYPERLINK(\"http://x.example\",\"y\")",
                                               "+cmd|' /C calc'!A0",
                                               "-2+3",
                                               "@SUM(A1:A3)",
                                               "'=typed with its apostrophe",
                                               "row 3, \"east\""};
    std::size_t next = 0;
    // Puts one annotation on each of the first six SUM lines, in place of everything after the
    // last comma.
    for (auto& line : lines) {
        if (line.find(",SUM,") == std::string::npos || next == annotations.size()) continue;
        line = line.substr(0, line.rfind(',') + 1) + annotations[next++];
    }
    // The 12 generated sets must contain at least six SUM lines.
    ASSERT_EQ(next, annotations.size());
    const OutputTables expected = buildOutputTables(lines, kTimeFormat12h, true);
    struct Case {
        std::string name;
        const char* timeFormat;
        bool headers;
    };
    for (const Case& c : {Case{"a.txt", kTimeFormat12h, true}, Case{"b.csv", kTimeFormat24h, true},
                          Case{"c.csv", kTimeFormat12h, false}, Case{"d.txt", kTimeFormat24h, false}}) {
        SCOPED_TRACE(c.name);
        GenOutputTable(lines, path(c.name), c.timeFormat, c.headers);
        const std::string written = testsupport::slurp(path(c.name));
        // Every annotation that starts with =, +, - or @ is written with an apostrophe in front.
        // One that already starts with an apostrophe gets a second one, so taking off one when
        // reading gives back the text as typed.
        for (const char* guarded : {"'=HYPERLINK(", "'+cmd|", "'-2+3", "'@SUM(", "''=typed"})
            EXPECT_NE(written.find(guarded), std::string::npos) << guarded;
        // Every file is read with the 12-hour choice; the dates must still keep the style each
        // file was written with.
        const RecordFile file = readRecordFile(path(c.name), kTimeFormat12h);
        EXPECT_EQ(file.kind, RecordFile::Kind::Delimited);
        EXPECT_TRUE(file.unread.empty());
        EXPECT_EQ(cells(*file.tables.all), cells(*expected.all));
        EXPECT_EQ(cells(*file.tables.summary), cells(*expected.summary));
        EXPECT_EQ(file.tables.all->colLabels, expected.all->colLabels);
        // Dates keep the form the file was written with.
        EXPECT_EQ(file.tables.all->cellStyles.at(kColDateTime).numFormat, dateNumFormat(c.timeFormat));
        // A file read in full gives no notice.
        EXPECT_EQ(recordFileNotice(file, path(c.name)), std::nullopt);
    }

    // The record lines themselves, as tq60-cli saves them, with the date form asked for.
    std::string raw;
    // Raw record lines with CRLF endings, read with the 24-hour choice.
    for (const auto& l : lines) raw += l + "\r\n";
    write(path("records.raw"), raw);
    const RecordFile file = readRecordFile(path("records.raw"), kTimeFormat24h);
    EXPECT_EQ(file.kind, RecordFile::Kind::RecordLines);
    EXPECT_EQ(cells(*file.tables.all), cells(*expected.all));
    EXPECT_EQ(file.tables.all->cellStyles.at(kColDateTime).numFormat, dateNumFormat(kTimeFormat24h));
    EXPECT_EQ(recordFileSummary(file), std::to_string(lines.size()) + " records, 12 summaries");
}

TEST_F(RecordFiles, UnreadableLinesAreNamed) {
    auto lines = tq60sim::generateSets(3);
    // The line numbers as read: 1 is a record, 2 is empty, 3 is "0 80", 4 is a record, 5 is a
    // short SUM and 6 is an unknown type. The empty line is passed over and not reported.
    std::string raw = lines[0] + "\n\n" + "0 80\n" + lines[1] + "\n" + "7,SUM,323952597,1,2\n" + "8,XYZ,323952597,1\n";
    for (size_t i = 2; i < lines.size(); ++i) raw += lines[i] + "\n";
    const RecordFile file = parseRecordFile(raw, "saved.raw", kTimeFormat12h);
    ASSERT_EQ(file.unread.size(), 3u);
    EXPECT_EQ(file.unread[0].line, 3);
    EXPECT_EQ(file.unread[0].why, "not a record line");
    EXPECT_EQ(file.unread[1].line, 5);
    EXPECT_EQ(file.unread[1].why, "SUM needs 14 fields, got 5");
    EXPECT_EQ(file.unread[2].line, 6);
    EXPECT_EQ(file.unread[2].why, "unknown record type \"XYZ\"");
    EXPECT_EQ(file.tables.all->GetNumberRows(), static_cast<int>(lines.size()));
    EXPECT_EQ(recordFileSummary(file),
              std::to_string(lines.size()) + " records, 3 summaries; 3 lines could not be read");
    // The notice names the file without its folder and lists each unread line with its reason.
    const auto notice = recordFileNotice(file, "/data/saved.raw");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, Notice::Kind::Warning);
    EXPECT_EQ(notice->title, "Unreadable Lines");
    EXPECT_EQ(notice->text,
              "3 lines of saved.raw could not be read and are not shown:\n"
              "line 3: not a record line\n"
              "line 5: SUM needs 14 fields, got 5\n"
              "line 6: unknown record type \"XYZ\"");

    // A delimited file: a short row, an unknown type, a date that is none, an
    // unclosed quote; the rows around them are read.
    GenOutputTable(lines, path("good.csv"), kTimeFormat12h, true);
    std::string csv = testsupport::slurp(path("good.csv"));
    const std::string header = csv.substr(0, csv.find('\n') + 1);
    std::string body = csv.substr(header.size());
    const std::string row = body.substr(0, body.find('\n') + 1);
    std::string broken = row;
    broken.replace(0, 3, "XYZ");
    std::string badDate = row;
    badDate.replace(4, 2, "99");
    csv = header + row + "ABV,1,2\n" + broken + badDate + "SUM,\"open\n" + body;
    const RecordFile delimited = parseRecordFile(csv, "bad.csv", kTimeFormat12h);
    ASSERT_EQ(delimited.unread.size(), 4u);
    EXPECT_EQ(delimited.unread[0].line, 3);
    EXPECT_EQ(delimited.unread[0].why, "3 fields, 23 expected");
    EXPECT_EQ(delimited.unread[1].why, "unknown record type \"XYZ\"");
    EXPECT_NE(delimited.unread[2].why.find("is not a date and time"), std::string::npos);
    EXPECT_EQ(delimited.unread[3].line, 6);
    EXPECT_EQ(delimited.unread[3].why, "a quoted field is not closed");
    EXPECT_EQ(delimited.tables.all->GetNumberRows(), static_cast<int>(lines.size()) + 1);
}

TEST_F(RecordFiles, FilesWithoutRecords) {
    // A file with nothing but empty lines gives an Error notice that it holds no records.
    write(path("empty.raw"), "\n\n");
    auto notice = recordFileNotice(readRecordFile(path("empty.raw"), kTimeFormat12h), path("empty.raw"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, Notice::Kind::Error);
    EXPECT_EQ(notice->text, "empty.raw holds no TQ-60 records.");

    write(path("notes.txt"), "shopping list\nmilk\n");
    // In a file with text and no record line, the notice gives the count of lines with text and
    // the reason for the first.
    notice = recordFileNotice(readRecordFile(path("notes.txt"), kTimeFormat12h), path("notes.txt"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text,
              "No TQ-60 record could be read from notes.txt: none of its 2 lines with text is a record "
              "(line 1: not a record line).");

    // A missing file, and a CSV without a "Date and Time" column, throw RecordFileError rather
    // than giving a notice.
    EXPECT_THROW(readRecordFile(path("missing.raw"), kTimeFormat12h), RecordFileError);
    write(path("other.csv"), "Record Type,Something\nABV,1\n");
    try {
        readRecordFile(path("other.csv"), kTimeFormat12h);
        FAIL() << "a file without a date column was read";
    } catch (const RecordFileError& e) {
        EXPECT_NE(std::string(e.what()).find("has no \"Date and Time\" column"), std::string::npos) << e.what();
    }
}

TEST_F(RecordFiles, HugeMalformedLinesAreNamedByLengthAndNeverCopiedIntoTheLog) {
    const auto lines = tq60sim::generateSets(2);
    std::vector<std::string> logged;
    // Collects every log line written while the file is read; the sink is removed right after, so
    // later tests do not write into this vector.
    orva::setLogSink([&](const std::string& line) { logged.push_back(line); });
    {
        std::ofstream out(path("huge.raw"), std::ios::binary);
        out << lines[0] << "\n" << std::string(20u << 20, 'x') << "\n";  // 20 MB, no comma
        out << "5,ABV," << std::string(60000, '7') << "\n";              // malformed, under the bound
        for (std::size_t i = 1; i < lines.size(); ++i) out << lines[i] << "\n";
        // The lines are: 1 a record, 2 a 20 MiB line, 3 a malformed line of about 60 KB, then the
        // other records, then "pipe,nowhere", and last 3 MiB of commas with no line feed at the
        // end.
        out << "pipe,nowhere\n" << std::string(3u << 20, ',');  // no line feed at the end
    }
    const RecordFile file = readRecordFile(path("huge.raw"), kTimeFormat12h);
    orva::setLogSink({});
    EXPECT_EQ(file.tables.all->GetNumberRows(), static_cast<int>(lines.size()));
    ASSERT_EQ(file.unread.size(), 4u);
    EXPECT_EQ(file.unread[0].line, 2);
    // Lines longer than 65,536 bytes are reported only by their length. The 60 KB line is under
    // that bound and gets its own reason.
    EXPECT_EQ(file.unread[0].why, "longer than 65536 bytes");
    EXPECT_EQ(file.unread[1].line, 3);
    EXPECT_EQ(file.unread[3].line, static_cast<int>(lines.size()) + 4);
    EXPECT_EQ(file.unread[3].why, "longer than 65536 bytes");
    std::size_t longest = 0;
    for (const auto& l : logged) longest = std::max(longest, l.size());
    // No log line may pass the log's length bound by more than a small margin, and a cut line says
    // how many bytes it held in all.
    EXPECT_LE(longest, orva::kLongestLogLine + 64);
    const auto shortened = std::find_if(
        logged.begin(), logged.end(), [](const std::string& l) { return l.find("[shortened: ") != std::string::npos; });
    ASSERT_NE(shortened, logged.end());
    EXPECT_NE(shortened->find("bytes in all]"), std::string::npos);
}

TEST_F(RecordFiles, APipeIsRefusedNeverWaitedOn) {
    // Reading a FIFO would block until a writer came, so the reader must refuse it as not a
    // regular file.
    ASSERT_EQ(::mkfifo(path("pipe.raw").c_str(), 0600), 0);
    try {
        readRecordFile(path("pipe.raw"), kTimeFormat12h);
        FAIL() << "a pipe was read";
    } catch (const RecordFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open " + path("pipe.raw") + ": it is not a regular file.");
    }
}

TEST_F(RecordFiles, ManyBadLinesAreCountedOnlyTheFirstKeptAndLogged) {
    const auto lines = tq60sim::generateSets(2);
    constexpr int kBad = 60000;
    std::string raw = lines[0] + "\n", csvRows;
    // 60,000 bad lines between the first record and the rest, alternating between a short SUM and
    // a line that is not a record.
    for (int i = 0; i < kBad; ++i) raw += i % 2 ? "junk\n" : "9,SUM,1\n";  // no record line; a short SUM
    for (std::size_t i = 1; i < lines.size(); ++i) raw += lines[i] + "\n";
    write(path("bad.raw"), raw);
    GenOutputTable(lines, path("good.csv"), kTimeFormat12h, true);
    std::string csv = testsupport::slurp(path("good.csv"));
    for (int i = 0; i < kBad; ++i) csvRows += "ABV,1,2\n";
    // The CSV gets 60,000 rows of 3 cells each, placed between the header and the good rows.
    write(path("bad.csv"), csv.substr(0, csv.find('\n') + 1) + csvRows + csv.substr(csv.find('\n') + 1));

    for (const char* name : {"bad.raw", "bad.csv"}) {
        SCOPED_TRACE(name);
        orva::LogCapture log;
        const RecordFile file = readRecordFile(path(name), kTimeFormat12h);
        EXPECT_EQ(file.tables.all->GetNumberRows(), static_cast<int>(lines.size()));
        EXPECT_EQ(file.unreadCount, std::size_t(kBad));
        ASSERT_EQ(file.unread.size(), kLeftOutKept);
        EXPECT_EQ(file.unread.front().line, 2);
        EXPECT_EQ(file.unread.back().line, 21);
        // The log stays short too, and its last entries say the rest is not logged.
        EXPECT_LT(log.lines().size(), 2 * kLeftOutKept + 5);
        EXPECT_TRUE(log.contains("not logged")) << log.lines().back();
        EXPECT_NE(recordFileSummary(file).find("; 60,000 lines could not be read"), std::string::npos);
        const auto notice = recordFileNotice(file, name);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text.substr(0, notice->text.find(':')),
                  std::string("60,000 lines of ") + name + " could not be read and are not shown");
        // The notice lists 60,000 − 59,990 = 10 lines and then gives the count of the rest.
        EXPECT_NE(notice->text.find("\n... and 59,990 more."), std::string::npos);
    }

    // The conversion of a download or of tq60-cli convert keeps as few.
    std::vector<std::string> converted(lines.begin(), lines.end());
    // The same bound holds when record lines are converted: all 60,000 are counted as skipped, but
    // only kLeftOutKept are kept and few are logged.
    converted.insert(converted.end(), kBad, "9,SUM,1");
    orva::LogCapture log;
    const OutputTables tables = buildOutputTables(converted, kTimeFormat12h, true);
    EXPECT_EQ(tables.counts.skipped, kBad);
    EXPECT_EQ(tables.counts.leftOut.size(), kLeftOutKept);
    EXPECT_LT(log.lines().size(), kLeftOutKept + 5);
}

TEST_F(RecordFiles, OpeningEndsInAMessageWhateverFailsAndStopsWhenCancelled) {
    const auto lines = tq60sim::generateRecords(5000);
    std::string raw;
    for (const auto& l : lines) raw += l + "\n";
    write(path("big.raw"), raw);
    for (const char* ext : {".csv", ".xls", ".xlsx"})
        GenOutputTable(lines, path(std::string("big") + ext), kTimeFormat12h, true);

    for (const char* name : {"big.raw", "big.csv", "big.xls", "big.xlsx"}) {
        SCOPED_TRACE(name);
        double reached = 0;
        // ReadProgress holds a callback that gets the fraction read and a cancel check; the cancel
        // check here is empty.
        ReadProgress progress{[&](double f) { reached = std::max(reached, f); }, {}};
        OpenedRecordFile opened = openRecordFile(path(name), kTimeFormat12h, progress);
        ASSERT_EQ(opened.status, OpenedRecordFile::Status::Opened);
        EXPECT_EQ(opened.file.tables.all->GetNumberRows(), 5000);
        EXPECT_GT(reached, 0.5);
        EXPECT_LE(reached, 1.0);

        // Cancelled once a quarter is read.
        progress.cancelled = [&] { return reached > 0.25; };
        reached = 0;
        opened = openRecordFile(path(name), kTimeFormat12h, progress);
        EXPECT_EQ(opened.status, OpenedRecordFile::Status::Cancelled);
        EXPECT_FALSE(opened.notice);
        EXPECT_LT(reached, 0.9);

        // Memory that runs out, and any other failure, end in a message.
        const std::pair<std::function<void()>, std::string> failures[] = {
            {[] { throw std::bad_alloc(); },
             std::string("There is not enough memory to show ") + name +
                 ". Close other programs or viewers and try again, or open a smaller file."},
            {[] { throw std::runtime_error("vector::_M_realloc_insert"); },
             std::string("Cannot show ") + name + ": reading it failed unexpectedly. The log holds the details."},
            {[] { throw 42; }, std::string("Cannot show ") + name + ": reading it failed unexpectedly."},
        };
        for (const auto& [fail, text] : failures) {
            progress = {[&](double f) {
                            if (f > 0.2) fail();
                        },
                        {}};
            opened = openRecordFile(path(name), kTimeFormat12h, progress);
            EXPECT_EQ(opened.status, OpenedRecordFile::Status::Failed);
            ASSERT_TRUE(opened.notice);
            EXPECT_EQ(opened.notice->kind, Notice::Kind::Error);
            EXPECT_EQ(opened.notice->title, "Open Record File");
            EXPECT_EQ(opened.notice->text, text);
        }
    }
    // Called without a ReadProgress, a file that cannot be opened ends in a Failed status with a
    // notice that names its path.
    const OpenedRecordFile missing = openRecordFile(path("missing.raw"), kTimeFormat12h);
    EXPECT_EQ(missing.status, OpenedRecordFile::Status::Failed);
    ASSERT_TRUE(missing.notice);
    EXPECT_EQ(missing.notice->text.rfind("Cannot open " + path("missing.raw") + ": ", 0), 0u) << missing.notice->text;
}
