// Table model, text writers, date patterns and workbook sheets.
#include "DelimitedText.h"
#include "FileReplace.h"
#include "TableModel.h"
#include "TextUtil.h"
#include "XlsReadBack.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace orva;
using testutil::readXls;

using testsupport::slurp;

namespace {

using TableTest = testsupport::TempDirTest;

// Every field has distinct digits, so a swapped field is visible, and the hour 15 shows as 03 PM
// in 12-hour patterns; the day is a Monday, as the "dddd" case expects.
const OrvaDateTime kMarch5{2012, 3, 5, 15, 4, 5};
// Holds a two-byte UTF-8 sequence, so the writers and the sheet must pass multibyte text through
// byte for byte.
const std::string kTau = "Tau [\xCE\xA4]";

}  // namespace

// Each case checks both the pattern and what it prints for kMarch5; for example "h:mm a/p" becomes
// "%I:%M %p", and 15:04 prints as "03:04 PM".
TEST(DatePattern, ExcelFormatsBecomeStrftimePatterns) {
    struct Case {
        const char* excel;
        const char* pattern;
        const char* written;
    };
    const Case cases[] = {
        // The formats of the utility's time format preferences.
        {"d mmm yyyy h:mm:ss AM/PM", "%d %b %Y %I:%M:%S %p", "05 Mar 2012 03:04:05 PM"},
        {"d mmm yyyy h:mm:ss", "%d %b %Y %H:%M:%S", "05 Mar 2012 15:04:05"},
        {"d MMM yyy H:mm:ss AM/PM", "%d %b %Y %I:%M:%S %p", "05 Mar 2012 03:04:05 PM"},
        {"General", "General", "General"},
        // Regional formats: a Windows picture and those of the locale reader.
        {"dd.MM.yyyy HH:mm:ss", "%d.%m.%Y %H:%M:%S", "05.03.2012 15:04:05"},
        {"M/d/yyyy h:mm:ss AM/PM", "%m/%d/%Y %I:%M:%S %p", "03/05/2012 03:04:05 PM"},
        {"dd.mm.yyyy hh:mm:ss", "%d.%m.%Y %H:%M:%S", "05.03.2012 15:04:05"},
        {"mm/dd/yy hh:mm:ss AM/PM", "%m/%d/%y %I:%M:%S %p", "03/05/12 03:04:05 PM"},
        {"yyyy-mm-dd hh:mm", "%Y-%m-%d %H:%M", "2012-03-05 15:04"},
        {"dddd d mmmm yyyy h:mm", "%A %d %B %Y %H:%M", "Monday 05 March 2012 15:04"},
        {"ddd, yyyy.\"eko\" mmm\"ren\" dd\"a\" hh:mm:ss", "%a, %Y.eko %bren %da %H:%M:%S",
         "Mon, 2012.eko Marren 05a 15:04:05"},
        {"yyyy\"\xe5\xb9\xb4\"mm\"\xe6\x9c\x88\"dd\"\xe6\x97\xa5\" "
         "hh\"\xe6\x99\x82\"mm\"\xe5\x88\x86\"ss\"\xe7\xa7\x92\"",
         "%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5 %H\xe6\x99\x82%M\xe5\x88\x86%S\xe7\xa7\x92",
         "2012\xe5\xb9\xb4"
         "03\xe6\x9c\x88"
         "05\xe6\x97\xa5 15\xe6\x99\x82"
         "04\xe5\x88\x86"
         "05\xe7\xa7\x92"},
        // Minutes next to seconds, escapes, brackets, a one-letter designator.
        {"mm:ss", "%M:%S", "04:05"},
        {"\\d\\a\\y d, \"100%\"", "day %d, 100%%", "day 05, 100%"},
        {"[$-407]dd.mm.yyyy [h]:mm", "%d.%m.%Y %H:%M", "05.03.2012 15:04"},
        {"h:mm a/p", "%I:%M %p", "03:04 PM"},
    };
    // The Excel format is streamed into each failure message so that a failing row of the table
    // can be identified.
    for (const Case& c : cases) {
        EXPECT_EQ(excelToStrftime(c.excel), c.pattern) << c.excel;
        EXPECT_EQ(formatPosix(kMarch5, excelToStrftime(c.excel)), c.written) << c.excel;
    }
    // The default format is also the third case above, so it prints as "%d %b %Y %I:%M:%S %p".
    EXPECT_EQ(std::string(default_num_format_str), "d MMM yyy H:mm:ss AM/PM");
}

