// Record lines -> tables -> .xls/.txt/.csv, read back byte for byte or with xlrd.
#include "GenOutputTable.h"
#include "XlsReadBack.h"
#include "orvaLogging.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tq60;
using testutil::readXls;

using testsupport::slurp;

namespace {

// An ABV record line with 12 fields: an id, the type, the time as a count of seconds, then nine
// readings. The ABV rows below put the nine readings in columns 12 to 20 and the id in column 21,
// and turn the seconds 323952597 into "07 Apr 2010 10:49:57".
const std::string kAbv = "351,ABV,323952597,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00";
// A SUM record line with 14 fields; the trailing comma makes the 14th field, the annotation,
// empty. Per sumRow, fields 3 to 9 fill columns 3 to 9, fields 11 and 12 (47, -117) go to Latitude
// and Longitude, and field 10 (351) goes to the last column.
const std::string kSum = "358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,";

// The exact first line the CSV writer puts out when labels are asked for. It has 23 labels, one
// for each of the 23 cells that abvRow and sumRow build.
const std::string kHeaderCsv =
    "Record Type,Date and Time,Annotation,Average Above PAR,Average Below PAR,Tau [\xCE\xA4],"
    "Leaf Area Index [LAI],Leaf Distribuition [\xCE\xA7],Beam Fraction [Fb],Zenith Angle,Latitude,"
    "Longitude,Segment 1 PAR,Segment 2 PAR,Segment 3 PAR,Segment 4 PAR,Segment 5 PAR,Segment 6 PAR,"
    "Segment 7 PAR,Segment 8 PAR,External Sensor PAR,Record ID,Raw Record ID\n";

// Builds one expected output line: the cells joined by sep, with a newline at the end and no
// quoting. A cell that needs quotes must already hold them, as the annotation test's cells do.
std::string join(const std::vector<std::string>& cells, char sep) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? std::string(1, sep) : "") + cells[i];
    return out + "\n";
}

// The 23 cells of the ABV row for kAbv: the summary columns 2 to 11 and the last column stay
// empty. The date is passed in because its text follows the time format chosen.
std::vector<std::string> abvRow(const std::string& date) {
    return {"ABV",  date,   "",     "",     "",     "",     "",     "",     "",     "",    "", "",
            "4.30", "5.50", "5.40", "4.70", "4.80", "4.90", "4.80", "4.40", "0.00", "351", ""};
}
// The 23 cells of the SUM row for kSum: the annotation and the segment columns 12 to 20 stay
// empty, and the record's own id 358 comes before field 10's 351.
std::vector<std::string> sumRow(const std::string& date) {
    return {"SUM", date, "", "5.00", "5.00", "0.974", "0.03", "0.98", "0.02", "43",  "47", "-117",
            "",    "",   "", "",     "",     "",      "",     "",     "",     "358", "351"};
}

// Each test writes into the per-test folder that TempDirTest gives as dir_ and path().
class GenOutputTest : public testsupport::TempDirTest {
protected:
    // Every name in the temporary folder, sorted so comparisons do not depend on directory order.
    // This shows whether a conversion left a stray or temporary file behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(GenOutputTest, ExampleLinesAsTextAndCsv) {
    const std::vector<std::string> lines = {kAbv, kSum};
    // 24-hour times with the label row: both lines convert and none is skipped.
    auto r = GenOutputTable(lines, path("a.csv"), kTimeFormat24h, true);
    EXPECT_EQ(r.converted, 2);
    EXPECT_EQ(r.skipped, 0);
    // The rows keep the order of the input lines, so ABV comes before SUM.
    EXPECT_EQ(slurp(path("a.csv")),
              kHeaderCsv + join(abvRow("07 Apr 2010 10:49:57"), ',') + join(sumRow("07 Apr 2010 10:50:04"), ','));

