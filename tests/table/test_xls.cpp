// The workbook writer, read back by python3-xlrd.
#include "ByteSink.h"
#include "CompoundFile.h"
#include "FileReplace.h"
#include "XlsReadBack.h"
#include "XlsWorkbook.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace orva::xls;
using testutil::readXls;

using testsupport::slurp;

namespace {

using XlsTest = testsupport::TempDirTest;

// Writes the workbook through writeFile, the same path that the table writers use.
void save(Workbook& wb, const std::string& path) {
    orva::writeFile(path, [&](orva::ByteSink& out) { wb.write(out); });
}

const CellStyle kPlain;  // every property at its default

CellStyle header() {
    CellStyle s;
    s.font.bold = true;
    s.hAlign = HAlign::Centre;
    s.vAlign = VAlign::Centre;
    s.wrap = true;
    s.borders = {Line::Thin, Line::Thin, Line::Thin, Line::Thin};
    s.fill = Fill::Solid;
    s.patternColour = colour::kGrey25;
    s.backgroundColour = colour::kRed;
    return s;
}

// Only the left and right borders are set, which reads back as border=1,1,0,0.
CellStyle numberStyle(const std::string& fmt) {
    CellStyle s;
    s.numFormat = fmt;
    s.hAlign = HAlign::Centre;
    s.vAlign = VAlign::Centre;
    s.wrap = true;
    s.borders.left = s.borders.right = Line::Thin;
    return s;
}

}  // namespace

TEST_F(XlsTest, CellsStylesWidthsAndPanesReadBack) {
    Workbook wb;
    // addStyle deduplicates: an equal style returns the existing id, as the two checks below show.
    StyleId hdr = wb.addStyle(header());
    StyleId deg = wb.addStyle(numberStyle("0\"\xC2\xB0\""));
    StyleId date = wb.addStyle(numberStyle("d mmm yyyy h:mm:ss AM/PM"));
    StyleId one = wb.addStyle(numberStyle("0.0"));
    StyleId plain = wb.addStyle(numberStyle("General"));
    EXPECT_EQ(wb.addStyle(numberStyle("0.0")), one) << "equal styles share one XF";
    EXPECT_EQ(wb.addStyle(header()), hdr);
    EXPECT_GE(hdr, 16) << "cells refer to cell XFs after the 16 built-in ones";

    Sheet& a = wb.addSheet("Summary Data");
    // One frozen row and three frozen columns, read back as horz_split 1 and vert_split 3; sheet b
    // freezes columns only.
    a.freezePanes(1, 3);
    a.writeText(0, 0, "Tau [\xCE\xA4]", hdr);
    a.writeText(0, 1, "Date", hdr);
    a.writeText(0, 2, "Deg", hdr);
    a.writeText(0, 3, "PAR", hdr);
    // excelSerial gives 40973.62783564815, and the date format makes the reader report the cell as
    // a date.
    a.writeNumber(1, 1, excelSerial(2012, 3, 5, 15, 4, 5), date);
    a.writeNumber(1, 2, -117, deg);
    a.writeNumber(1, 3, 4.3, one);
    a.writeBlank(1, 0, plain);
    // Widths are given in pixels times 37; column 2 is never set, so it has no width record.
    a.setColumnWidth(0, 71 * 37);
    a.setColumnWidth(1, 190 * 37);
    Sheet& b = wb.addSheet("All Data");
    b.freezePanes(0, 3);
    b.writeText(0, 0, "ABV", plain);
    save(wb, path("a.xls"));

    auto rb = readXls(path("a.xls"));
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    EXPECT_EQ(rb.values.count("__output"), 0u) << rb.at("__output");
    EXPECT_EQ(rb.at("sheets"), "Summary Data|All Data");
    EXPECT_EQ(rb.at("s0.cell.0.0"), "text:Tau [\xCE\xA4]");
    EXPECT_EQ(rb.at("s0.style.0.0"),
              "cellxf=1 font=Arial bold=1 fmt=General h=2 v=1 wrap=1 border=1,1,1,1 fill=1 pat=22 bg=10");
    EXPECT_EQ(rb.at("s0.cell.1.1"), "date:40973.62783564815");
    EXPECT_EQ(
        rb.at("s0.style.1.1"),
        "cellxf=1 font=Arial bold=0 fmt=d mmm yyyy h:mm:ss AM/PM h=2 v=1 wrap=1 border=1,1,0,0 fill=0 pat=64 bg=65");
    EXPECT_EQ(rb.at("s0.cell.1.2"), "number:-117.0");
    EXPECT_NE(rb.at("s0.style.1.2").find("fmt=0\"\xC2\xB0\" "), std::string::npos) << rb.at("s0.style.1.2");
    EXPECT_EQ(rb.at("s0.cell.1.3"), "number:4.3");
    EXPECT_NE(rb.at("s0.style.1.3").find("fmt=0.0 "), std::string::npos);
    EXPECT_EQ(rb.at("s0.cell.1.0"), "blank:");
    EXPECT_EQ(rb.at("s0.colwidth.0"), "2627");
    EXPECT_EQ(rb.at("s0.colwidth.1"), "7030");
    EXPECT_EQ(rb.at("s0.colwidth.2"), "<missing>");
    EXPECT_EQ(rb.at("s0.frozen"), "1");
    EXPECT_EQ(rb.at("s0.horz_split"), "1");
    EXPECT_EQ(rb.at("s0.vert_split"), "3");
    EXPECT_EQ(rb.at("s1.frozen"), "1");
    EXPECT_EQ(rb.at("s1.horz_split"), "0");
    EXPECT_EQ(rb.at("s1.vert_split"), "3");
}