// "tt" becomes "AM/PM", while a single "t" passes through unchanged, as the third check shows.
TEST(LocaleFormat, RegistryPicturesJoinWithAmPmDesignator) {
    EXPECT_EQ(localeFormatFromParts("dd.MM.yyyy", "HH:mm:ss"), "dd.MM.yyyy HH:mm:ss");
    EXPECT_EQ(localeFormatFromParts("M/d/yyyy", "h:mm:ss tt"), "M/d/yyyy h:mm:ss AM/PM");
    EXPECT_EQ(localeFormatFromParts("yyyy-mm-dd", "h:mm t"), "yyyy-mm-dd h:mm t");
#ifndef _WIN32
    // Without a regional time locale: the built-in format.
    testsupport::ScopedEnv cLocale({{"LC_ALL", "C"}});
    // With LC_ALL set to "C" there is no regional time format to read, so getLocaleFormat falls
    // back to default_num_format_str.
    EXPECT_EQ(getLocaleFormat(), default_num_format_str);
#endif
}

TEST(DecimalText, ExactValuesAndStrictSyntax) {
    // Valid texts give exactly what the C library's strtod gives.
    std::setlocale(LC_NUMERIC, "C");
    // These cover explicit signs, missing integer or fraction digits, exponents, and more digits
    // than a double can hold, where rounding must match strtod exactly.
    const char* good[] = {"4.30",
                          "-117",
                          "0.00",
                          "5",
                          "+5",
                          "0.974",
                          "323952597",
                          "999999999999999",
                          "1234567890123456789",
                          "0.1234567890123456789",
                          "1e3",
                          "-2.5E-3",
                          ".5",
                          "5.",
                          "40973.62783564815",
                          "0.1",
                          "0.3"};
    for (const char* t : good) {
        double v = -1;
        ASSERT_TRUE(parseDecimal(t, v)) << t;
        // Exact equality is intended: the values must match strtod bit for bit, not just closely.
        EXPECT_EQ(v, std::strtod(t, nullptr)) << t;
    }
    // z == 0 is also true for +0, so signbit is what shows that the minus sign of "-0.00" was
    // kept.
    double z = 1;
    ASSERT_TRUE(parseDecimal("-0.00", z));
    EXPECT_TRUE(z == 0 && std::signbit(z));
    // Several of these texts are accepted in full or in part by strtod, such as leading space,
    // "nan", "inf", hex and the overflowing "1e999", so parseDecimal must reject them itself.
    const char* bad[] = {"",    "-",  "+",  ".",   "4,30", "1.2.3", "abc",  "nan",
                         "inf", " 4", "4 ", "--1", "+-1",  "1e999", "0x10", "12a"};
    for (const char* t : bad) {
        double v;
        EXPECT_FALSE(parseDecimal(t, v)) << t;
    }
}

