// The data viewer with real input under Xvfb: a download from the simulated
// TQ-60 opened with "View Data" in the box that ends it, tabs switched,
// cells selected and copied to the X clipboard, the plot saved; a saved raw
// file with unreadable lines opened from the File menu; a file named on the
// command line; the Canopy tab. Screenshots: viewer_summary.png, viewer_all.png,
// viewer_plot.png, canopy_tab.png, canopy_chart.png.
#include "MainWindowFixture.h"
#include "ViewerFixture.h"

#include "CanopyPanel.h"
#include "DataViewer.h"
#include "PlotsChart.h"
#include "RecordGenerator.h"
#include "SummaryPlot.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "UiScript.h"
#include "XClipboard.h"

#include <filesystem>
#include <fstream>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace fs = std::filesystem;

namespace {

using tq60::DataViewer;
using tq60test::UiScript;
using Steps = std::vector<UiScript::Step>;

DataViewer* viewer() { return tq60test::shownViewer(); }

wxButton* buttonIn(wxWindow* parent, const wxString& label) {
    for (wxWindow* c : parent->GetChildren()) {
        auto* b = dynamic_cast<wxButton*>(c);
        if (b && b->GetLabelText() == label) return b;
    }
    return nullptr;
}

// A dialog on the screen with this title (the box that ends a download waits
// for its answer with the other windows disabled, not as a modal dialog).
wxDialog* shownDialog(const wxString& title) {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* d = dynamic_cast<wxDialog*>(w);
        if (d && d->GetTitle() == title && d->IsShownOnScreen()) return d;
    }
    return nullptr;
}

// The texts of a box, a line each.
std::string boxText(wxWindow* box) {
    std::string text;
    for (wxWindow* c : box->GetChildren()) {
        if (auto* t = dynamic_cast<wxStaticText*>(c))
            text += (text.empty() ? "" : "\n") + std::string(t->GetLabelText().utf8_str());
    }
    return text;
}

// The middle of a grid cell on the screen.
std::optional<wxPoint> cellOnScreen(wxGrid* grid, int row, int col) {
    if (!grid || !grid->IsShownOnScreen()) return std::nullopt;
    const wxRect r = grid->CellToRect(row, col);
    // The frozen columns have a window of their own, left of the scrolled one.
    const int frozenCols = grid->GetNumberFrozenCols();
    const bool frozen = col < frozenCols;
    wxWindow* window = frozen ? grid->GetFrozenColGridWindow() : grid->GetGridWindow();
    wxPoint p = grid->CalcScrolledPosition(r.GetPosition());
    if (frozen) p.x = r.x;
    else if (frozenCols > 0) p.x -= grid->CellToRect(0, frozenCols).x;
    return window->ClientToScreen(p + wxPoint(r.width / 2, r.height / 2));
}

void addStep(Steps& steps, UiScript::Step step) { steps.push_back(std::move(step)); }

// A click on a cell with a modifier key held (the grid's shift-click).
void addCellClick(Steps& steps, std::function<wxGrid*()> grid, int row, int col, int modifier = 0) {
    addStep(steps, [=] {
        auto p = cellOnScreen(grid(), row, col);
        if (!p) return false;
        wxUIActionSimulator().MouseMove(*p);
        return true;
    });
    addStep(steps, [modifier] {
        wxUIActionSimulator ui;
        if (modifier) ui.KeyDown(modifier);
        ui.MouseClick();
        if (modifier) ui.KeyUp(modifier);
        return true;
    });
    steps.push_back(tq60test::pause(0.2));
}

// A screenshot of the viewer as the X server shows it.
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

// The viewer gets the keyboard, as a window manager gives it on a click.
void addFocusViewer(Steps& steps) {
    addStep(steps, [] { return tq60test::focusWindow(std::string(viewer()->GetTitle().utf8_str())); });
    steps.push_back(tq60test::pause(0.3));
}

