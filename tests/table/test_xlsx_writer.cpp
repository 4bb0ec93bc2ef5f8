// The .xlsx writer's own rules, read back with the standard library's zip
// and strict XML reader (xlsx_dump.py) and with xlrd for the .xls beside it:
// characters that XML forbids, whole numbers a double cannot hold, a full
// disk. openpyxl and LibreOffice read whole workbooks in tests/app.
#include "ByteSink.h"
#include "FileReplace.h"
#include "TableModel.h"
#include "TableXlsx.h"
#include "WorkbookText.h"
#include "XlsReadBack.h"
#include "XlsWorkbook.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace orva;

namespace {

using XlsxWriterTest = testsupport::TempDirTest;

// Runs xlsx_dump.py, which sits in the same folder as the .xls dump script, with the test Python
// in the workbook's folder. Its standard output becomes a key-to-value map: each line is split at
// its first '=', and lines without one are dropped. The exit code goes to status and the whole
// standard error to "__output", so a failed assertion can print why the read failed.
testutil::ReadBack readXlsx(const std::string& path) {
    const std::string script = (fs::path(testpaths::kXlsDumpScript).parent_path() / "xlsx_dump.py").string();
    testutil::ReadBack rb;
    auto run = testsupport::runProgram(testpaths::kPython, {script, path}, fs::path(path).parent_path());
    rb.status = run.code;
    // Each pass takes the text from p up to the next newline, or to the end when the last line has
    // none. p = e + 1 then lands at or past the end and stops the loop, so output ending in '\n'
    // yields no empty extra line.
    for (std::size_t p = 0, e; p < run.out.size(); p = e + 1) {
        e = run.out.find('\n', p);
        if (e == std::string::npos) e = run.out.size();
        const std::string line = run.out.substr(p, e - p);
        const auto eq = line.find('=');
        if (eq != std::string::npos) rb.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // Set after parsing, so a stdout line starting "__output=" cannot take its place.
    rb.values["__output"] = run.err;
    return rb;
}

// Escapes text into a fresh string through appendXmlText; the default npos sets no length limit.
std::string xmlOf(std::string_view text, std::size_t maxChars = std::string::npos) {
    std::string out;
    appendXmlText(out, text, maxChars);
    return out;
}

}  // namespace

// Each case gives the input bytes and the exact XML text expected. Characters XML cannot carry
// become _xHHHH_ with four upper-case hex digits. Tab and line feed pass through, carriage return
// is escaped, and DEL (0x7F) is kept. A literal "_x0041_" in the data has its underscore written
// as _x005F_ so a reader does not decode it, while "_x12_" (not four digits) and a lone '_' stay
// as they are. The byte 0xE9, not valid UTF-8, is read as Latin-1 and comes out as U+00E9 in
// UTF-8.
TEST(WorkbookText, ForbiddenCharactersBecomeEscapesAndNothingIsCut) {
    const struct {
        std::string in, xml;
    } cases[] = {
        {"plain 4.30", "plain 4.30"},
        {"<a & \"b\">", "&lt;a &amp; &quot;b&quot;&gt;"},
        {std::string("a\0b", 3), "a_x0000_b"},
        {"\x01\x1F\x7F", "_x0001__x001F_\x7F"},
        {"tab\tline\nend", "tab\tline\nend"},
        {"cr\r\n", "cr_x000D_\n"},
        {"x\xEF\xBF\xBEy\xEF\xBF\xBF", "x_xFFFE_y_xFFFF_"},
        {"Z\xC3\xBCrich \xF0\x9F\x8C\xB1", "Z\xC3\xBCrich \xF0\x9F\x8C\xB1"},
        {"caf\xE9", "caf\xC3\xA9"},  // not UTF-8: Latin-1, as in the .xls
        {"_x0041_ and _x12_ and _", "_x005F_x0041_ and _x12_ and _"},
        {"\xC3\xBC_x00e9_", "\xC3\xBC_x005F_x00e9_"},
    };
    for (const auto& c : cases) EXPECT_EQ(xmlOf(c.in), c.xml) << ::testing::PrintToString(c.in);
    // At most so many characters, counted as characters, not bytes.
    EXPECT_EQ(xmlOf("abcdef", 3), "abc");
    // Three two-byte "ü" cut to 2 characters leave 4 bytes, not 2.
    EXPECT_EQ(xmlOf("\xC3\xBC\xC3\xBC\xC3\xBC", 2), "\xC3\xBC\xC3\xBC");
    // 0xDC00 is a lone surrogate half. U+FFFD and U+10000, the first code point past 16 bits, are
    // allowed.
    EXPECT_TRUE(xmlForbidden(0xFFFE) && xmlForbidden(0xFFFF) && xmlForbidden(0) && xmlForbidden(0xDC00));
    EXPECT_FALSE(xmlForbidden('\t') || xmlForbidden(0xFFFD) || xmlForbidden(0x10000));
}

// The same table goes in as two sheets. Its notes hold NUL, U+FFFE, U+FFFF, BEL and a CR-LF pair,
// and the column label holds U+FFFF too, so every kind of escape is read back from both sheets.
TEST_F(XlsxWriterTest, AnnotationsWithAnyCharacterStayWellFormedAndWhole) {
    const std::vector<std::string> notes{std::string("before\0after", 12), "odd \xEF\xBF\xBE and \xEF\xBF\xBF end",
                                         "bell\x07 cr\r\nlf", "_x0041_ <&>"};
    auto rows = std::make_shared<Rows>();
    for (const auto& n : notes) rows->push_back({std::string("SUM"), n});
    TableModel t(rows, {}, {"Type", "Annotation \xEF\xBF\xBF"});
    t.setCellStyle(1, "text", 84);
    genXlsx(path("notes.xlsx"), {{"Summary Data", &t}, {"All Data", &t}});
    const auto rb = readXlsx(path("notes.xlsx"));
    ASSERT_EQ(rb.status, 0) << rb.at("__output");
    // A key beginning with "bad." fails the test, whatever it names.
    for (const auto& [key, value] : rb.values) EXPECT_NE(key.rfind("bad.", 0), 0u) << key << ": " << value;
    const char* shown[] = {"before\\u0000after", "odd \\ufffe and \\uffff end", "bell\\u0007 cr\\r\\nlf",
                           "_x0041_ <&>"};
    for (int sheet = 0; sheet < 2; ++sheet) {
        // Keys read "s<sheet>.cell.<row>.<column>". Row 0 is the label row, so the notes sit in
        // rows 1 to 4 of column 1.
        const std::string s = "s" + std::to_string(sheet) + ".cell.";
        EXPECT_EQ(rb.at(s + "0.1"), "text:Annotation \\uffff");
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rb.at(s + std::to_string(i + 1) + ".1"), std::string("text:") + shown[i]);
    }
    // The delimited text keeps the bytes as they came.
    t.genCSV(path("notes.csv"));
    // genCSV ran just above. notes[0] is built with its length of 12, so the search includes its
    // NUL byte.
    EXPECT_NE(testsupport::slurp(path("notes.csv")).find(notes[0]), std::string::npos);
}