TEST(TableCell, HoldsTextNumbersAndDates) {
    // The lengths 15 and 16 sit either side of the boundary that the names inl and heap mark, and
    // 5000 is well past it.
    static_assert(sizeof(Cell) == 16);
    const std::string inl(15, 'a'), heap(16, 'b'), longer(5000, 'c');
    std::vector<Cell> cells = {Cell(),       Cell(inl),     Cell(heap),      Cell(longer),
                               Cell(-117.0), Cell(kMarch5), Cell("\xCE\xA4")};
    EXPECT_TRUE(cells[0].isEmpty());
    EXPECT_EQ(cells[1].text(), inl);
    EXPECT_EQ(cells[2].text(), heap);
    EXPECT_EQ(cells[3].text(), longer);
    EXPECT_TRUE(cells[4].isNumber());
    EXPECT_EQ(cells[4].number(), -117.0);
    // A number cell has no text, so text() returns an empty string rather than a formatted number.
    EXPECT_EQ(cells[4].text(), "");
    EXPECT_TRUE(cells[5].isDateTime());
    EXPECT_EQ(cells[5].dateTime(), kMarch5);
    EXPECT_FALSE(cells[5].isEmpty());

    // The originals are overwritten after the copy, so the later checks show that each copy holds
    // its own text storage.
    std::vector<Cell> copies = cells;  // copies own their heap texts
    cells.assign(cells.size(), Cell("x"));
    EXPECT_EQ(copies[2].text(), heap);
    EXPECT_EQ(copies[3].text(), longer);
    Cell moved = std::move(copies[3]);
    EXPECT_EQ(moved.text(), longer);
    // Self-assignment must keep the text intact.
    copies[2] = copies[2];
    EXPECT_EQ(copies[2].text(), heap);
    copies[2] = moved;
    EXPECT_EQ(copies[2], moved);
    // Equality compares the kind of cell as well as its content, so a number and the same digits
    // as text differ.
    EXPECT_NE(Cell(4.3), Cell("4.3"));
    EXPECT_EQ(Cell(kMarch5), Cell(kMarch5));
}

TEST(TableRows, CellsComeBackAsStoredAcrossBlocks) {
    // Text lengths around the encoding's steps (a length in the tag up to 62,
    // then one, two and three length bytes), numbers and dates at their edges.
    Row mixed;
    // 'a' + n % 26 gives each length its own letter, so cells that are mixed up or cut short show
    // as a different string.
    for (std::size_t n : {0, 1, 15, 16, 62, 63, 64, 127, 128, 16383, 16384, 70000})
        mixed.emplace_back(std::string(n, char('a' + n % 26)));
    // The explicit length keeps the embedded NUL bytes; storage must not rely on a terminator.
    mixed.emplace_back(std::string("\0nul\0", 5));
    // These include negative zero, a value near the largest finite double, and the smallest
    // subnormal, with its sign.
    for (double v : {0.0, -0.0, -117.25, 1e308, -4.9e-324}) mixed.emplace_back(v);
    // Years -4713 and 9999 are the extremes that the date encoding has to round-trip.
    for (OrvaDateTime dt : {kMarch5, OrvaDateTime{-4713, 1, 1, 0, 0, 0}, OrvaDateTime{9999, 12, 31, 23, 59, 59}})
        mixed.emplace_back(dt);

    // Enough rows to fill several blocks, one larger than a block by itself.
    Rows rows;
    std::vector<Row> expected;
    // Rows 7, 507, 1007, 1507, 2007 and 2507 (i % 500 == 7) are the mixed row, and row 1234 gains
    // a 3 << 20 = 3,145,728-byte cell.
    for (int i = 0; i < 3000; ++i) {
        Row row = i % 500 == 7 ? mixed : Row{Cell(std::to_string(i)), Cell(double(i)), Cell(), Cell(kMarch5)};
        if (i == 1234) row.emplace_back(std::string(3 << 20, 'x'));
        rows.push_back(row);
        expected.push_back(row);
    }
    // A trailing empty row checks that a row with no cells still counts and reads back as empty.
    rows.push_back({});
    expected.emplace_back();
    // The lambda compares each whole row and then each cell through operator[]; a failed ASSERT
    // returns only from the lambda.
    auto same = [&expected](const Rows& got) {
        ASSERT_EQ(got.size(), expected.size());
        std::size_t r = 0;
        for (const RowRef row : got) {
            ASSERT_EQ(row.cells(), expected[r]) << "row " << r;
            for (std::size_t c = 0; c < row.size(); ++c) ASSERT_EQ(row[c], expected[r][c]) << r << "," << c;
            ++r;
        }
    };
    same(rows);
    EXPECT_TRUE(rows[3000].empty());
    // Row 0 has four cells, so index 9 yields an empty Cell instead of throwing.
    EXPECT_EQ(rows[0][9], Cell());  // past the end: empty
    // cells(3) returns only the first three cells of the row.
    EXPECT_EQ(rows[7].cells(3), Row(mixed.begin(), mixed.begin() + 3));

    // A copy keeps its cells whatever happens to the rows it came from.
    Rows copy = rows;
    rows.set(7, 2, Cell(2.5));
    // Row 0 grows from 4 to 7 cells, with cells 4 and 5 empty, which is why expected[0] is resized
    // to 7.
    rows.set(0, 6, Cell("far"));  // the row grows with empty cells
    // The size is 3001 here, so index 3001 is one past the last row.
    EXPECT_THROW(rows.set(3001, 0, Cell("x")), std::out_of_range);
    rows.shrink_to_fit();
    expected[7][2] = Cell(2.5);
    expected[0].resize(7);
    expected[0][6] = Cell("far");
    same(rows);
    rows.push_back(mixed);
    EXPECT_EQ(rows[3001].cells(), mixed);
    // Rows 7 and 0 of expected are put back to their original values, because the copy taken
    // before set() must not see those changes.
    expected[7][2] = mixed[2];
    expected[0] = Row{Cell("0"), Cell(0.0), Cell(), Cell(kMarch5)};
    same(copy);

    rows.resize(2);
    // Growing back to 3 adds an empty row; it does not restore the old row 2.
    rows.resize(3);  // grows with an empty row
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].cells(), copy[1].cells());
    EXPECT_TRUE(rows[2].empty());
    rows.clear();
    EXPECT_TRUE(rows.empty());
    rows.push_back(mixed);
    EXPECT_EQ(rows.front().cells(), mixed);
}