class Viewer : public tq60test::ViewerWindowTest {};

TEST_F(Viewer, ViewDataAfterADownloadCopyAndSaveThePlot) {
    sim->generateSets(30);
    chosen = path("records.xls");
    win->testing = false;  // the real boxes, answered with real clicks
    std::string copiedText, expectedText;
    wxDialog* erase = nullptr;
    Steps steps;
    // The download ends with the erase question, which offers View Data.
    addStep(steps, [&] { return (erase = shownDialog("Erase")) != nullptr; });
    addStep(steps, [&] {
        wxString text = wxString::FromUTF8(boxText(erase));
        text.Replace("\n", " ");
        EXPECT_EQ(text, wxString::FromUTF8("Download complete.  " + std::to_string(sim->records().size()) +
                                           " records were saved in " + chosen +
                                           "  Would you like to erase the data on the TQ-60?"));
        EXPECT_FALSE(win->IsEnabled()) << "the main window waits for the answer";
        return true;
    });
    tq60test::addClick(steps, [&] { return buttonIn(erase, "View Data"); });
    addStep(steps, [&] { return viewer() != nullptr; });
    addShot(steps, "viewer_summary.png");
    tq60test::addTabClick(
        steps, [] { return viewer()->notebook; }, 1);
    addShot(steps, "viewer_all.png");
    // A block of two rows by three columns, copied with Ctrl+C.
    addCellClick(
        steps, [] { return viewer()->allGrid; }, 0, 0);
    addCellClick(
        steps, [] { return viewer()->allGrid; }, 1, 2, WXK_SHIFT);
    addStep(steps, [&] {
        wxGrid* g = viewer()->allGrid;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                expectedText += std::string(g->GetCellValue(r, c).utf8_str()) + (c < 2 ? "\t" : r < 1 ? "\n" : "");
        wxTheClipboard->Clear();
        return true;
    });
    addFocusViewer(steps);
    tq60test::addKey(steps, 'C', wxMOD_CONTROL);
    addStep(steps, [&] { return log.contains("copy to clipboard: "); });  // the key has arrived
    addStep(steps, [&] {
        copiedText = tq60test::readClipboard().value_or("");
        return true;
    });
    tq60test::addTabClick(
        steps, [] { return viewer()->notebook; }, 2);
    addShot(steps, "viewer_plot.png");
    // The plot's Save button; the file chooser's name gets its ending.
    addStep(steps, [&] {
        chosen = path("plot");
        return true;
    });
    tq60test::addClick(steps, [] { return viewer()->savePlotButton; });
    addStep(steps, [&] { return fs::exists(path("plot.png")); });
    // Back to the box: the user keeps the data on the TQ-60.
    addStep(steps, [] { return tq60test::focusWindow("Erase"); });
    steps.push_back(tq60test::pause(0.3));
    tq60test::addClick(steps, [&] { return buttonIn(erase, "No"); });
    UiScript script(steps, 60);
    clickButton(win->downloadbtn);
    win->testing = true;
    ASSERT_TRUE(script.finished());

    EXPECT_EQ(sim->commandCount("erase -y"), 0);
    DataViewer* v = viewer();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetTitle(), "records.xls - TQ-60 Data Viewer");
    const int records = static_cast<int>(sim->records().size());
    EXPECT_EQ(v->allGrid->GetNumberRows(), records);
    EXPECT_EQ(v->summaryGrid->GetNumberRows(), 30);
    EXPECT_EQ(v->summaryGrid->GetNumberCols(), 12);
    EXPECT_EQ(v->allGrid->GetNumberCols(), 23);
    EXPECT_EQ(v->allGrid->GetColLabelValue(5), wxString::FromUTF8("Tau [\xCE\xA4]"));
    EXPECT_FALSE(v->allGrid->IsEditable());
    EXPECT_TRUE(win->IsEnabled());
    EXPECT_EQ(v->GetStatusBar()->GetStatusText(), "Plot saved as " + path("plot.png"));

    EXPECT_EQ(copiedText, expectedText);
    EXPECT_NE(expectedText.find("ABV\t"), std::string::npos) << expectedText;
    EXPECT_TRUE(log.contains("copy to clipboard: " + expectedText));

    wxImage png(path("plot.png"), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(png.IsOk());
    EXPECT_EQ(png.GetSize(), DataViewer::kPlotImageSize);
    EXPECT_EQ(v->plot->points().size(), 30u);
}