// Column 0 is styled as float with number format "0". Each ID that a double holds exactly becomes
// a number cell, and every other one stays text, in both the .xlsx and the .xls. 10^23 has no
// exact double either. Leading zeros do not count against the limit: "000…042" becomes 42.
TEST_F(XlsxWriterTest, WholeNumbersBeyondADoubleStayText) {
    // 2^53 is a double, 2^53 + 1 is not; no digit may change.
    const std::vector<std::pair<std::string, std::string>> ids{
        {"9007199254740992", "number:9007199254740992.0"},
        {"9007199254740993", "text:9007199254740993"},
        {"-9007199254740993", "text:-9007199254740993"},
        {"123456789012345678901234", "text:123456789012345678901234"},
        {"100000000000000000000000", "text:100000000000000000000000"},
        {"000000000000000000042", "number:42.0"},
        {"351", "number:351.0"},
        {"4.30", "number:4.3"},
    };
    auto rows = std::make_shared<Rows>();
    for (const auto& id : ids) rows->push_back({id.first});
    TableModel t(rows, {}, {"Record ID"});
    t.setCellStyle(0, "float", 71, "0");
    // Without the label row, row r of the sheet is ids[r].
    t.writeHeader = false;
    genXlsx(path("ids.xlsx"), {{"All Data", &t}});
    // The same table as an .xls, read back with xlrd; both files must give identical cells.
    t.genExcel(path("ids.xls"));
    const auto xlsx = readXlsx(path("ids.xlsx"));
    const auto xls = testutil::readXls(path("ids.xls"));
    ASSERT_EQ(xlsx.status, 0) << xlsx.at("__output");
    ASSERT_EQ(xls.status, 0) << xls.at("__output");
    for (std::size_t r = 0; r < ids.size(); ++r) {
        const std::string key = "s0.cell." + std::to_string(r) + ".0";
        EXPECT_EQ(xlsx.at(key), ids[r].second) << ids[r].first;
        EXPECT_EQ(xls.at(key), ids[r].second) << ids[r].first;
    }
}