TEST(TableModel, LabelsAccessSharingAndStyles) {
    // The initializer builds cells from a string, a double and a date, which gives the two columns
    // whose labels are generated below.
    auto rows = std::make_shared<Rows>(Rows{{std::string("a"), 1.5}, {std::string("b"), kMarch5}});
    TableModel t(rows);
    // Row labels count from 1; an index outside the rows, including -1, gives a value that tests
    // false.
    EXPECT_EQ(t.rowLabel(0), "row1");
    EXPECT_EQ(t.rowLabel(1), "row2");
    EXPECT_FALSE(t.rowLabel(2));
    EXPECT_FALSE(t.rowLabel(-1));
    EXPECT_EQ(t.colLabels, (std::vector<std::string>{"col1", "col2"}));
    EXPECT_EQ(t.title, "Table");
    EXPECT_EQ(t.GetNumberRows(), 2);
    EXPECT_EQ(t.GetNumberCols(), 2);
    EXPECT_FALSE(t.GetValue(2, 0));
    EXPECT_FALSE(t.GetValue(0, 2));
    // cellText prints 1.5 without padding and prints a date as "YYYY-MM-DD HH:MM:SS".
    EXPECT_EQ(cellText(*t.GetValue(0, 1)), "1.5");
    EXPECT_EQ(cellText(*t.GetValue(1, 1)), "2012-03-05 15:04:05");

    // The table and its caller share the rows.
    rows->set(0, 0, Cell("changed"));
    EXPECT_EQ(t.GetValue(0, 0)->text(), "changed");
    t.SetValue(1, 0, Cell("\xCE\xA7"));
    EXPECT_EQ((*rows)[1][0].text(), "\xCE\xA7");
    auto col = t.GetColumn(0);
    ASSERT_EQ(col.size(), 2u);
    EXPECT_EQ(col[1]->text(), "\xCE\xA7");

    // The arguments are column, kind, width and an optional number format; leaving out the format
    // gives "General", the same as txt_style.
    t.setCellStyle(1, "float", 71, "0.0");
    t.setCellStyle(0, "text", 84);
    EXPECT_EQ(t.cellStyles.at(1).numFormat, "0.0");
    EXPECT_EQ(t.cellStyles.at(0).numFormat, "General");
    EXPECT_EQ(txt_style.numFormat, "General");
    t.setCellStyle(1, "date", 190, "d mmm yyyy h:mm:ss");
    EXPECT_EQ(t.cellTypes.at(1), "date");
    EXPECT_EQ(t.cellWidths.at(1), 190);
    t.vertSplit = 3;
    // updateTable replaces the rows and the labels but keeps the per-column styles and vertSplit.
    t.updateTable(std::make_shared<Rows>(), {"x"});
    EXPECT_EQ(t.GetNumberCols(), 0);
    EXPECT_EQ(t.colLabels, std::vector<std::string>{"x"});
    EXPECT_EQ(t.cellTypes.at(1), "date");
    EXPECT_EQ(t.vertSplit, 3);
}