    // With the 12-hour format the same times get " AM". With labels off the .txt file has no label
    // line and separates its cells with tabs.
    GenOutputTable(lines, path("a.txt"), kTimeFormat12h, false);
    EXPECT_EQ(slurp(path("a.txt")),
              join(abvRow("07 Apr 2010 10:49:57 AM"), '\t') + join(sumRow("07 Apr 2010 10:50:04 AM"), '\t'));

    // Nothing to convert: no file is made, and one that is there stays as it was.
    EXPECT_EQ(GenOutputTable({}, path("empty.txt")).converted, 0);
    // The empty conversion created no empty.txt, so the folder still holds only the two earlier
    // files.
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.csv", "a.txt"}));
    // Neither line is a record (no comma, or a type of only 3 fields), so nothing converts, and
    // a.csv must still hold the rows of the first conversion.
    EXPECT_EQ(GenOutputTable({"0 80", "1,XYZ,2"}, path("a.csv")).converted, 0);
    EXPECT_NE(slurp(path("a.csv")).find("07 Apr 2010 10:49:57"), std::string::npos);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.csv", "a.txt"}));
}

TEST_F(GenOutputTest, ExampleLinesAsWorkbook) {
    const std::vector<std::string> lines = {kAbv, kSum};
    // No time format or labels flag is passed. The later checks show that these defaults give the
    // AM/PM date style and a label row.
    auto r = GenOutputTable(lines, path("a.xls"));
    EXPECT_EQ(r.converted, 2);
    auto rb = readXls(path("a.xls"));
    // __output holds the reader's own text; it is printed with any failure and must be absent when
    // the read went well.
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    EXPECT_EQ(rb.values.count("__output"), 0u) << rb.at("__output");
    // The summary sheet comes first, then the sheet of all records.
    EXPECT_EQ(rb.at("sheets"), "Summary Data|All Data");
    // 16 built-in XFs, then one cell XF for each distinct style: the header, the text
    // style (also of empty cells and text columns), the date and "0", "0.0", "0.00",
    // "0.000" and the degree format.
    EXPECT_EQ(rb.at("xf_count"), "24");
    // With labels, the summary sheet has the label row plus one row for the single SUM record, and
    // only the 12 columns up to Longitude. The all-records sheet has 23 columns and a label row
    // plus two records.
    EXPECT_EQ(rb.at("s0.ncols"), "12");
    EXPECT_EQ(rb.at("s0.nrows"), "2");
    EXPECT_EQ(rb.at("s1.ncols"), "23");
    EXPECT_EQ(rb.at("s1.nrows"), "3");
    EXPECT_EQ(rb.at("s0.cell.0.7"), "text:Leaf Distribuition [\xCE\xA7]");
    EXPECT_EQ(rb.at("s0.cell.1.0"), "text:SUM");
    // The day count 40275 plus the time of day as a fraction: 39004 s / 86400 ≈ 0.45144.
    const double serial = 40275 + (10 * 3600 + 50 * 60 + 4) / 86400.0;  // 2010-04-07 10:50:04
    // rfind(prefix, 0) == 0 checks that the cell text starts with "date:".
    ASSERT_EQ(rb.at("s0.cell.1.1").rfind("date:", 0), 0u);
    EXPECT_DOUBLE_EQ(std::stod(rb.at("s0.cell.1.1").substr(5)), serial);
    // The space after AM/PM anchors the end of the format text in the reader's style line.
    EXPECT_NE(rb.at("s0.style.1.1").find("fmt=d mmm yyyy h:mm:ss AM/PM "), std::string::npos);
    EXPECT_EQ(rb.at("s0.cell.1.2"), "blank:");
    EXPECT_EQ(rb.at("s0.cell.1.5"), "number:0.974");
    EXPECT_NE(rb.at("s0.style.1.5").find("fmt=0.000 "), std::string::npos);
    // Longitude is stored as a number, not text, and shown with the degree format.
    EXPECT_EQ(rb.at("s0.cell.1.11"), "number:-117.0");
    EXPECT_NE(rb.at("s0.style.1.11").find("fmt=0\"\xC2\xB0\" "), std::string::npos);
    // Panes are frozen below the label row and to the right of the first three columns.
    EXPECT_EQ(rb.at("s0.horz_split"), "1");
    EXPECT_EQ(rb.at("s0.vert_split"), "3");

    // All records: the ABV row leaves columns 2 to 11 and 22 blank.
    EXPECT_EQ(rb.at("s1.cell.1.0"), "text:ABV");
    // Cells with no value are written as blank cells, not as empty strings.
    for (int c : {2, 3, 11, 22}) EXPECT_EQ(rb.at("s1.cell.1." + std::to_string(c)), "blank:") << c;
    EXPECT_EQ(rb.at("s1.cell.1.12"), "number:4.3");
    EXPECT_EQ(rb.at("s1.cell.1.21"), "number:351.0");
    EXPECT_NE(rb.at("s1.style.1.21").find("fmt=0 "), std::string::npos);
    // Row 2 is the SUM record: its last column holds field 10's 351 and its segment columns are
    // blank.
    EXPECT_EQ(rb.at("s1.cell.2.22"), "number:351.0");
    for (int c : {12, 20}) EXPECT_EQ(rb.at("s1.cell.2." + std::to_string(c)), "blank:") << c;
    // Column widths are pinned as the reader reports them, so a change in how widths are worked
    // out fails here.
    EXPECT_EQ(rb.at("s1.colwidth.1"), "7030");
    EXPECT_EQ(rb.at("s1.colwidth.20"), "2368");

    // Without headers data start in row 0 and only the first three columns are frozen.
    GenOutputTable(lines, path("plain.xls"), kTimeFormat24h, false);
    // plain.xls has no label row, so row 0 of each sheet holds the first record of that sheet.
    rb = readXls(path("plain.xls"));
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    EXPECT_EQ(rb.at("s0.cell.0.0"), "text:SUM");
    EXPECT_EQ(rb.at("s0.ncols"), "12");
    // The 24-hour style: the space right after "ss" would not match if " AM/PM" followed.
    EXPECT_NE(rb.at("s0.style.0.1").find("fmt=d mmm yyyy h:mm:ss "), std::string::npos);
    EXPECT_EQ(rb.at("s1.cell.0.0"), "text:ABV");
    // The freeze is kept with no rows above the split; only the three left columns stay fixed.
    EXPECT_EQ(rb.at("s1.frozen"), "1");
    EXPECT_EQ(rb.at("s1.horz_split"), "0");
    EXPECT_EQ(rb.at("s1.vert_split"), "3");
}