// Every write to /dev/full fails with "No space left on device". Both writers must turn that into
// one FileError whose message names the file given to the sink, not the device, and says so once.
TEST_F(XlsxWriterTest, FullDiskSaysSoOnceLikeTheXls) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    auto rows = std::make_shared<Rows>();
    for (int i = 0; i < 5000; ++i) rows->push_back({std::string("ABV"), std::to_string(i) + ".25"});
    TableModel t(rows, {}, {"Type", "PAR"});
    t.setCellStyle(1, "float", 71, "0.0");
    const std::string expected = "Could not write the file book.xlsx: No space left on device.";
    // Returns the FileError text, or "written" when nothing threw, so a writer that swallowed the
    // error fails the comparison. close() sits inside the try so an error raised while closing is
    // caught the same way.
    auto failure = [](const std::function<void(ByteSink&)>& write) {
        try {
            FileSink sink("/dev/full", "book.xlsx");
            write(sink);
            sink.close();
        } catch (const FileError& e) {
            return std::string(e.what());
        }
        return std::string("written");
    };
    EXPECT_EQ(failure([&](ByteSink& out) { writeXlsxWorkbook(out, {{"All Data", &t}}); }), expected);
    EXPECT_EQ(failure([&](ByteSink& out) {
                  // The .xls path builds the workbook in memory and only then writes it to the
                  // sink.
                  xls::Workbook wb;
                  t.addExcelSheet(wb, "All Data");
                  wb.write(out);
              }),
              expected);
}

// Names a workbook cannot hold: one with '/', an empty one, 32 characters, one wrapped in
// apostrophes, and two that differ only in case. Each must throw TableError before any file
// appears at the path.
TEST_F(XlsxWriterTest, SheetNamesAWorkbookCannotHoldAreRefusedBeforeWriting) {
    TableModel t(std::make_shared<Rows>(Rows{{std::string("x")}}));
    for (const XlsxSheets& sheets :
         {XlsxSheets{{"a/b", &t}}, XlsxSheets{{"", &t}}, XlsxSheets{{std::string(32, 'n'), &t}},
          XlsxSheets{{"'quoted'", &t}}, XlsxSheets{{"Data", &t}, {"DATA", &t}}}) {
        EXPECT_THROW(genXlsx(path("names.xlsx"), sheets), TableError) << sheets.back().first;
        EXPECT_FALSE(fs::exists(path("names.xlsx")));
    }
    // The limits themselves are accepted: exactly 31 characters, and non-ASCII text with '&' and
    // '<', which workbook.xml must carry escaped.
    genXlsx(path("names.xlsx"), {{std::string(31, 'n'), &t}, {"Z\xC3\xBCrich & <Co>", &t}});
    const auto rb = readXlsx(path("names.xlsx"));
    EXPECT_EQ(rb.at("s1.cell.1.0"), "text:x") << rb.at("__output");
    EXPECT_EQ(rb.values.count("bad.xl/workbook.xml"), 0u) << rb.at("bad.xl/workbook.xml");
}