TEST_F(TableTest, TextAndCsvBytes) {
    // "4.30" is stored as text, so the float column's "0.0" format does not reformat it in text
    // output, and the empty string yields an empty field.
    auto rows = std::make_shared<Rows>(Rows{{std::string("ABV"), kMarch5, std::string(), std::string("4.30")}});
    TableModel t(rows, {}, {"Type", "When", kTau, "PAR"});
    t.setCellStyle(1, "date", 190, "d mmm yyyy h:mm:ss AM/PM");
    t.setCellStyle(3, "float", 71, "0.0");
    const std::string header = "Type\tWhen\tTau [\xCE\xA4]\tPAR\n";
    t.genText(path("a.txt"));
    EXPECT_EQ(slurp(path("a.txt")), header + "ABV\t05 Mar 2012 03:04:05 PM\t\t4.30\n");
    t.genCSV(path("a.csv"));
    EXPECT_EQ(slurp(path("a.csv")), "Type,When,Tau [\xCE\xA4],PAR\nABV,05 Mar 2012 03:04:05 PM,,4.30\n");
    // Offset 10 skips "Type,When,"; the 8 bytes are six ASCII characters plus the two-byte
    // character, written without re-encoding.
    EXPECT_EQ(slurp(path("a.csv")).substr(10, 8), "Tau [\xCE\xA4]");

    // A date column styled without a number format shows the format's name.
    t.setCellStyle(1, "date", 190);
    t.writeHeader = false;
    t.genCSV(path("b.csv"));
    EXPECT_EQ(slurp(path("b.csv")), "ABV,General,,4.30\n");

    // With no rows, the only output is the header line, and with writeHeader off the file is
    // empty.
    TableModel empty(std::make_shared<Rows>(), {}, {"A", "B"});
    empty.genCSV(path("e.csv"));
    EXPECT_EQ(slurp(path("e.csv")), "A,B\n");
    empty.writeHeader = false;
    empty.genText(path("e.txt"));
    EXPECT_EQ(slurp(path("e.txt")), "");

    // A path in a directory that does not exist makes genText throw FileError.
    EXPECT_THROW(t.genText(path("no/such/dir.txt")), FileError);
}