TEST_F(Viewer, ARawFileWithUnreadableLinesFromTheFileMenu) {
    auto lines = tq60sim::generateSets(6);
    std::string raw;
    for (size_t i = 0; i < lines.size(); ++i) {
        raw += lines[i] + "\n";
        if (i == 4) raw += "5,SUM,323952597,1.0\n";
        if (i == 9) raw += "garbage without commas\n";
    }
    raw += "99,ABV,not a time,1,2,3,4,5,6,7,8,9\n";
    std::ofstream(path("saved.raw"), std::ios::binary) << raw;
    chosen = path("saved.raw");

    std::string warning, statusAtOpen;
    Steps steps;
    addStep(steps, [&] { return tq60test::focusWindow("TQ-60 Utility"); });
    steps.push_back(tq60test::pause(0.3));
    tq60test::addKey(steps, 'O', wxMOD_CONTROL);  // File, Open Record File...
    addStep(steps, [&] { return tq60test::modalDialog("Unreadable Lines") != nullptr; });
    addStep(steps, [&] {
        warning = boxText(tq60test::modalDialog("Unreadable Lines"));
        return true;
    });
    tq60test::addClick(steps, [] { return buttonIn(tq60test::modalDialog("Unreadable Lines"), "OK"); });
    addStep(steps, [] { return viewer() != nullptr && !tq60test::modalDialog("Unreadable Lines"); });
    addStep(steps, [&] {
        statusAtOpen = std::string(viewer()->GetStatusBar()->GetStatusText().utf8_str());
        return true;
    });
    // File, Save Plot as PNG... through the menu's mnemonics.
    addFocusViewer(steps);
    addStep(steps, [&] {
        chosen = path("saved plot.png");
        return true;
    });
    tq60test::addKey(steps, 'F', wxMOD_ALT);
    steps.push_back(tq60test::pause(0.3));
    tq60test::addKey(steps, 'P');
    addStep(steps, [&] { return fs::exists(path("saved plot.png")); });
    UiScript script(steps, 30);
    ASSERT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, 40));

    ASSERT_EQ(chooserRequests.size(), 2u);
    EXPECT_EQ(chooserRequests[0].mode, orva::FileChooserRequest::Mode::Open);
    EXPECT_EQ(chooserRequests[1].mode, orva::FileChooserRequest::Mode::Save);
    EXPECT_EQ(chooserRequests[1].defaultFile, "saved plot.png");
    EXPECT_EQ(warning,
              "3 lines of saved.raw could not be read and are not shown:\n"
              "line 6: SUM needs 14 fields, got 4\n"
              "line 12: not a record line\n"
              "line " +
                  std::to_string(lines.size() + 3) + ": time \"not a time\" is not a device time");
    DataViewer* v = viewer();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetTitle(), "saved.raw - TQ-60 Data Viewer");
    EXPECT_EQ(v->allGrid->GetNumberRows(), static_cast<int>(lines.size()));
    EXPECT_EQ(statusAtOpen, std::to_string(lines.size()) + " records, 6 summaries; 3 lines could not be read");
    EXPECT_EQ(v->GetStatusBar()->GetStatusText(), "Plot saved as " + path("saved plot.png"));
}

