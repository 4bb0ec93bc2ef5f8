// The utility's own workbooks (.xls, .xlsx) opened for viewing: the records
// and summaries as written, with and without labels; workbooks of another
// program and damaged files refused with a message naming what opens.
#include "GenOutputTable.h"
#include "RecordFile.h"
#include "TableXlsx.h"
#include "WorkbookFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace tq60;

namespace {

const std::vector<std::string> kLines{
    "351,ABV,323952597,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00",
    "352,BLW,323952598,1.30,2.50,3.40,4.70,0.80,0.90,0.80,0.40,1234.56",
    "358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,Plot \"A\", north Z\xC3\xBCrich",
};

std::vector<std::string> texts(const orva::TableModel& t, int row) {
    std::vector<std::string> out;
    for (int c = 0; c < t.GetNumberCols(); ++c) {
        const orva::Cell cell = *t.GetValue(row, c);
        out.push_back(cell.isDateTime() ? orva::cellText(cell) : std::string(cell.text()));
    }
    return out;
}

class WorkbookFileTest : public testsupport::TempDirTest {};

}  // namespace

TEST_F(WorkbookFileTest, OwnWorkbooksReadBackAsWritten) {
    for (const char* ext : {".xls", ".xlsx"})
        for (bool headers : {true, false}) {
            SCOPED_TRACE(std::string(ext) + (headers ? " with labels" : " without labels"));
            const std::string file = path(std::string("records") + ext);
            GenOutputTable(kLines, file, kTimeFormat24h, headers);
            const RecordFile got = readRecordFile(file, kTimeFormat12h);
            EXPECT_TRUE(got.unread.empty());
            ASSERT_EQ(got.tables.all->GetNumberRows(), 3);
            ASSERT_EQ(got.tables.summary->GetNumberRows(), 1);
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
            EXPECT_EQ(got.tables.all->GetValue(1, 20)->text(), "1234.6");
            // Dates in the form of the viewer's time format.
            EXPECT_EQ(got.tables.all->cellStyles.at(kColDateTime).numFormat, dateNumFormat(kTimeFormat12h));
        }
}

TEST_F(WorkbookFileTest, OtherWorkbooksAndDamagedFilesAreRefusedNamingWhatOpens) {
    // Workbooks of another layout, by both writers.
    auto rows = std::make_shared<orva::Rows>(orva::Rows{{std::string("x"), std::string("1")}});
    orva::TableModel other(rows, {}, {"Name", "Value"});
    other.genExcel(path("other.xls"));
    orva::genXlsx(path("other.xlsx"), {{"Data", &other}});
    orva::genXlsx(path("labels.xlsx"), {{"All Data", &other}});
    testsupport::writeFile(path("damaged.xlsx"), "PK\x03\x04 not really a zip archive");
    testsupport::writeFile(path("damaged.xls"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "junk");
    const std::pair<const char*, const char*> cases[] = {
        {"other.xls", "has no \"All Data\" sheet"},
        {"other.xlsx", "has no \"All Data\" sheet"},
        {"labels.xlsx", ""},
        {"damaged.xlsx", "cannot be read as an Excel workbook"},
        {"damaged.xls", "cannot be read as an Excel 97-2003 workbook"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        try {
            RecordFile got = readRecordFile(path(name), kTimeFormat12h);
            // A sheet of the right name without records: nothing to show.
            ASSERT_STREQ(name, "labels.xlsx");
            EXPECT_EQ(got.tables.all->GetNumberRows(), 0);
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