TEST(TableText, CellsWithSeparatorsQuotesOrLineBreaksAreQuoted) {
    struct Case {
        const char* cell;
        const char* csv;  // as written by genCSV
        const char* txt;  // as written by genText
    };
    // CSV quotes a field on comma, quote, CR or LF; the tab format quotes on tab, quote, CR or LF.
    // Each separator is plain text in the other format, and inner quotes are doubled.
    const Case cases[] = {
        {"plot 1, north", "\"plot 1, north\"", "plot 1, north"},
        {"tab\there", "tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\"", "\"two\nlines\""},
        {"cr\r", "\"cr\r\"", "\"cr\r\""},
        {"\"", "\"\"\"\"", "\"\"\"\""},
        {"plain 4.30 ' ;", "plain 4.30 ' ;", "plain 4.30 ' ;"},
    };
    for (const Case& c : cases) {
        TableModel t(std::make_shared<Rows>(Rows{{std::string("a"), std::string(c.cell), std::string("b")}}), {},
                     {"x", c.cell, "y"});
        StringSink csv, txt;
        // The separator argument selects CSV; with no argument writeText uses tabs, as the
        // expected strings show.
        t.writeText(csv, ",");
        t.writeText(txt);
        EXPECT_EQ(csv.bytes, "x," + std::string(c.csv) + ",y\na," + c.csv + ",b\n") << c.cell;
        EXPECT_EQ(txt.bytes, "x\t" + std::string(c.txt) + "\ty\na\t" + c.txt + "\tb\n") << c.cell;
    }
}

TEST(TableText, TextThatASpreadsheetWouldRunAsAFormulaIsGuarded) {
    struct Case {
        const char* cell;
        const char* csv;  // in a text column, as genCSV writes it
    };
    // Text starting with =, +, -, @, tab or CR gets a leading apostrophe before any quoting, so
    // the CR and HYPERLINK cases are also quoted and their inner quotes doubled. A text already
    // starting with an apostrophe gets one more only when the rest would need a guard or is itself
    // an apostrophe.
    const Case text[] = {
        {"=1+1", "'=1+1"},
        {"+cmd|x", "'+cmd|x"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"h\",\"y\")", "\"'=HYPERLINK(\"\"h\"\",\"\"y\"\")\""},
        {"-5", "'-5"},    // a text column: guarded like any text
        {"'=x", "''=x"},  // an apostrophe of its own before a formula: one more
        {"''", "'''"},
        {"'quoted'", "'quoted'"},
        {"'", "'"},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const Case& c : text) {
        TableModel t(std::make_shared<Rows>(Rows{{std::string(c.cell), std::string("-117")}}), {}, {"Note", "Lat"});
        t.writeHeader = false;
        t.setCellStyle(0, "text", 84, "");
        t.setCellStyle(1, "float", 71, "0");
        StringSink csv;
        t.writeText(csv, ",");
        EXPECT_EQ(csv.bytes, std::string(c.csv) + ",-117\n") << c.cell;
        // Reading it back gives the text as it was.
        EXPECT_EQ(withoutFormulaGuard(formulaGuarded(c.cell)), c.cell);
    }
    // Numbers of a number column go out as they are; text in one is guarded.
    for (const char* number : {"-117", "+5", "-0.25", "1e-3", "4.30"}) {
        TableModel t(std::make_shared<Rows>(Rows{{std::string(number)}}), {}, {"Lat"});
        t.writeHeader = false;
        t.setCellStyle(0, "float", 71, "0");
        StringSink csv;
        t.writeText(csv, ",");
        EXPECT_EQ(csv.bytes, std::string(number) + "\n");
    }
    // "-2+3" and "-" are not valid decimals, so even in a number column they are treated as text
    // and guarded.
    TableModel t(std::make_shared<Rows>(Rows{{std::string("-2+3")}, {std::string("-")}}), {}, {"Lat"});
    t.writeHeader = false;
    t.setCellStyle(0, "float", 71, "0");
    StringSink csv;
    t.writeText(csv, ",");
    EXPECT_EQ(csv.bytes, "'-2+3\n'-\n");
}

