// The data viewer with the utility's workbooks, under Xvfb with real input:
// an .xls written by the utility opened with Ctrl+O, its records exported to
// .csv with Ctrl+E and read back, another program's workbook refused, the
// recent files and the folder last used; the first columns frozen when the
// grid scrolls right, numbers right-aligned; the plot's series chosen with
// clicks, and the window at small sizes. Screenshots: viewer_frozen.png,
// viewer_plot_series.png, viewer_small.png.
#include "MainWindowFixture.h"
#include "ViewerFixture.h"

#include "DataViewer.h"
#include "GenOutputTable.h"
#include "RecordFile.h"
#include "RecordGenerator.h"
#include "SummaryPlot.h"
#include "TableXlsx.h"
#include "TestSupport.h"
#include "UiScript.h"
#include "WorkbookFile.h"

#include <filesystem>

#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/notebook.h>

namespace fs = std::filesystem;

namespace {

using tq60::DataViewer;
using tq60test::UiScript;
using Steps = std::vector<UiScript::Step>;

DataViewer* viewer() { return tq60test::shownViewer(); }

void addStep(Steps& steps, UiScript::Step step) { steps.push_back(std::move(step)); }

void addShot(Steps& steps, const char* file) {
    steps.push_back(tq60test::pause(0.5));
    addStep(steps, [file] {
        const wxRect r = viewer()->GetScreenRect();
        const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                    std::to_string(r.height) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y) +
                                    " " + file;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return true;
    });
}

void addFocusViewer(Steps& steps) {
    addStep(steps, [] { return viewer() && tq60test::focusWindow(std::string(viewer()->GetTitle().utf8_str())); });
    steps.push_back(tq60test::pause(0.3));
}

std::vector<std::string> cellTexts(const orva::TableModel& t) {
    std::vector<std::string> out;
    for (int r = 0; r < t.GetNumberRows(); ++r)
        for (int c = 0; c < t.GetNumberCols(); ++c) out.push_back(orva::cellText(*t.GetValue(r, c)));
    return out;
}

class ViewerWorkbooks : public tq60test::ViewerWindowTest {};

}  // namespace

TEST_F(ViewerWorkbooks, OpenAnXlsExportCsvRecentFilesAndTheFolderLastUsed) {
    const auto lines = tq60sim::generateSets(8);
    tq60::GenOutputTable(lines, path("records.xls"), tq60::kTimeFormat24h, true);
    orva::TableModel other(std::make_shared<orva::Rows>(orva::Rows{{std::string("x")}}), {}, {"Name"});
    orva::genXlsx(path("other.xlsx"), {{"Data", &other}});

    Steps steps;
    addStep(steps, [&] {
        chosen = path("records.xls");
        return tq60test::focusWindow("TQ-60 Utility");
    });
    steps.push_back(tq60test::pause(0.3));
    tq60test::addKey(steps, 'O', wxMOD_CONTROL);
    addStep(steps, [] { return viewer() != nullptr; });
    // File, Export... (Ctrl+E) to a name without ending, CSV chosen.
    addFocusViewer(steps);
    addStep(steps, [&] {
        chosen = path("exported");
        chosenType = 2;
        return true;
    });
    tq60test::addKey(steps, 'E', wxMOD_CONTROL);
    addStep(steps, [&] { return fs::exists(path("exported.csv")); });
    // Another program's workbook from the main window's File, Open Record File...
    addStep(steps, [&] {
        chosen = path("other.xlsx");
        return tq60test::focusWindow("TQ-60 Utility");
    });
    steps.push_back(tq60test::pause(0.3));
    tq60test::addKey(steps, 'O', wxMOD_CONTROL);
    addStep(steps, [&] { return !win->recordedBoxes.empty(); });
    UiScript script(steps, 40);
    ASSERT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, 50));

    DataViewer* v = viewer();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetTitle(), "records.xls - TQ-60 Data Viewer");
    EXPECT_EQ(v->allGrid->GetNumberRows(), int(lines.size()));
    EXPECT_EQ(v->summaryGrid->GetNumberRows(), 8);

    // The export holds the records shown, with the preferences' labels.
    const tq60::RecordFile shown = tq60::readRecordFile(path("records.xls"), tq60::kTimeFormat24h);
    const tq60::RecordFile exported = tq60::readRecordFile(path("exported.csv"), tq60::kTimeFormat24h);
    EXPECT_TRUE(exported.unread.empty());
    EXPECT_EQ(cellTexts(*exported.tables.all), cellTexts(*shown.tables.all));
    EXPECT_EQ(testsupport::slurp(path("exported.csv")).substr(0, 25), "Record Type,Date and Time");
    EXPECT_EQ(v->GetStatusBar()->GetStatusText(),
              std::to_string(lines.size()) + " records exported to " + path("exported.csv"));

    // The refusal names what the viewer opens; no second viewer.
    ASSERT_EQ(win->recordedBoxes.size(), 1u);
    EXPECT_EQ(win->recordedBoxes[0].title, "Open Record File");
    EXPECT_NE(win->recordedBoxes[0].message.find("other.xlsx is not a workbook written by the TQ-60 Utility"),
              std::string::npos)
        << win->recordedBoxes[0].message;
    EXPECT_NE(win->recordedBoxes[0].message.find(tq60::kViewerOpens), std::string::npos);

    // Each chooser after the first starts in the folder last used.
    ASSERT_EQ(chooserRequests.size(), 3u);
    EXPECT_EQ(chooserRequests[1].initDir, dir_.string());
    EXPECT_EQ(chooserRequests[2].initDir, dir_.string());
    EXPECT_EQ(chooserRequests[1].wildcard.find("Excel Workbook (*.xlsx)") != std::string::npos, true);
    // File lists the files opened, the latest first.
    EXPECT_EQ(v->recentFilesShown(), std::vector<std::string>{path("records.xls")});
    for (int i = 0; i < 6; ++i) tq60::GenOutputTable(lines, path("r" + std::to_string(i) + ".xlsx"));
    for (int i = 0; i < 6; ++i)
        tq60test::destroyNow(DataViewer::openFile(win, path("r" + std::to_string(i) + ".xlsx"), tq60::kTimeFormat24h));
    wxMenuEvent open(wxEVT_MENU_OPEN);
    v->ProcessWindowEvent(open);
    EXPECT_EQ(v->recentFilesShown(), (std::vector<std::string>{path("r5.xlsx"), path("r4.xlsx"), path("r3.xlsx"),
                                                               path("r2.xlsx"), path("r1.xlsx")}));
}

