// Excel workbooks (.xlsx) read back with an independent reader (openpyxl):
// the same sheets, cells, types, number formats, widths, label row and
// frozen panes as the .xls of the same records (read with xlrd), for every
// time format, with and without labels; 70,000 records in one file; and the
// file written whole or not at all.
#include "FileReplace.h"
#include "GenOutputTable.h"
#include "TestPaths.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace tq60;
using testsupport::runProgram;

namespace {

const std::string kAbv = "351,ABV,323952597,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00";
const std::string kBlw = "352,BLW,323952598,1.30,2.50,3.40,4.70,0.80,0.90,0.80,0.40,1234.56";
// Quotes, commas and non-ASCII text in the annotation; a byte that is not
// UTF-8 (Latin-1 e acute) in another.
const std::string kSum =
    "358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,Plot \"A\", north Z\xC3\xBCrich";
const std::string kSumLatin1 = "359,SUM,323952700,6.00,3.00,0.500,1.25,0.98,0.02,0,352,-5,0,caf\xE9";

struct Check {
    int status = -1;
    std::map<std::string, std::string> facts;
    std::string output;
};

Check check(const std::string& xlsx, const std::string& second, const fs::path& dir) {
    auto run = runProgram(testpaths::kPython, {testpaths::kXlsxCheckScript, xlsx, second}, dir);
    Check c{run.code, {}, run.out + run.err};
    for (std::size_t p = 0, e; p < run.out.size(); p = e + 1) {
        e = run.out.find('\n', p);
        if (e == std::string::npos) e = run.out.size();
        std::string line = run.out.substr(p, e - p);
        auto eq = line.find('=');
        if (eq != std::string::npos) c.facts[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return c;
}

std::vector<std::string> manyLines(int count) {
    std::vector<std::string> lines;
    char buf[160];
    for (int i = 0; i < count; ++i) {
        const long t = 323952597 + i;
        if (i % 10 == 9)
            std::snprintf(buf, sizeof buf, "%d,SUM,%ld,900.00,300.00,0.333,1.10,0.98,0.40,35,%d,47,-117,set %d", i + 1,
                          t, i - 8, i / 10);
        else
            std::snprintf(buf, sizeof buf, "%d,%s,%ld,%d.25,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00", i + 1,
                          i % 10 < 2 ? "ABV" : "BLW", t, i % 1000);
        lines.push_back(buf);
    }
    return lines;
}

class XlsxTest : public testsupport::TempDirTest {};

}  // namespace

TEST_F(XlsxTest, SameWorkbookAsXlsForEveryTimeFormatWithAndWithoutLabels) {
    const std::vector<std::string> lines{kAbv, kBlw, kSum, kSumLatin1};
    struct Case {
        const char* timeFormat;
        bool headers;
        const char* dateFormat;
    };
    const Case cases[] = {
        {kTimeFormat12h, true, "d mmm yyyy h:mm:ss AM/PM"},
        {kTimeFormat12h, false, "d mmm yyyy h:mm:ss AM/PM"},
        {kTimeFormat24h, true, "d mmm yyyy h:mm:ss"},
        {kTimeFormat24h, false, "d mmm yyyy h:mm:ss"},
        {kTimeFormatRegional, true, nullptr},
        {kTimeFormatRegional, false, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.timeFormat) + (k.headers ? ", labels" : ", no labels"));
        const std::string xlsx = path("book.xlsx"), xls = path("book.xls");
        EXPECT_EQ(GenOutputTable(lines, xlsx, k.timeFormat, k.headers).converted, 4);
        GenOutputTable(lines, xls, k.timeFormat, k.headers);
        Check c = check(xlsx, xls, dir_);
        EXPECT_EQ(c.status, 0) << c.output;
        EXPECT_EQ(c.facts["sheets"], "Summary Data,All Data");
        const int label = k.headers ? 1 : 0;
        EXPECT_EQ(c.facts["Summary Data.rows"], std::to_string(2 + label));
        EXPECT_EQ(c.facts["Summary Data.cols"], "12");
        EXPECT_EQ(c.facts["All Data.rows"], std::to_string(4 + label));
        EXPECT_EQ(c.facts["All Data.cols"], "23");
        EXPECT_EQ(c.facts["All Data.frozen"], k.headers ? "1,3" : "0,3");
        EXPECT_EQ(c.facts["Summary Data.frozen"], k.headers ? "1,3" : "0,3");
        if (k.headers) {
            // Bold Arial, centred and wrapped, thin borders all round, solid grey-25%.
            EXPECT_EQ(c.facts["All Data.style.A1"], "True,Arial,center,center,True,thin,thin,thin,thin,solid,FFC0C0C0");
            EXPECT_EQ(c.facts["All Data.style.A2"], "False,Arial,center,center,True,thin,thin,None,None,None,None");
        }
        const std::string dateFormat = k.dateFormat ? k.dateFormat : dateNumFormat(k.timeFormat);
        EXPECT_EQ(c.facts["All Data.dateformat"], dateFormat);
        EXPECT_EQ(c.facts["Summary Data.dateformat"], dateFormat);
        Check rows = check(xlsx, "--rows", dir_);
        ASSERT_EQ(rows.status, 0) << rows.output;
        EXPECT_EQ(rows.facts["All Data.last"],
                  "SUM|2010-04-07 10:51:40|caf\xC3\xA9|6|3|0.5|1.25|0.98|0.02|0|-5|0||||||||||359|352");
        EXPECT_EQ(rows.facts["Summary Data.last"], "SUM|2010-04-07 10:51:40|caf\xC3\xA9|6|3|0.5|1.25|0.98|0.02|0|-5|0");
        fs::remove(xlsx);
        fs::remove(xls);
    }
}

TEST_F(XlsxTest, SeventyThousandRecordsInOneFile) {
    const auto lines = manyLines(70000);
    const std::string xlsx = path("big.xlsx");
    EXPECT_EQ(GenOutputTable(lines, xlsx, kTimeFormat24h, true).converted, 70000);
    Check c = check(xlsx, "--rows", dir_);
    ASSERT_EQ(c.status, 0) << c.output;
    EXPECT_EQ(c.facts["All Data.rows"], "70001");
    EXPECT_EQ(c.facts["Summary Data.rows"], "7001");
    EXPECT_EQ(c.facts["All Data.last"],
              "SUM|2010-04-08 06:16:36|set 6999|900|300|0.333|1.1|0.98|0.4|35|47|-117||||||||||70000|69991");

    // The .xls refusal names .xlsx as the way out.
    try {
        GenOutputTable(lines, path("big.xls"));
        FAIL() << "70,000 records written to an .xls";
    } catch (const OutputError& e) {
        EXPECT_NE(std::string(e.what()).find(".xlsx"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(path("big.xls")));
}

TEST_F(XlsxTest, WrittenWholeOrNotAtAll) {
    const std::string target = path("kept.xlsx");
    testsupport::writeFile(target, "old");
    fs::permissions(target, fs::perms(0640));
    // Cancelled while the rows are written: the old file stays, no partial file.
    int asked = 0;
    EXPECT_THROW(GenOutputTable(manyLines(20000), target, kTimeFormat24h, true, [&] { return ++asked > 3; }),
                 orva::CancelError);
    EXPECT_EQ(testsupport::slurp(target), "old");
    EXPECT_FALSE(fs::exists(orva::partialFileFor(target)));

    // Written: replaces the file, keeps its mode; through a symbolic link, where it points.
    GenOutputTable({kAbv, kSum}, target);
    EXPECT_EQ(testsupport::slurp(target).substr(0, 2), "PK");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
    fs::create_symlink("kept.xlsx", dir_ / "link.xlsx");
    GenOutputTable({kAbv}, path("link.xlsx"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.xlsx"));
    EXPECT_EQ(check(target, "--rows", dir_).facts["All Data.rows"], "2");

    // A folder that cannot be written: a failure naming the file, nothing left behind.
    fs::create_directories(dir_ / "ro");
    fs::permissions(dir_ / "ro", fs::perms(0555));
    if (::geteuid() != 0) {
        EXPECT_THROW(GenOutputTable({kAbv}, path("ro/x.xlsx")), OutputError);
        EXPECT_TRUE(fs::is_empty(dir_ / "ro"));
    }
    fs::permissions(dir_ / "ro", fs::perms(0755));
}