TEST_F(TableTest, SheetFromTableReadBack) {
    // 23 cells a row, 12 labels: only the labelled columns reach the sheet.
    std::vector<std::string> labels;
    // Column 5's label is multibyte text, which must reach the header cell unchanged.
    for (int i = 0; i < 12; ++i) labels.push_back(i == 5 ? kTau : "L" + std::to_string(i));
    Row r1(23, Cell(std::string("9")));
    r1[0] = std::string("SUM");
    r1[1] = kMarch5;
    r1[2] = std::string("note");
    r1[3] = std::string("4.30");
    r1[9] = std::string("-117");
    Row r2 = r1;
    // Clearing the date and float cells of the second row gives the blank cells checked below.
    r2[1] = std::string();
    r2[3] = std::string();
    auto rows = std::make_shared<Rows>(Rows{r1, r2});
    TableModel t(rows, {}, labels);
    t.setCellStyle(0, "text", 71);
    t.setCellStyle(1, "date", 190, "d mmm yyyy h:mm:ss AM/PM");
    t.setCellStyle(2, "text", 84);
    t.setCellStyle(3, "float", 76, "0.0");
    t.setCellStyle(4, "float", 64, "0.000");
    t.setCellStyle(9, "float", 71, "0\"\xC2\xB0\"");
    for (int c : {5, 6, 7, 8, 10}) t.setCellStyle(c, "float", 71, "0.00");
    // Column 11 has no style: text kind, width 50.
    t.vertSplit = 3;

    // noHeader shares the rows and copies every column setting, so its sheet differs only by the
    // missing header row: 2 rows, and no frozen row.
    TableModel noHeader(rows, {}, labels);
    noHeader.cellTypes = t.cellTypes;
    noHeader.cellStyles = t.cellStyles;
    noHeader.cellWidths = t.cellWidths;
    noHeader.vertSplit = 3;
    noHeader.writeHeader = false;

    // The empty model gets styles and widths but no cell types; its sheet has only the header row,
    // and by the read-back no column widths.
    TableModel empty(std::make_shared<Rows>(), {}, labels);
    empty.cellStyles = t.cellStyles;
    empty.cellWidths = t.cellWidths;

    xls::Workbook wb;
    t.addExcelSheet(wb, "Summary Data");
    noHeader.addExcelSheet(wb, "Plain");
    empty.addExcelSheet(wb, "Empty");
    writeFile(path("t.xls"), [&](ByteSink& out) { wb.write(out); });

    auto rb = readXls(path("t.xls"));
    // Exit status 0 and no "__output" key mean the dump script read the file and printed only
    // key=value lines.
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    EXPECT_EQ(rb.values.count("__output"), 0u) << rb.at("__output");
    EXPECT_EQ(rb.at("sheets"), "Summary Data|Plain|Empty");
    EXPECT_EQ(rb.at("s0.ncols"), "12");
    EXPECT_EQ(rb.at("s0.nrows"), "3");
    EXPECT_EQ(rb.at("s0.cell.0.5"), "text:" + kTau);
    EXPECT_EQ(rb.at("s0.style.0.5"),
              "cellxf=1 font=Arial bold=1 fmt=General h=2 v=1 wrap=1 border=1,1,1,1 fill=1 pat=22 bg=10");
    EXPECT_EQ(rb.at("s0.cell.1.0"), "text:SUM");
    // The serial is days from Excel's epoch plus the time of day: 2012-03-05 is day 40973, and
    // 15:04:05 is 54245 s, so 54245 / 86400 = 0.62783564815.
    EXPECT_EQ(rb.at("s0.cell.1.1"), "date:40973.62783564815");
    EXPECT_EQ(
        rb.at("s0.style.1.1"),
        "cellxf=1 font=Arial bold=0 fmt=d mmm yyyy h:mm:ss AM/PM h=2 v=1 wrap=1 border=1,1,0,0 fill=0 pat=64 bg=65");
    // In float columns the texts "4.30" and "-117" become numbers, while the unstyled column 11
    // keeps "9" as text.
    EXPECT_EQ(rb.at("s0.cell.1.3"), "number:4.3");
    EXPECT_EQ(rb.at("s0.cell.1.9"), "number:-117.0");
    EXPECT_NE(rb.at("s0.style.1.9").find("fmt=0\"\xC2\xB0\" "), std::string::npos);
    EXPECT_NE(rb.at("s0.style.1.4").find("fmt=0.000 "), std::string::npos);
    EXPECT_EQ(rb.at("s0.cell.1.11"), "text:9");
    // Empty cells of float and date columns are blank cells in the text style.
    const std::string blankStyle =
        "cellxf=1 font=Arial bold=0 fmt=General h=2 v=1 wrap=1 border=1,1,0,0 fill=0 pat=64 bg=65";
    EXPECT_EQ(rb.at("s0.cell.2.1"), "blank:");
    EXPECT_EQ(rb.at("s0.style.2.1"), blankStyle);
    EXPECT_EQ(rb.at("s0.cell.2.3"), "blank:");
    EXPECT_EQ(rb.at("s0.style.2.3"), blankStyle);
    // Widths are the pixel widths times 37, for example 71 * 37 = 2627 and 190 * 37 = 7030;
    // unstyled column 11 uses 50 * 37 = 1850.
    const std::pair<int, const char*> widths[] = {{0, "2627"}, {1, "7030"}, {2, "3108"},
                                                  {3, "2812"}, {4, "2368"}, {11, "1850"}};
    for (auto [c, w] : widths) EXPECT_EQ(rb.at("s0.colwidth." + std::to_string(c)), w) << c;
    EXPECT_EQ(rb.at("s0.colwidth.12"), "<missing>");
    // The frozen panes cover the header row and the vertSplit columns.
    EXPECT_EQ(rb.at("s0.frozen"), "1");
    EXPECT_EQ(rb.at("s0.horz_split"), "1");
    EXPECT_EQ(rb.at("s0.vert_split"), "3");

    EXPECT_EQ(rb.at("s1.cell.0.0"), "text:SUM");
    EXPECT_EQ(rb.at("s1.nrows"), "2");
    EXPECT_EQ(rb.at("s1.frozen"), "1");
    EXPECT_EQ(rb.at("s1.horz_split"), "0");
    EXPECT_EQ(rb.at("s1.vert_split"), "3");

    EXPECT_EQ(rb.at("s2.nrows"), "1");
    EXPECT_EQ(rb.at("s2.colwidth.0"), "<missing>");
}