TEST_F(ViewerWorkbooks, FrozenColumnsRightAlignedNumbersSeriesAndSmallSizes) {
    tq60::GenOutputTable(tq60sim::generateSets(30), path("records.xlsx"), tq60::kTimeFormat12h, true);
    DataViewer* v = DataViewer::openFile(win, path("records.xlsx"), tq60::kTimeFormat12h);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(tq60test::yieldUntil([&] { return v->IsShownOnScreen(); }));

    int scrolledBy = 0;
    bool frozenShown = false;
    Steps steps;
    tq60test::addTabClick(
        steps, [v] { return v->notebook; }, 1);
    addStep(steps, [&] {
        v->allGrid->SetFocus();
        v->allGrid->SetGridCursor(0, 3);
        return true;
    });
    addFocusViewer(steps);
    // Right arrow to the last column: the grid scrolls right.
    for (int i = 0; i < 20; ++i) tq60test::addKey(steps, WXK_RIGHT);
    addStep(steps, [&] {
        scrolledBy = v->allGrid->GetViewStart().x;
        frozenShown = v->allGrid->GetFrozenColGridWindow() && v->allGrid->GetFrozenColGridWindow()->IsShownOnScreen();
        return true;
    });
    addShot(steps, "viewer_frozen.png");
    // Plot: tau and the PAR below left out with clicks.
    tq60test::addTabClick(
        steps, [v] { return v->notebook; }, 2);
    tq60test::addClick(steps, [v] { return v->seriesBoxes[1]; });
    tq60test::addClick(steps, [v] { return v->seriesBoxes[3]; });
    addShot(steps, "viewer_plot_series.png");
    // As small as the window goes.
    addStep(steps, [v] {
        v->SetSize(wxSize(200, 150));
        return true;
    });
    addShot(steps, "viewer_small.png");
    UiScript script(steps, 40);
    ASSERT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, 50));

    EXPECT_EQ(v->allGrid->GetGridCursorCol(), 22);
    EXPECT_GT(scrolledBy, 0);
    EXPECT_EQ(v->allGrid->GetNumberFrozenCols(), 3);  // Record Type, Date and Time, Annotation
    EXPECT_TRUE(frozenShown);
    int h = 0, vert = 0;
    v->allGrid->GetCellAlignment(0, 12, &h, &vert);
    EXPECT_EQ(h, wxALIGN_RIGHT);  // Segment 1 PAR
    v->allGrid->GetCellAlignment(0, 0, &h, &vert);
    EXPECT_EQ(h, wxALIGN_CENTRE);  // Record Type

    EXPECT_TRUE(v->plot->seriesShown(0));
    EXPECT_FALSE(v->plot->seriesShown(1));
    EXPECT_TRUE(v->plot->seriesShown(2));
    EXPECT_FALSE(v->plot->seriesShown(3));
    EXPECT_GE(v->plot->GetClientSize().x, tq60::SummaryPlot::kMinSize.x);
    EXPECT_GE(v->plot->GetClientSize().y, tq60::SummaryPlot::kMinSize.y);
    EXPECT_GT(v->GetSize().x, 200);

    // Drawn smaller than that (a saved image, say), it says so instead of drawing blank.
    wxBitmap small(160, 120, 24);
    {
        wxMemoryDC dc(small);
        v->plot->render(dc, small.GetSize());
    }
    const wxImage image = small.ConvertToImage();
    int dark = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) dark += image.GetRed(x, y) < 128;
    EXPECT_GT(dark, 20);
}