TEST_F(GenOutputTest, SummaryAnnotationWithCommasKeepsItsFigures) {
    // Fields 14 and after are the annotation; the text writers quote a cell
    // that holds the separator or a double quote.
    const std::vector<std::string> lines = {
        "358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,plot 1, north",
        "359,SUM,323952605,4.00,2.00,0.500,1.20,0.98,0.02,40,352,-33,151,say \"hi\", ok,",
        "360,ABV,323952606,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00,extra",  // 13 fields: still malformed
    };
    std::vector<std::string> first = sumRow("07 Apr 2010 10:50:04");
    // The second SUM: its latitude and longitude (-33, 151) move to columns 10 and 11, and field
    // 10 (352) goes to the last column.
    std::vector<std::string> second = {"SUM",  "07 Apr 2010 10:50:05",
                                       "",     "4.00",
                                       "2.00", "0.500",
                                       "1.20", "0.98",
                                       "0.02", "40",
                                       "-33",  "151",
                                       "",     "",
                                       "",     "",
                                       "",     "",
                                       "",     "",
                                       "",     "359",
                                       "352"};

    // Only the two SUM lines convert; the 13-field ABV line is counted as skipped.
    auto r = GenOutputTable(lines, path("a.csv"), kTimeFormat24h, false);
    EXPECT_EQ(r.converted, 2);
    EXPECT_EQ(r.skipped, 1);
    // The annotation is rebuilt from fields 14 on with their commas. The CSV writer wraps it in
    // quotes and doubles each inner quote, which keeps the trailing comma of "say "hi", ok,"
    // inside the cell.
    first[2] = "\"plot 1, north\"";
    second[2] = "\"say \"\"hi\"\", ok,\"";
    EXPECT_EQ(slurp(path("a.csv")), join(first, ',') + join(second, ','));

    GenOutputTable(lines, path("a.txt"), kTimeFormat24h, false);
    // In the .txt file the first annotation holds no tab and no quote, so it stays bare. The
    // second still holds a double quote, so it keeps the quoting built for the CSV.
    first[2] = "plot 1, north";  // no tab, no quote: as it came
    EXPECT_EQ(slurp(path("a.txt")), join(first, '\t') + join(second, '\t'));

    GenOutputTable(lines, path("a.xls"));
    auto rb = readXls(path("a.xls"));
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    for (const char* sheet : {"s0", "s1"}) {
        const std::string s = sheet;
        EXPECT_EQ(rb.at(s + ".cell.1.2"), "text:plot 1, north");
        // The reader's text escapes each double quote with a backslash.
        EXPECT_EQ(rb.at(s + ".cell.2.2"), "text:say \\\"hi\\\", ok,");
        EXPECT_EQ(rb.at(s + ".cell.1.5"), "number:0.974");
        EXPECT_EQ(rb.at(s + ".cell.1.11"), "number:-117.0");
        EXPECT_EQ(rb.at(s + ".cell.2.10"), "number:-33.0");
    }
    // Each SUM row also appears on the all-records sheet: the label row and two records make 3
    // rows, and the last column holds field 10.
    EXPECT_EQ(rb.at("s1.cell.1.22"), "number:351.0");
    EXPECT_EQ(rb.at("s1.nrows"), "3");
}

