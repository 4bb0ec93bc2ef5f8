// Workbooks (.xls and .xlsx) opened as a user would: LibreOffice (headless)
// converts them to CSV with the cells as shown, so number formats are checked too.
#include "GenOutputTable.h"
#include "XlsWorkbook.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace fs = std::filesystem;

using testsupport::slurp;

namespace {

// Splits text into lines at each '\n', dropping the separator; the loop stops once p reaches the
// end, so a trailing newline adds no empty last line: "a\nb\n" gives {"a","b"}, while "a\n\nb"
// keeps the empty middle line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t p = 0, e; p < text.size(); p = e + 1) {
        e = text.find('\n', p);
        // A last line with no newline runs to the end of the text.
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(p, e - p));
    }
    return out;
}

}  // namespace

TEST(LibreOffice, OpensWorkbooksWithFormatsAndLargeSheets) {
    // The checks rest on LibreOffice's own conversion, so the test is skipped when soffice is not
    // on the PATH.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice not installed";
    // The process id in the folder name keeps concurrent runs apart; remove_all clears anything
    // left from an earlier run with the same id.
    fs::path dir = fs::temp_directory_path() / ("tq60_lo_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    tq60::GenOutputTable({"351,ABV,323952597,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00",
                          "358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,Plot 7"},
                         (dir / "records.xls").string());
    // The same records as an .xlsx workbook: LibreOffice shows the same cells.
    tq60::GenOutputTable({"351,ABV,323952597,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00",
                          "358,SUM,323952604,5.00,5.00,0.974,0.03,0.98,0.02,43,351,47,-117,Plot 7"},
                         (dir / "book.xlsx").string());
    {
        // A full sheet: the container needs DIFAT sectors.
        orva::xls::Workbook wb;
        auto& s = wb.addSheet("Full");
        auto st = wb.addStyle({});
        // Each cell holds r + c/4 + 0.001, so the last row starts 65535.001, 65535.251, as checked
        // at the end.
        for (int r = 0; r < orva::xls::kMaxRows; ++r)
            for (int c = 0; c < 10; ++c) s.writeNumber(r, c, r + c / 4.0 + 0.001, st);
        orva::writeFile((dir / "full.xls").string(), [&](orva::ByteSink& out) { wb.write(out); });
    }
    // Comma-separated, UTF-8, every sheet, cells as shown.
    std::string cmd = "cd '" + dir.string() + "' && soffice -env:UserInstallation=file://" + dir.string() +
                      "/profile --headless --convert-to "
                      "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1' "
                      "records.xls book.xlsx full.xls >soffice.log 2>&1";
    // If the conversion fails, soffice's log is shown with the failure.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir / "soffice.log");

    // LibreOffice writes one CSV per sheet, named after the workbook and the sheet.
    auto all = lines(slurp(dir / "records-All Data.csv"));
    // One label row and one line for each of the two records.
    ASSERT_EQ(all.size(), 3u) << slurp(dir / "soffice.log");
    EXPECT_EQ(all[1], "ABV,7 Apr 2010 10:49:57 AM,,,,,,,,,,,4.3,5.5,5.4,4.7,4.8,4.9,4.8,4.4,0.0,351,");
    EXPECT_EQ(all[2],
              "SUM,7 Apr 2010 10:50:04 AM,Plot 7,5.0,5.0,0.974,0.03,0.98,0.02,"
              "43\xC2\xB0,47\xC2\xB0,-117\xC2\xB0,,,,,,,,,,358,351");
    auto summary = lines(slurp(dir / "records-Summary Data.csv"));
    ASSERT_EQ(summary.size(), 2u);
    // rfind with position 0 returns 0 only when the label row starts with this prefix, so the
    // labels after it are not pinned.
    EXPECT_EQ(summary[0].rfind("Record Type,Date and Time,Annotation,Average Above PAR,Average Below PAR,"
                               "Tau [\xCE\xA4],",
                               0),
              0u)
        << summary[0];
    EXPECT_EQ(summary[1],
              "SUM,7 Apr 2010 10:50:04 AM,Plot 7,5.0,5.0,0.974,0.03,0.98,0.02,"
              "43\xC2\xB0,47\xC2\xB0,-117\xC2\xB0");

    // The .xlsx must convert to byte-for-byte the same CSV as the .xls.
    EXPECT_EQ(slurp(dir / "book-All Data.csv"), slurp(dir / "records-All Data.csv"));
    EXPECT_EQ(slurp(dir / "book-Summary Data.csv"), slurp(dir / "records-Summary Data.csv"));

    auto full = lines(slurp(dir / "full-Full.csv"));
    // One line for each row the loop above wrote.
    ASSERT_EQ(full.size(), 65536u);
    EXPECT_EQ(full.back().substr(0, 20), "65535.001,65535.251,");
    // A failed ASSERT returns before this line, so the folder stays for inspection.
    fs::remove_all(dir);
}