TEST_F(TableTest, SheetFailures) {
    // "4,30" is not a valid decimal, so a float column rejects it with TableError, and so does the
    // date column styled below.
    auto rows = std::make_shared<Rows>(Rows{{std::string("4,30")}});
    TableModel t(rows, {}, {"PAR"});
    t.setCellStyle(0, "float", 71, "0.0");
    xls::Workbook wb;
    EXPECT_THROW(t.addExcelSheet(wb, "A"), TableError);
    t.setCellStyle(0, "date", 71, "0.0");
    EXPECT_THROW(t.addExcelSheet(wb, "B"), TableError);

    // 65,536 rows plus the header row make 65,537 sheet rows, one too many; the error must point
    // to the CSV and text formats instead.
    auto many = std::make_shared<Rows>(65536, Row{std::string("x")});
    TableModel big(many, {}, {"X"});
    try {
        big.addExcelSheet(wb, "Big");
        FAIL() << "65,537 sheet rows accepted";
    } catch (const TableError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find(".csv"), std::string::npos) << what;
        EXPECT_NE(what.find(".txt"), std::string::npos) << what;
    }
    big.writeHeader = false;  // exactly 65,536 rows fit
    // genExcel names its single sheet "Sheet 1", and the last of the 65,536 rows is checked to
    // show none was dropped.
    big.genExcel(path("big.xls"));
    auto rb = readXls(path("big.xls"), 1);
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    EXPECT_EQ(rb.at("sheets"), "Sheet 1");
    EXPECT_EQ(rb.at("s0.nrows"), "65536");
    EXPECT_EQ(rb.at("s0.cell.65535.0"), "text:x");
}