TEST_F(GenOutputTest, RealisticDownloadWithNoiseAndBadLines) {
    // The lines cover three cases. Lines without a comma ("dump -all 30", "", "0 80") are passed
    // over without a count or a log line. Type names that are not known, compared case by case, so
    // "abv" is unknown too, count as unknownType. Lines of a known type that are short or hold an
    // unreadable time, number or latitude count as skipped and are logged.
    const std::vector<std::string> lines = {
        "dump -all 30",
        "351,ABV,323952597,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00\r\n",
        "352,ABV,323952598,4.40,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00",
        "353,BLW,323952599,4.10,5.00,5.10,4.60,4.70,4.80,4.70,4.30,0.00",
        "354,XYZ,323952600",
        "355,abv,323952600,1,2,3,4,5,6,7,8,9",
        "356,BLW,323952600,4.10,5.00",                                 // too few fields
        "357,SUM,323952601,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47",  // 13 fields
        "358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,Plot 7 north",
        "",
        "0 80",
        "359,ABV,12x,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00",        // time
        "360,BLW,323952610,4.30,five,5.40,4.70,4.80,4.90,4.80,4.40,0.00",  // number
        "361,SUM,323952620,5.00,5.00,0.5,1.2,0.98,0.02,43,359,N47,-117,",  // latitude
        "5,A",                                                             // comma, 2 fields
        "  362,ABV,323955000,1.00,1.00,1.00,1.00,1.00,1.00,1.00,1.00,0.00  ",
        "363,SUM,323955001,1.00,0.50,0.500,1.20,0.98,0.02,40,362,-33,151,",
    };
    orva::LogCapture log;
    auto r = GenOutputTable(lines, path("d.csv"), kTimeFormat24h, false);
    // Six convert: 351, 352, 353, 358, 362 and 363. Six are malformed: 356, 357, 359, 360, 361 and
    // "5,A". The two unknown types are counted on their own and not as skipped.
    EXPECT_EQ(r.converted, 6);
    EXPECT_EQ(r.skipped, 6);
    EXPECT_EQ(r.unknownType, 2);
    EXPECT_TRUE(log.contains("skipping unknown data type: XYZ"));
    EXPECT_TRUE(log.contains("skipping unknown data type: abv"));
    // Each malformed line gets its own log entry, and each entry names the line by its first
    // fields.
    EXPECT_EQ(log.count("skipping malformed record line"), 6);
    for (const char* id : {"356,BLW", "357,SUM", "359,ABV", "360,BLW", "361,SUM", "5,A"})
        EXPECT_TRUE(log.contains(id)) << id;
    EXPECT_FALSE(log.contains("0 80"));
    EXPECT_FALSE(log.contains("dump"));

    std::string csv = slurp(path("d.csv"));
    std::vector<std::string> rows;
    // Splits the CSV on line feeds; a stray carriage return would stay at the end of a row.
    for (std::size_t p = 0, e; (e = csv.find('\n', p)) != std::string::npos; p = e + 1)
        rows.push_back(csv.substr(p, e - p));
    ASSERT_EQ(rows.size(), 6u) << csv;
    const char* starts[] = {
        "ABV,07 Apr 2010 10:49:57,", "ABV,", "BLW,", "SUM,07 Apr 2010 10:50:04,Plot 7 north,", "ABV,", "SUM,"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i].rfind(starts[i], 0), 0u) << rows[i];
        // 22 commas means 23 cells and no quoted comma; "Plot 7 north" holds none.
        EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), 22) << rows[i];
    }
    // The padded 362 line ends in its id 362 and an empty last column, so the spaces around it
    // were removed before the fields were split.
    EXPECT_EQ(rows[4].substr(rows[4].size() - 5), ",362,") << "leading and trailing blanks stripped";
    // The carriage return of the "\r\n" line does not reach the output.
    EXPECT_EQ(csv.find('\r'), std::string::npos);

    // The tables built without writing a file: GetNumberRows counts records only, with no label
    // row, so there are 2 summaries and 6 records in all.
    auto tables = buildOutputTables(lines, kTimeFormat12h, true);
    EXPECT_EQ(tables.summary->GetNumberRows(), 2);
    EXPECT_EQ(tables.all->GetNumberRows(), 6);
    EXPECT_EQ(tables.summary->colLabels.size(), 12u);
    // Column 1 (the date) carries the number format of the time format asked for.
    EXPECT_EQ(tables.all->cellStyles.at(1).numFormat, "d mmm yyyy h:mm:ss AM/PM");
}