TEST_F(XlsTest, NumbersSurviveExactly) {
    // Each value is stored either as an RK value or as a full double; both must be exact.
    const double values[] = {4.3,        -117,   0.1, 0.05,  1e10,      1.0 / 3,           536870911, 536870912,
                             -536870913, 1e-300, 2.5, -0.01, 123456.78, 40973.62783564815, 0};
    Workbook wb;
    Sheet& s = wb.addSheet("N");
    StyleId st = wb.addStyle(kPlain);
    int r = 0;
    for (double v : values) s.writeNumber(r++, 0, v, st);
    save(wb, path("n.xls"));
    auto rb = readXls(path("n.xls"));
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    for (int i = 0; i < r; ++i) {
        const std::string& got = rb.at("s0.cell." + std::to_string(i) + ".0");
        ASSERT_EQ(got.rfind("number:", 0), 0u) << got;
        // substr(7) skips "number:", and the comparison is exact, so any rounding in the stored
        // form fails the test.
        EXPECT_EQ(std::stod(got.substr(7)), values[i]) << got;
    }
}

TEST_F(XlsTest, SheetNameRules) {
    Workbook wb;
    wb.addSheet("Summary Data");
    wb.addSheet("\xCE\xA4 data");
    wb.addSheet(std::string(31, 'x'));
    const char* bad[] = {"",    "a[b", "a]b",     "a:b",     "a\\b",         "a?b",
                         "a/b", "a*b", "'quoted", "quoted'", "summary data", "\xCF\x84 DATA" /* lower-case tau */};
    for (const char* name : bad) EXPECT_THROW(wb.addSheet(name), XlsError) << name;
    // 31 characters is accepted above and 32 is rejected; failed additions add no sheet, so the
    // count stays 3.
    EXPECT_THROW(wb.addSheet(std::string(32, 'y')), XlsError);
    EXPECT_EQ(wb.sheetCount(), 3u);
    orva::StringSink sink;
    // A workbook without sheets throws before any byte reaches the sink.
    EXPECT_THROW(Workbook().write(sink), XlsError);
    EXPECT_TRUE(sink.bytes.empty());
}

