// The utility's own workbooks (.xls, .xlsx) opened for viewing: the records
// and summaries as written, with and without labels; workbooks of another
// program and damaged files refused with a message naming what opens.
#include "GenOutputTable.h"
#include "RecordFile.h"
#include "TableXlsx.h"
#include "WorkbookFile.h"

#include "TestPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tq60;

namespace {

// Three records as the device gives them: an ABV; a BLW whose last reading has more digits than
// the viewer shows; and a SUM whose annotation holds quotes, a comma and UTF-8, all of which must
// come back as one cell.
const std::vector<std::string> kLines{
    "351,ABV,323952597,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00",
    "352,BLW,323952598,1.30,2.50,3.40,4.70,0.80,0.90,0.80,0.40,1234.56",
    "358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,Plot \"A\", north Z\xC3\xBCrich",
};

// Renders a row as strings: date cells through cellText, so they read in one fixed form whatever
// the table's format, and every other cell as its stored text. GetValue is dereferenced without a
// check, so each column up to GetNumberCols must yield a cell.
std::vector<std::string> texts(const orva::TableModel& t, int row) {
    std::vector<std::string> out;
    for (int c = 0; c < t.GetNumberCols(); ++c) {
        const orva::Cell cell = *t.GetValue(row, c);
        out.push_back(cell.isDateTime() ? orva::cellText(cell) : std::string(cell.text()));
    }
    return out;
}

class WorkbookFileTest : public testsupport::TempDirTest {
protected:
    // An .xlsx of the parts given, an "All Data" sheet of `rows` and, when
    // given, shared strings.
    void writeXlsx(const std::string& file, const std::string& rows, const std::string& sharedStrings = "") {
        // Builds the smallest archive the reader accepts (the workbook part, one sheet and,
        // optionally, the shared texts), so each case decides exactly the bytes the reader parses.
        // An ASSERT failure here leaves only this helper, and the caller then goes on with an
        // absent or partial file.
        std::vector<std::pair<std::string, std::string>> parts{
            {"xl/workbook.xml", "<workbook><sheets><sheet name=\"All Data\"/></sheets></workbook>"},
            {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}};
        // With no shared texts given, the part is left out entirely rather than written empty.
        if (!sharedStrings.empty()) parts.push_back({"xl/sharedStrings.xml", "<sst>" + sharedStrings + "</sst>"});
        zipFile zip = zipOpen64(file.c_str(), 0);
        ASSERT_NE(zip, nullptr);
        for (const auto& [name, text] : parts) {
            ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                            Z_DEFAULT_COMPRESSION, 1),
                      ZIP_OK);
            zipWriteInFileInZip(zip, text.data(), unsigned(text.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
    }
    // The message readRecordFile refuses `file` with ("" when it reads it).
    std::string refusal(const std::string& file) {
        // The result of the read is discarded. Only a RecordFileError counts as a refusal; any
        // other exception escapes and fails the test.
        try {
            readRecordFile(file, kTimeFormat12h);
        } catch (const RecordFileError& e) {
            return e.what();
        }
        return "";
    }
};

// Builds the oversized inputs below. Reserving first avoids repeated growth for the case of more
// than four million entries.
std::string repeated(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// Each format is written with and without its label row, then read back with a time format other
// than the one written. This checks both the values and that the dates take on the reader's
// format.
TEST_F(WorkbookFileTest, OwnWorkbooksReadBackAsWritten) {
    for (const char* ext : {".xls", ".xlsx"})
        for (bool headers : {true, false}) {
            SCOPED_TRACE(std::string(ext) + (headers ? " with labels" : " without labels"));
            const std::string file = path(std::string("records") + ext);
            GenOutputTable(kLines, file, kTimeFormat24h, headers);
            const RecordFile got = readRecordFile(file, kTimeFormat12h);
            // unread holds what the reader could not place, and a file the utility wrote must
            // leave nothing there.
            EXPECT_TRUE(got.unread.empty());
            ASSERT_EQ(got.tables.all->GetNumberRows(), 3);
            ASSERT_EQ(got.tables.summary->GetNumberRows(), 1);
            // All three records land in the all-records table, and the SUM also lands in the
            // summary. Readings come back to one decimal, as the viewer shows them (4.30 as
            // "4.3"). The record ID sits near the end, after the ten columns an ABV record leaves
            // empty.
            EXPECT_EQ(texts(*got.tables.all, 0), (std::vector<std::string>{"ABV", "2010-04-07 10:49:57",
                                                                           "",    "",
                                                                           "",    "",
                                                                           "",    "",
                                                                           "",    "",
                                                                           "",    "",
                                                                           "4.3", "5.5",
                                                                           "5.4", "4.7",
                                                                           "4.8", "4.9",
                                                                           "4.8", "4.4",
                                                                           "0.0", "351",
                                                                           ""}));
            // The annotation keeps its quotes and its comma in one cell. The SUM line's field
            // after 43 (351) is placed in the last column, after the record ID 358, not between 43
            // and 47.
            EXPECT_EQ(texts(*got.tables.summary, 0), (std::vector<std::string>{"SUM",
                                                                               "2010-04-07 10:50:04",
                                                                               "Plot \"A\", north Z\xC3\xBCrich",
                                                                               "5.0",
                                                                               "5.0",
                                                                               "0.974",
                                                                               "0.03",
                                                                               "0.98",
                                                                               "0.02",
                                                                               "43",
                                                                               "47",
                                                                               "-117",
                                                                               "",
                                                                               "",
                                                                               "",
                                                                               "",
                                                                               "",
                                                                               "",
                                                                               "",
                                                                               "",
                                                                               "",
                                                                               "358",
                                                                               "351"}));
            // The BLW record's last reading, 1234.56, is shown rounded to 1234.6.
            EXPECT_EQ(got.tables.all->GetValue(1, 20)->text(), "1234.6");
            // Dates in the form of the viewer's time format.
            EXPECT_EQ(got.tables.all->cellStyles.at(kColDateTime).numFormat, dateNumFormat(kTimeFormat12h));
        }
}

TEST_F(WorkbookFileTest, OtherWorkbooksAndDamagedFilesAreRefusedNamingWhatOpens) {
    // Workbooks of another layout, by both writers.
    auto rows = std::make_shared<orva::Rows>(orva::Rows{{std::string("x"), std::string("1")}});
    // A plain table with Name and Value columns, saved by both writers. With the sheet named
    // "Data" the workbook lacks the expected sheet; named "All Data", it has the sheet but none of
    // the utility's records.
    orva::TableModel other(rows, {}, {"Name", "Value"});
    other.genExcel(path("other.xls"));
    orva::genXlsx(path("other.xlsx"), {{"Data", &other}});
    orva::genXlsx(path("labels.xlsx"), {{"All Data", &other}});
    // Begins with the zip signature, but what follows is no archive.
    testsupport::writeFile(path("damaged.xlsx"), "PK\x03\x04 not really a zip archive");
    const std::pair<const char*, const char*> cases[] = {
        {"other.xls", "has no \"All Data\" sheet"},
        {"other.xlsx", "has no \"All Data\" sheet"},
        {"labels.xlsx", ""},
        {"damaged.xlsx", "cannot be read as an Excel workbook"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        // Only labels.xlsx may read without throwing; ASSERT_STREQ stops the loop for any other
        // file that does. Every refusal must name the file, give its reason and carry
        // kViewerOpens.
        try {
            RecordFile got = readRecordFile(path(name), kTimeFormat12h);
            // A sheet of the right name without records: nothing to show.
            ASSERT_STREQ(name, "labels.xlsx");
            EXPECT_EQ(got.tables.all->GetNumberRows(), 0);
            // The file opens with no rows but carries an Error notice under its name, so the
            // viewer can say why nothing shows.
            ASSERT_TRUE(recordFileNotice(got, name));
            EXPECT_EQ(recordFileNotice(got, name)->kind, Notice::Kind::Error);
        } catch (const RecordFileError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(std::string(name) + " is not a workbook written by the TQ-60 Utility"),
                      std::string::npos)
                << what;
            EXPECT_NE(what.find(why), std::string::npos) << what;
            EXPECT_NE(what.find(kViewerOpens), std::string::npos) << what;
        }
    }
}

TEST_F(WorkbookFileTest, LongAnnotationsOpen) {
    // Annotations that a workbook stores over several records (one record
    // holds 8,224 bytes); a cell holds at most 32,767 characters.
    for (std::size_t length : {8200u, 16400u, 20000u, 32767u, 40000u})
        for (const char* letter : {"a", "\xCE\xA7"}) {  // one byte a character in the file, two bytes
            // The lengths straddle the 8,224-byte record in one- and two-byte letters and cross
            // the cell limit. At 40000 Greek letters, the shown text is 32,767 characters, or
            // 65,534 bytes.
            SCOPED_TRACE(std::to_string(length) + (letter[0] == 'a' ? " latin" : " greek"));
            std::string annotation;
            for (std::size_t i = 0; i < length; ++i) annotation += letter;
            std::vector<std::string> lines = kLines;
            lines[2] = "358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117," + annotation;
            // A second SUM after the long one checks that the reader resumes at the right record
            // rather than losing its place in continued data.
            lines.push_back("359,SUM,323952605,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,after");
            GenOutputTable(lines, path("long.xls"), kTimeFormat24h, true);
            const RecordFile got = readRecordFile(path("long.xls"), kTimeFormat12h);
            ASSERT_EQ(got.tables.summary->GetNumberRows(), 2);
            const std::string shown(got.tables.summary->GetValue(0, kColAnnotation)->text());
            // size() counts bytes, so the expected character count is multiplied by each letter's
            // UTF-8 length.
            EXPECT_EQ(shown.size(), std::min<std::size_t>(length, 32767) * std::strlen(letter));
            EXPECT_EQ(got.tables.summary->GetValue(1, kColAnnotation)->text(), "after");
        }
}

TEST_F(WorkbookFileTest, WorkbooksClaimingMoreThanTheUtilityWritesAreRefusedNamingTheLimit) {
    // A record: its type as shared text 0 or inline, its date as a number.
    const std::string date = "<c r=\"B1\"><v>40973.5</v></c>";
    const std::string sharedAbv = "<si><t>ABV</t></si>";
    // The baseline: one ABV record, by shared text 0 and with a numeric date, reads as one row.
    // Each case below therefore differs from a readable file only in what it overstates or
    // damages.
    writeXlsx(path("fine.xlsx"), "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>" + date + "</row>", sharedAbv);
    EXPECT_EQ(refusal(path("fine.xlsx")), "");
    EXPECT_EQ(readRecordFile(path("fine.xlsx"), kTimeFormat12h).tables.all->GetNumberRows(), 1);

    // Refusals over a limit end with this sentence; refusals for damage end right after their
    // reason.
    const std::string beyond = ". The TQ-60 Utility never writes such a workbook; open one that it wrote.";
    // (4u << 20) + 1 is 4,194,305 empty texts, one over the limit. 32,768 Greek letters are 65,536
    // bytes but only one character over, which shows that the limit counts characters. 2147483648
    // is 2^31, just past a signed 32-bit row, and 1048577 is one past a sheet. References that
    // cannot be parsed are reported as damage. With a one-entry table, only index 0 is valid, so
    // "", "1" and "-1" are all refused.
    const struct {
        const char* name;
        std::string rows, shared, refusal;
    } cases[] = {
        // 21 MB of empty shared texts, packed into a few kB.
        {"empty texts", "", repeated("<si/>", (4u << 20) + 1),
         "The workbook holds more shared texts than the 4,194,304 the viewer reads" + beyond},
        {"long shared text", "", "<si><t>" + std::string(40000, 'x') + "</t></si>",
         "The workbook holds a text longer than the 32,767 characters a cell holds" + beyond},
        {"long cell text",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + repeated("\xCE\xA7", 32768) + "</t></is></c></row>", "",
         "The workbook holds a text longer than the 32,767 characters a cell holds" + beyond},
        {"row past 32 bits", "<row r=\"2147483648\"><c r=\"A1\"/></row>", "",
         "The workbook has a row numbered 2147483648; a sheet has rows 1 to 1,048,576" + beyond},
        {"row past a sheet", "<row r=\"1048577\"/>", "",
         "The workbook has a row numbered 1048577; a sheet has rows 1 to 1,048,576" + beyond},
        {"column past the viewer's", "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>", "",
         "The workbook has a cell in column XFD (XFD1); the viewer reads columns A to AMJ (1,024 columns)" + beyond},
        {"no cell", "<row r=\"1\"><c r=\"XFDXFDXFD1\"><v>1</v></c></row>", "",
         "The workbook is damaged: \"XFDXFDXFD1\" is not a cell of a sheet."},
        {"no row of a cell", "<row r=\"1\"><c r=\"A99999999999\"><v>1</v></c></row>", "",
         "The workbook is damaged: \"A99999999999\" is not a cell of a sheet."},
        {"empty string index", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v></v></c>" + date + "</row>", sharedAbv,
         "The workbook is damaged: cell A1 names shared text \"\", of 1."},
        {"string index beyond", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c>" + date + "</row>", sharedAbv,
         "The workbook is damaged: cell A1 names shared text \"1\", of 1."},
        {"negative string index", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c>" + date + "</row>", sharedAbv,
         "The workbook is damaged: cell A1 names shared text \"-1\", of 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the same file from scratch, since zipOpen64 with append 0 creates it,
        // so nothing from the previous case lingers.
        writeXlsx(path("hostile.xlsx"), c.rows, c.shared);
        // Every message begins with "Cannot show", the path and a full stop, followed by the
        // reason.
        EXPECT_EQ(refusal(path("hostile.xlsx")), "Cannot show " + path("hostile.xlsx") + ". " + c.refusal);
    }
}

TEST_F(WorkbookFileTest, DamagedXlsContainersAreRefusedBeforeTheirWorkbookIsRead) {
    GenOutputTable(kLines, path("good.xls"), kTimeFormat24h, true);
    const std::string good = testsupport::slurp(path("good.xls"));
    // Reads the four bytes at a file offset as one number, as the writer stored them.
    auto u32At = [&good](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, good.data() + at, 4);
        return v;
    };
    auto put = [](std::string& file, std::size_t at, std::uint32_t v) { std::memcpy(&file[at], &v, 4); };
    // Our writer: the stream's sectors first, then the directory, then the sector table.
    const std::size_t directory = (u32At(0x30) + 1) * 512, fat = (u32At(0x4C) + 1) * 512;
    // Each case alters one field, or the length, of an intact copy and expects one reason.
    // 0x00FFFFF0 used as a sector points to byte (0xFFFFF0 + 1) * 512, far past the file. Offsets
    // past directory + 128 alter the entry after the first, whose size and start are those of a
    // stream. Setting the sector table's entry for sector 1 to 0 sends the chain from 1 back to 0,
    // where the stream starts, so following it would never end.
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* why;
    } cases[] = {
        {"byte order", [&](std::string& f) { put(f, 0x1C, 0); },
         "the header of its container is not one of an Excel 97-2003 workbook"},
        {"header only", [](std::string& f) { f.resize(512); },
         "the sector table of its container does not cover the file"},
        {"cut short", [](std::string& f) { f.resize(3 * 512); },
         "the sector table of its container lies beyond the file"},
        {"sector table count", [&](std::string& f) { put(f, 0x2C, 0x7FFFFFFF); },
         "the sector table of its container does not cover the file"},
        {"sector table beyond the file", [&](std::string& f) { put(f, 0x4C, 0x00FFFFF0); },
         "the sector table of its container lies beyond the file"},
        {"directory beyond the file", [&](std::string& f) { put(f, 0x30, 0x00FFFFF0); },
         "its directory lies beyond the end of the file"},
        {"directory name length", [&](std::string& f) { f[directory + 128 + 0x40] = 0; },
         "an entry of its directory is damaged"},
        {"directory name too long", [&](std::string& f) { f[directory + 128 + 0x40] = char(200); },
         "an entry of its directory is damaged"},
        {"directory link", [&](std::string& f) { put(f, directory + 0x4C, 77); },
         "an entry of its directory points outside it"},
        {"stream larger than the file", [&](std::string& f) { put(f, directory + 128 + 0x78, 0x7FFFFFFF); },
         "a stream of its container is larger than the file"},
        {"stream chain in a circle", [&](std::string& f) { put(f, fat + 4 * 1, 0); },
         "a stream of its container runs into sectors used elsewhere"},
        {"stream chain beyond the file", [&](std::string& f) { put(f, fat + 4 * 1, 0x00FFFFF0); },
         "a stream of its container runs beyond the end of the file"},
        {"stream start beyond the file", [&](std::string& f) { put(f, directory + 128 + 0x74, 0x00FFFFF0); },
         "a stream of its container runs beyond the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps the damage from adding up.
        std::string file = good;
        c.damage(file);
        testsupport::writeFile(path("damaged.xls"), file);
        EXPECT_EQ(refusal(path("damaged.xls")),
                  "Cannot show " + path("damaged.xls") + ". The workbook is damaged: " + c.why + ".");
    }
}

TEST_F(WorkbookFileTest, DamagedOrHostileXlsRecordsAreRefused) {
    GenOutputTable(kLines, path("good.xls"), kTimeFormat24h, true);
    const std::string good = testsupport::slurp(path("good.xls"));
    // Our writer puts the workbook stream first: its byte n is the file's byte 512 + n.
    auto u16At = [](const std::string& f, std::size_t at) {
        // Assembles a little-endian 16-bit value byte by byte, so the result does not depend on
        // the host.
        return unsigned(static_cast<unsigned char>(f[at])) | unsigned(static_cast<unsigned char>(f[at + 1])) << 8;
    };
    // Walks records from `from`, each a 4-byte header of type and body length followed by the
    // body, and returns the offset of the nth (counting from 0) of the given type. If there is
    // none, it records a failure and returns 0 so the test can go on.
    auto recordAt = [&](std::uint16_t type, std::size_t from = 512, int nth = 0) {
        for (std::size_t at = from; at + 4 <= good.size(); at += 4 + u16At(good, at + 2))
            if (u16At(good, at) == type && nth-- == 0) return at;
        ADD_FAILURE() << "no record " << type;
        return std::size_t(0);
    };
    auto put32 = [](std::string& f, std::size_t at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put16 = [](std::string& f, std::size_t at, std::uint16_t v) { std::memcpy(&f[at], &v, 2); };
    // sst is the first record of type 0x00FC; sheet is the second record of type 0x0085, which the
    // writer gives to "All Data".
    const std::size_t sst = recordAt(0x00FC), sheet = recordAt(0x0085, 512, 1);  // "All Data", the second
    std::uint32_t sheetStart = 0;
    // The sheet record's body begins with the sheet's offset in the workbook stream, so 512 +
    // sheetStart is its place in the file. From there, the first 0x00FD record of that sheet is
    // found.
    std::memcpy(&sheetStart, &good[sheet + 4], 4);
    const std::size_t label = recordAt(0x00FD, 512 + sheetStart);
    const std::string beyond = ". The TQ-60 Utility never writes such a workbook; open one that it wrote.";
    // The case names give each target: sst + 2 is the record length, where 0xFFFF runs past the
    // stream; sst + 8 is the claimed text count; sst + 12 is the first text's length, where 40000
    // exceeds a cell and 30000 fits a cell but not the table. label + 4 + 2 is the column, and 300
    // exceeds the 256 columns of an Excel 97-2003 sheet; label + 4 + 6 is the text index.
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string refusal;
    } cases[] = {
        {"older format", [&](std::string& f) { put16(f, 512 + 4, 0x0500); },
         "damaged.xls is not a workbook written by the TQ-60 Utility: it is not an Excel 97-2003 workbook. " +
             std::string(kViewerOpens)},
        {"record past the stream", [&](std::string& f) { put16(f, sst + 2, 0xFFFF); },
         "The workbook is damaged: a record of it runs past the end of its workbook."},
        {"shared texts claimed", [&](std::string& f) { put32(f, sst + 8, 0xFFFFFFFF); },
         "The workbook holds more shared texts than the 4,194,304 the viewer reads" + beyond},
        {"text longer than a cell", [&](std::string& f) { put16(f, sst + 12, 40000); },
         "The workbook holds a text longer than the 32,767 characters a cell holds" + beyond},
        {"text past its table", [&](std::string& f) { put16(f, sst + 12, 30000); },
         "The workbook is damaged: the table of its texts is cut short."},
        {"sheet beyond the stream", [&](std::string& f) { put32(f, sheet + 4, 0x00FFFFFF); },
         "The workbook is damaged: a sheet of it does not start where the workbook says."},
        {"text index beyond the table", [&](std::string& f) { put32(f, label + 4 + 6, 999999); },
         "The workbook is damaged: a cell of it names a text its workbook does not hold."},
        {"cell past the last column", [&](std::string& f) { put16(f, label + 4 + 2, 300); },
         "The workbook is damaged: a cell of it lies beyond the last column of a sheet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = good;
        c.damage(file);
        testsupport::writeFile(path("damaged.xls"), file);
        // Unlike the rest, the older-format case is reported as a file the utility did not write,
        // followed by kViewerOpens, rather than as damage.
        EXPECT_EQ(refusal(path("damaged.xls")), "Cannot show " + path("damaged.xls") + ". " + c.refusal);
    }
}

TEST_F(WorkbookFileTest, AnXlsOfAnotherWriterWithOurSheetOpens) {
    // python3-xlwt: its own texts table (a long text continued over several
    // records), its numbers, a date cell.
    testsupport::writeFile(path("write.py"), R"(import datetime, sys, xlwt
book = xlwt.Workbook(encoding="utf-8")
book.add_sheet("Summary Data")
sheet = book.add_sheet("All Data")
date = xlwt.easyxf(num_format_str="d mmm yyyy h:mm:ss")
for c, label in enumerate(["Record Type", "Date and Time", "Annotation", "Average Above PAR", "Record ID"]):
    sheet.write(0, c, label)
sheet.write(1, 0, "ABV")
sheet.write(1, 1, datetime.datetime(2010, 4, 7, 10, 49, 57), date)
sheet.write(1, 4, 351)
sheet.write(2, 0, "SUM")
sheet.write(2, 1, datetime.datetime(2010, 4, 7, 10, 50, 4), date)
sheet.write(2, 2, "Z\u00fcrich \u03a7 " + "n" * 20000)
sheet.write(2, 3, 1234.56)
sheet.write(2, 4, 358)
book.save(sys.argv[1])
)");
    // 2>&1 folds the script's errors into the command's output, and a nonzero exit stops the test
    // before any read. The interpreter named by testpaths::kPython must have xlwt.
    const std::string command =
        std::string(testpaths::kPython) + " " + path("write.py") + " " + path("xlwt.xls") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The script writes an empty "Summary Data" sheet first and only five labelled columns, a
    // layout other than the utility's own.
    const RecordFile got = readRecordFile(path("xlwt.xls"), kTimeFormat24h);
    EXPECT_EQ(got.unreadCount, 0u);
    // The label row is not a record, so the all-records table holds the ABV and the SUM. The
    // summary still gets the SUM row even though the file's "Summary Data" sheet is empty.
    ASSERT_EQ(got.tables.all->GetNumberRows(), 2);
    ASSERT_EQ(got.tables.summary->GetNumberRows(), 1);
    // Despite xlwt's own date format, the cell reads as the same moment.
    EXPECT_EQ(orva::cellText(*got.tables.all->GetValue(0, kColDateTime)), "2010-04-07 10:49:57");
    EXPECT_EQ(got.tables.all->GetValue(0, kColRecordId)->text(), "351");
    // The long annotation, which xlwt continues over several records and which mixes in non-Latin
    // letters, comes back whole.
    EXPECT_EQ(got.tables.summary->GetValue(0, kColAnnotation)->text(),
              "Z\xC3\xBCrich \xCE\xA7 " + std::string(20000, 'n'));
    // The number 1234.56 written in the fourth column is shown, rounded to one decimal, as 1234.6.
    EXPECT_EQ(got.tables.summary->GetValue(0, kColAbovePar)->text(), "1234.6");
}