TEST_F(GenOutputTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    std::ofstream(path("old.xls")) << "previous download";
    // 65,536 copies plus a label row make 65,537 rows, one more than an .xls sheet takes, so
    // writing must throw.
    std::vector<std::string> many(65536, kAbv);
    try {
        GenOutputTable(many, path("old.xls"));
        FAIL() << "65,536 records plus a label row fit no sheet";
    } catch (const OutputError& e) {
        std::string what = e.what();
        // The error message names .csv and .txt as other choices.
        EXPECT_NE(what.find(".csv"), std::string::npos) << what;
        EXPECT_NE(what.find(".txt"), std::string::npos) << what;
    }
    // The failed write leaves the old file's bytes as they were and no temporary file beside it.
    EXPECT_EQ(slurp(path("old.xls")), "previous download");
    EXPECT_EQ(entries(), std::vector<std::string>{"old.xls"});

    // The rename fails: the target is a folder that is not empty.
    fs::create_directories(path("busy.csv/inner"));
    // Replacing a non-empty folder fails, so the conversion throws OutputError and the folder's
    // contents remain.
    EXPECT_THROW(GenOutputTable({kAbv}, path("busy.csv")), OutputError);
    EXPECT_TRUE(fs::is_directory(path("busy.csv/inner")));
    EXPECT_EQ(entries(), (std::vector<std::string>{"busy.csv", "old.xls"}));

    // A missing parent folder and an unknown file type both throw, and neither leaves a file.
    EXPECT_THROW(GenOutputTable({kAbv}, path("no/such/folder/x.txt")), OutputError);
    EXPECT_THROW(GenOutputTable({kAbv}, path("out.dat")), OutputError);
    EXPECT_EQ(entries(), (std::vector<std::string>{"busy.csv", "old.xls"}));

    // Success replaces the old file; the type is matched without regard to case.
    auto r = GenOutputTable({kAbv, kSum}, path("old.XLS"));
    EXPECT_EQ(r.converted, 2);
    EXPECT_EQ(readXls(path("old.XLS")).at("sheets"), "Summary Data|All Data");
}