TEST_F(XlsTest, LongAndManyStringsUseContinueRecords) {
    // Strings that cross the 8,224-byte record limit, in 8-bit and 16-bit form,
    // and enough distinct strings for several string-table records.
    std::string longAscii, longGreek;
    for (int i = 0; i < 9000; ++i) longAscii += char('a' + i % 26);
    // 4000 two-byte letters and 2001 "x" make 6001 characters, or 12,002 bytes in 16-bit form.
    for (int i = 0; i < 6001; ++i) longGreek += (i % 3 ? "\xCE\xA4" : "x");  // odd byte counts too
    Workbook wb;
    Sheet& s = wb.addSheet("Strings");
    StyleId st = wb.addStyle(kPlain);
    s.writeText(0, 0, longAscii, st);
    s.writeText(0, 1, longGreek, st);
    s.writeText(0, 2, "\xC2\xB0 degree", st);
    // An empty string must also round-trip as text rather than as a blank cell.
    s.writeText(0, 3, "", st);
    const int n = 3000;
    // The cells alternate between columns 0 and 1 and all 3000 strings differ, so the shared
    // string table cannot collapse them.
    for (int i = 0; i < n; ++i) s.writeText(1 + i, i % 2, (i % 2 ? "\xCE\xA7-" : "label ") + std::to_string(i), st);
    save(wb, path("s.xls"));
    auto rb = readXls(path("s.xls"));
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    EXPECT_EQ(rb.values.count("__output"), 0u) << rb.at("__output");
    EXPECT_EQ(rb.at("s0.cell.0.0"), "text:" + longAscii);
    EXPECT_EQ(rb.at("s0.cell.0.1"), "text:" + longGreek);
    EXPECT_EQ(rb.at("s0.cell.0.2"), "text:\xC2\xB0 degree");
    EXPECT_EQ(rb.at("s0.cell.0.3"), "text:");
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(rb.at("s0.cell." + std::to_string(1 + i) + "." + std::to_string(i % 2)),
                  std::string("text:") + (i % 2 ? "\xCE\xA7-" : "label ") + std::to_string(i));
}

TEST_F(XlsTest, FullSheetNeedsDifatAndRowLimitFailsCleanly) {
    Workbook wb;
    Sheet& s = wb.addSheet("Full");
    StyleId st = wb.addStyle(kPlain);
    for (int r = 0; r < kMaxRows; ++r)
        for (int c = 0; c < 10; ++c) s.writeNumber(r, c, r + c / 3.0 + 0.001, st);  // no RK form
    try {
        // kMaxRows is one past the last row index, so this write must fail.
        s.writeNumber(kMaxRows, 0, 1, st);
        FAIL() << "row 65,537 accepted";
    } catch (const XlsError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find(".csv"), std::string::npos) << what;
        EXPECT_NE(what.find(".txt"), std::string::npos) << what;
    }
    // Column kMaxCols is likewise one past the last column.
    EXPECT_THROW(s.writeText(0, kMaxCols, "x", st), XlsError);
    save(wb, path("full.xls"));
    auto size = fs::file_size(path("full.xls"));
    // The layout is recomputed from the file's size alone to confirm that DIFAT sectors were
    // needed.
    EXPECT_GT(orva::cfb::computeLayout(size).difatSectors, 0u) << size;
    auto rb = readXls(path("full.xls"), 2);
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    EXPECT_EQ(rb.at("s0.nrows"), "65536");
    // The last cell holds 65535 + 9 / 3.0 + 0.001 = 65538.001.
    EXPECT_EQ(std::stod(rb.at("s0.cell.65535.9").substr(7)), 65535 + 9 / 3.0 + 0.001);
}