TEST_F(Viewer, AFileNamedOnTheCommandLine) {
    tq60::GenOutputTable(tq60sim::generateSets(4), path("records.csv"), tq60::kTimeFormat24h, true);
    testsupport::ChildProcess program(testpaths::kUtility, {path("records.csv")}, dir_);
    // The viewer's window appears; its close box ends the program.
    ASSERT_TRUE(tq60test::yieldUntil([] { return tq60test::sendCloseBox("records.csv - TQ-60 Data Viewer"); }, 20))
        << program.errSoFar();
    const testsupport::ProcessRun run = program.wait();
    EXPECT_EQ(run.code, 0) << run.err;  // no other window kept it running
}

// A cell of a grid by its column's label.
std::string cellOf(wxGrid* grid, int row, const char* label) {
    for (int c = 0; c < grid->GetNumberCols(); ++c)
        if (grid->GetColLabelValue(c) == label) return std::string(grid->GetCellValue(row, c).utf8_str());
    ADD_FAILURE() << "no column " << label;
    return {};
}

// The Canopy tab: a parameter typed and the clock's zone chosen (the table
// recomputes at once), a set excluded with the button, the analysis exported
// with File, Export... and the workbook read back.
TEST_F(Viewer, CanopyTabParameterChangedSetExcludedAnalysisExported) {
    // Sets from noon on 19 June 2024 at longitude -117 (the generator's); the clock's UTC-07:00 is chosen below.
    tq60sim::GeneratorOptions options;
    options.startTime = 772113600;
    const std::vector<std::string> lines = tq60sim::generateSets(12, options);
    {
        std::ofstream raw(path("field.raw"), std::ios::binary);
        for (const std::string& l : lines) raw << l << "\n";
    }
    DataViewer* v = DataViewer::openFile(win, path("field.raw"), tq60::kTimeFormat24h);
    ASSERT_NE(v, nullptr);
    tq60::CanopyPanel* panel = v->canopy;
    ASSERT_NE(panel, nullptr);
    const int rows = panel->canopyGrid->GetNumberRows();
    ASSERT_EQ(rows, 12);

    // The figures the core computes with the parameters that will be given.
    tq60::CanopyParameters expected;
    expected.absorptivity = 0.8;
    expected.clock = {canopy::ClockZone::Kind::UtcOffset, -7 * 60, ""};
    std::string laiBefore, excludedId;
    const tq60::CanopyAnalysis wanted = tq60::analyseCanopy(
        tq60::canopySets(tq60::readRecordFile(path("field.raw"), tq60::kTimeFormat24h).tables), expected);
    int laiRow = -1;
    for (int r = 0; r < rows && laiRow < 0; ++r)
        if (wanted.rows[std::size_t(r)].lai) laiRow = r;
    ASSERT_GE(laiRow, 0);

    chosen = path("field canopy.xlsx");
    chosenType.reset();
    Steps steps;
    addFocusViewer(steps);
    tq60test::addTabClick(
        steps, [] { return viewer()->notebook; }, 3);
    steps.push_back([&] {
        laiBefore = cellOf(panel->canopyGrid, laiRow, "Leaf Area Index (recomputed)");
        return true;
    });
    // The absorptivity: click into the field, select its text, type 0.8.
    tq60test::addClick(steps, [&] { return panel->absorptivity; });
    tq60test::addKey(steps, 'A', wxMOD_CONTROL);
    for (char c : std::string("0.8")) tq60test::addKey(steps, c);
    steps.push_back([&] { return panel->absorptivity->GetValue() == "0.8"; });
    // The instrument's clock at UTC-07:00 (the records hold longitude -117).
    tq60test::addChoicePick(
        steps, [&] { return panel->zoneChoice; }, "Clock at the UTC offset");
    tq60test::addClick(steps, [&] { return panel->zoneValue; });
    for (char c : std::string("-0700")) tq60test::addKey(steps, c);  // the simulator types no shifted ":"
    steps.push_back([&] { return panel->zoneValue->GetValue() == "-0700"; });
    // Row 2's set excluded: a click on its row label, then the button.
    tq60test::addClickAt(steps, [&]() -> std::optional<wxPoint> {
        wxGrid* g = panel->canopyGrid;
        const wxRect r = g->CellToRect(2, 0);
        return g->GetGridRowLabelWindow()->ClientToScreen(wxPoint(g->GetRowLabelSize() / 2, r.y + r.height / 2));
    });
    steps.push_back([&] { return panel->canopyGrid->IsInSelection(2, 0); });
    tq60test::addClick(steps, [&] { return panel->excludeButton; });
    steps.push_back([&] { return !panel->parameters().excluded.empty(); });
    addShot(steps, "canopy_tab.png");
    // File, Export... on the Canopy tab writes the analysis.
    addFocusViewer(steps);
    tq60test::addKey(steps, 'E', wxMOD_CONTROL);
    steps.push_back([&] { return fs::exists(path("field canopy.xlsx")); });
    // The chart of the plots saved as PNG with its button.
    steps.push_back([&] {
        chosen = path("chart.png");
        return true;
    });
    tq60test::addClick(steps, [&] { return panel->saveChartButton; });
    steps.push_back([&] { return fs::exists(path("chart.png")); });
    UiScript script(steps, 40);
    ASSERT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }, 50));

    // The parameters took effect at once, as the core computes them.
    EXPECT_EQ(panel->status->GetLabel().BeforeFirst('.'), "Instrument clock: UTC-07:00");
    const std::string laiAfter = cellOf(panel->canopyGrid, laiRow, "Leaf Area Index (recomputed)");
    EXPECT_NE(laiAfter, laiBefore);
    EXPECT_EQ(laiAfter, orva::strprintf("%.3f", *wanted.rows[std::size_t(laiRow)].lai));
    // The set of row 2 is excluded, flagged so, and left out of its plot's figures.
    excludedId = cellOf(panel->canopyGrid, 2, "Record ID");
    EXPECT_EQ(panel->parameters().excluded, std::set<std::string>{excludedId});
    EXPECT_NE(cellOf(panel->canopyGrid, 2, "Flags").find("excluded"), std::string::npos);
    bool listed = false;
    for (int r = 0; r < panel->plotsGrid->GetNumberRows(); ++r)
        listed = listed || cellOf(panel->plotsGrid, r, "Excluded Sets") == excludedId;
    EXPECT_TRUE(listed);

    // The workbook read back: its three sheets, the typed absorptivity and the exclusion.
    const testsupport::ProcessRun read = testsupport::runProgram(
        testpaths::kPython,
        {"-c",
         "import openpyxl, sys\n"
         "wb = openpyxl.load_workbook(sys.argv[1])\n"
         "print(wb.sheetnames)\n"
         "print(wb['Canopy'].max_row - 1)\n"
         "for name, value in wb['Parameters'].iter_rows(min_row=2, values_only=True): print(name, '=', value)\n",
         path("field canopy.xlsx")},
        dir_);
    ASSERT_EQ(read.code, 0) << read.err;
    EXPECT_NE(read.out.find("['Canopy', 'Plots', 'Parameters']\n12\n"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("Leaf absorptivity = 0.800"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("Excluded sets = " + excludedId), std::string::npos) << read.out;
    EXPECT_EQ(v->GetStatusBar()->GetStatusText(), "Canopy analysis exported to " + path("field canopy.xlsx"));
    // The chart as saved, kept to be looked at.
    EXPECT_EQ(panel->chart->plots().size(), std::size_t(panel->plotsGrid->GetNumberRows()));
    fs::copy_file(path("chart.png"), "canopy_chart.png", fs::copy_options::overwrite_existing);
    wxImage saved(wxString::FromUTF8(path("chart.png")), wxBITMAP_TYPE_PNG);
    EXPECT_EQ(saved.GetSize(), tq60::CanopyPanel::kChartImageSize);
}

}  // namespace