// dateNumFormat maps each time-format choice to the spreadsheet number format that the .xls cells
// get.
TEST(GenOutputFormats, TimeFormatValues) {
    EXPECT_EQ(dateNumFormat(kTimeFormat12h), "d mmm yyyy h:mm:ss AM/PM");
    EXPECT_EQ(dateNumFormat(kTimeFormat24h), "d mmm yyyy h:mm:ss");
#ifndef _WIN32
    {
        testsupport::ScopedEnv cLocale({{"LC_ALL", "C"}});  // no regional time locale
        // With no regional time locale, the regional choice gives this pattern.
        EXPECT_EQ(dateNumFormat(kTimeFormatRegional), "d MMM yyy H:mm:ss AM/PM");
    }
#endif
    orva::LogCapture log;
    // A name that is none of the known choices falls back to the 12-hour pattern and is logged.
    EXPECT_EQ(dateNumFormat("something else"), "d mmm yyyy h:mm:ss AM/PM");
    EXPECT_TRUE(log.contains("something else"));
    // Only the last extension counts, case does not matter, and a bare extension is accepted. An
    // unknown extension gives an empty result.
    EXPECT_EQ(outputTypeOf("a.b.CSV"), OutputType::Csv);
    EXPECT_EQ(outputTypeOf("xls"), OutputType::Xls);
    EXPECT_EQ(outputTypeOf("a.XLSX"), OutputType::Xlsx);
    EXPECT_FALSE(outputTypeOf("a.xlsm"));
}

#ifndef _WIN32
// A user in Germany: the regional option gives day.month.year in the workbook
// and in the text files.
TEST_F(GenOutputTest, RegionalFormatFollowsTheUsersTimeLocale) {
    const fs::path locales = dir_ / "locales";
    fs::create_directories(locales);
    // Builds a de_DE locale in the temporary folder; without localedef or its sources the test is
    // skipped, not failed.
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef could not build de_DE (locales package missing?)";
    // glibc keeps the LOCPATH it reads for good: the files are written by a
    // child that ends without exit handlers.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Only the child changes LOCPATH and the locale variables, so the parent process and later
    // tests keep their locale. The child's exit code is the number of files that failed to write.
    if (pid == 0) {
        ::setenv("LOCPATH", locales.c_str(), 1);
        ::unsetenv("LC_ALL");
        ::setenv("LANG", "C", 1);
        ::setenv("LC_TIME", "de_DE.UTF-8", 1);
        int failed = 0;
        for (const char* name : {"de.xls", "de.txt", "de.csv"}) {
            try {
                GenOutputTable({kAbv, kSum}, path(name), kTimeFormatRegional, true);
            } catch (...) {
                ++failed;
            }
        }
        ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must have ended normally with code 0, meaning all three files were written.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto book = readXls(path("de.xls"));
    ASSERT_EQ(book.status, 0) << book.at("__output");
    // Under de_DE the regional option gives a day.month.year, 24-hour style in every date cell of
    // both sheets.
    for (const char* cell : {"s0.style.1.1", "s1.style.1.1", "s1.style.2.1"})
        EXPECT_NE(book.at(cell).find("fmt=dd.mm.yyyy hh:mm:ss "), std::string::npos) << cell << ": " << book.at(cell);
    EXPECT_EQ(slurp(path("de.csv")),
              kHeaderCsv + join(abvRow("07.04.2010 10:49:57"), ',') + join(sumRow("07.04.2010 10:50:04"), ','));
    // The .txt file is checked only for the ABV row after a line feed, so its first line is not
    // compared.
    EXPECT_NE(slurp(path("de.txt")).find("\n" + join(abvRow("07.04.2010 10:49:57"), '\t')), std::string::npos);
}
#endif