TEST_F(XlsTest, RewrittenCellIsStoredOnce) {
    // Writes out of order and writes of the same cell give the file that
    // in-order single writes of the final values give.
    auto build = [&](const std::string& name, bool scrambled) {
        Workbook wb;
        Sheet& s = wb.addSheet("S");
        StyleId st = wb.addStyle(kPlain);
        StyleId other = wb.addStyle(numberStyle("0.0"));
        if (scrambled) {
            s.writeNumber(1, 1, 7, st);
            s.writeNumber(0, 0, 1, st);    // an earlier row
            s.writeNumber(0, 0, 2.5, st);  // the same cell again
            s.writeNumber(1, 1, 8, st);    // the current row again
            s.writeNumber(1, 0, 9, st);    // before a cell of the current row
            for (int c = 0; c < 6; ++c) s.writeBlank(2, c, st);
            for (int c = 6; c < 12; ++c) s.writeNumber(2, c, c, st);
            s.writeText(3, 0, "x", st);
            // The blank at column 3 sits inside the run of blanks in columns 0 to 5 and changes
            // its style, and column 8 changes from a small integer to a third.
            s.writeBlank(2, 3, other);  // inside a run of an encoded row
            s.writeNumber(2, 8, 1.0 / 3, other);
        } else {
            s.writeNumber(0, 0, 2.5, st);
            s.writeNumber(1, 0, 9, st);
            s.writeNumber(1, 1, 8, st);
            for (int c = 0; c < 12; ++c) {
                if (c == 3) s.writeBlank(2, c, other);
                else if (c == 8) s.writeNumber(2, c, 1.0 / 3, other);
                else if (c < 6) s.writeBlank(2, c, st);
                else s.writeNumber(2, c, c, st);
            }
            s.writeText(3, 0, "x", st);
        }
        save(wb, path(name));
    };
    build("twice.xls", true);
    build("once.xls", false);
    // Byte-for-byte identity shows that rewrites left no duplicate or stale records.
    EXPECT_EQ(slurp(path("twice.xls")), slurp(path("once.xls")));
    auto rb = readXls(path("twice.xls"));
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    EXPECT_EQ(rb.at("s0.cell.0.0"), "number:2.5");
    EXPECT_EQ(rb.at("s0.cell.1.0"), "number:9.0");
    EXPECT_EQ(rb.at("s0.cell.1.1"), "number:8.0");
    EXPECT_EQ(rb.at("s0.cell.2.2"), "blank:");
    EXPECT_NE(rb.at("s0.style.2.3").find("fmt=0.0 "), std::string::npos);
    EXPECT_EQ(rb.at("s0.cell.2.7"), "number:7.0");
    EXPECT_EQ(std::stod(rb.at("s0.cell.2.8").substr(7)), 1.0 / 3);
    EXPECT_EQ(rb.at("s0.cell.2.11"), "number:11.0");
    EXPECT_EQ(rb.at("s0.cell.3.0"), "text:x");
}

TEST(XlsSink, SinkFailurePassesThrough) {
    // A sink that fails part way, as a full disk does.
    struct FailingSink : orva::ByteSink {
        // The sink accepts 20,000 bytes and then throws on the first write that does not fit.
        std::size_t room = 20000;
        void write(const char*, std::size_t n) override {
            if (n > room) throw orva::FileError("Could not write the file x.xls: No space left on device");
            room -= n;
        }
    } sink;
    Workbook wb;
    Sheet& s = wb.addSheet("S");
    // addStyle runs once per row but returns the same id each time, so only one extra XF is
    // created.
    for (int r = 0; r < 2000; ++r) s.writeNumber(r, 0, r + 0.5, wb.addStyle(kPlain));
    // The FileError thrown by the sink must reach the caller of write with its type unchanged.
    EXPECT_THROW(wb.write(sink), orva::FileError);
}

TEST(CompoundLayout, DifatStartsPastHundredAndNineFatSectors) {
    // 109 FAT sectors hold 109*128 sector numbers, including their own.
    for (std::uint64_t size : {4096ull, 7000000ull, 7100000ull, 30000000ull}) {
        auto l = orva::cfb::computeLayout(size);
        std::uint64_t total = l.totalSectors();
        // fatSectors must be the smallest count whose entries cover every sector, including the
        // FAT and DIFAT sectors themselves.
        EXPECT_GE(std::uint64_t(l.fatSectors) * 128, total) << size;
        EXPECT_LT(std::uint64_t(l.fatSectors - 1) * 128, total) << size;
        std::uint64_t difatNeeded = l.fatSectors > 109 ? (l.fatSectors - 109 + 126) / 127 : 0;
        EXPECT_EQ(l.difatSectors, difatNeeded) << size;
    }
    // A 4096-byte file needs only a few FAT sectors, well within the header's 109 slots.
    EXPECT_EQ(orva::cfb::computeLayout(4096).difatSectors, 0u);
    EXPECT_GT(orva::cfb::computeLayout(30000000).difatSectors, 0u);
}
