/*
 * Shows one record file in a frame whose notebook holds, in this order, the Summary and All Data
 * grids, the plot tab with one check box per series, and the Canopy tab; the menus and key hook
 * send Open, Export, Save Plot, Close, Copy and Select All to the methods here. An export of
 * records writes through runBlockingWithYield while the event loop keeps turning, so the close
 * handler can veto a close, ask through askToStopExport and hand a continuation to stopExport,
 * which the Ended guard in exportRecords posts once the write is over. The recent files in File
 * are rebuilt each time a menu opens, and each item keeps its full path as its help string, which
 * recentFilesShown reads back. openFile and chooseAndOpen are the static entry points: they read a
 * file behind OpenProgress, then create, show and return a viewer.
 */
#include "DataViewer.h"

#include "Background.h"
#include "CanopyPanel.h"
#include "Download.h"
#include "DownloadFile.h"
#include "FileDialog.h"
#include "OpenProgress.h"
#include "PlotsChart.h"
#include "Preferences.h"
#include "SimpleMessage.h"
#include "StopQuestion.h"
#include "SummaryPlot.h"
#include "TableData.h"
#include "UtilityPrefs.h"
#include "ViewerSettings.h"
#include "orvaLogging.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

namespace tq60 {
namespace {

// kIdRecent to kIdRecentLast reserve ten consecutive ids, one per recent-file item; the range
// handler in buildMenus turns an id back into an index by subtracting kIdRecent.
enum { kIdOpen = wxID_HIGHEST + 100, kIdSavePlot, kIdExport, kIdRecent, kIdRecentLast = kIdRecent + 9 };

// Column widths from the label and the first rows only: a grid that measured
// every cell would read all of a large file.
constexpr int kRowsMeasured = 200;

// Picks the message box that matches the notice's kind; the title and text pass through unchanged.
void showNotice(const Notice& notice, wxWindow* parent) {
    switch (notice.kind) {
    case Notice::Kind::Info: orva::showinfo(notice.title, notice.text, parent); break;
    case Notice::Kind::Warning: orva::showwarning(notice.title, notice.text, parent); break;
    case Notice::Kind::Error: orva::showerror(notice.title, notice.text, parent); break;
    }
}

}  // namespace

// A fixed pixel size, so a saved plot does not depend on how large the window is.
const wxSize DataViewer::kPlotImageSize(1200, 700);

std::string DataViewer::titleFor(const std::string& path) { return baseName(path) + " - TQ-60 Data Viewer"; }

// The tab order is fixed by the order of the calls below: Summary is page 0 and All Data page 1,
// which currentGrid relies on; the Plot and Canopy pages follow.
DataViewer::DataViewer(wxWindow* parent, const std::string& path, RecordFile file, std::string timeFormat)
    : wxFrame(parent, wxID_ANY, wxString::FromUTF8(titleFor(path)), wxDefaultPosition, wxSize(1000, 650)),
      path_(path),
      file_(std::move(file)),
      timeFormat_(std::move(timeFormat)) {
    buildMenus();
    notebook = new wxNotebook(this, wxID_ANY);
    // addGrid adds its own notebook page, so this call and the next must come before the plot page
    // is added.
    summaryGrid = addGrid(viewedTable(*file_.tables.summary), "Summary Data");
    allGrid = addGrid(viewedTable(*file_.tables.all), "All Data");
    auto* plotPage = new wxPanel(notebook);
    plot = new SummaryPlot(plotPage, summaryPoints(*file_.tables.summary));
    plot->setTitle("Summary records of " + baseName(path_));
    savePlotButton = new wxButton(plotPage, wxID_ANY, "Save Plot as PNG...");
    savePlotButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { savePlot(); });
    auto* plotSizer = new wxBoxSizer(wxVERTICAL);
    plotSizer->Add(plot, 1, wxEXPAND);
    auto* controls = new wxBoxSizer(wxHORIZONTAL);
    // Every series starts checked; i is captured by value so that each box toggles only its own
    // series.
    for (int i = 0; i < SummaryPlot::kSeriesCount; ++i) {
        auto* box = new wxCheckBox(plotPage, wxID_ANY, wxString::FromUTF8(SummaryPlot::seriesLabel(i)));
        box->SetValue(true);
        box->Bind(wxEVT_CHECKBOX, [this, i](wxCommandEvent& e) { plot->showSeries(i, e.IsChecked()); });
        seriesBoxes.push_back(box);
        controls->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    }
    controls->AddStretchSpacer();
    controls->Add(savePlotButton, 0, wxALIGN_CENTER_VERTICAL);
    plotSizer->Add(controls, 0, wxEXPAND | wxALL, 5);
    plotPage->SetSizer(plotSizer);
    notebook->AddPage(plotPage, "Plot");
    // file_ is used here rather than the constructor's file parameter, because that parameter has
    // already been moved into the member.
    canopy = new CanopyPanel(notebook, file_.tables, dateNumFormat(timeFormat_));
    notebook->AddPage(canopy, "Canopy");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND);
    SetSizer(sizer);
    CreateStatusBar();
    // No smaller than the plot and its controls need (the grids scroll).
    notebook->SetMinSize(plotSizer->GetMinSize() + FromDIP(wxSize(10, 40)));
    // The sizer's minimum includes the notebook minimum set just above, so the frame cannot shrink
    // below what the plot and its controls need.
    SetMinClientSize(sizer->GetMinSize());
    SetSize(FromDIP(wxSize(1000, 650)));
    SetStatusText(wxString::FromUTF8(recordFileSummary(file_)));
    // Copy and Select All are enabled only on a tab that has a grid; Skip lets the notebook handle
    // the change as usual.
    notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
        GetMenuBar()->Enable(wxID_COPY, currentGrid() != nullptr);
        GetMenuBar()->Enable(wxID_SELECTALL, currentGrid() != nullptr);
        e.Skip();
    });
    orva::logLine("viewing " + path_ + ": " + recordFileSummary(file_));
    // With no export running, or when the close cannot be vetoed, Skip lets the window close. The
    // continuation calls Close(true), which cannot be vetoed, so that second pass goes straight
    // through the first branch.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (!exporting_ || !e.CanVeto()) return e.Skip();
        e.Veto();                  // the export's own loop still runs in this window
        if (afterExport_) return;  // already stopping
        if (askToStopExport(this, false)) stopExport([this] { Close(true); });
        else orva::logLine("close asked during an export; the user let it go on");
    });
}

// exportHeld_ stays set for as long as the question is on screen; the export's stop callback waits
// on it so that no file is put in place before the user answers.
bool DataViewer::askToStopExport(wxWindow* parent, bool quits) {
    const Question question = stopAndCloseQuestion(Task::Export, quits);
    exportHeld_ = true;
    const bool stop = orva::askyesno(question.title, question.text, parent, question.yesDoes);
    exportHeld_ = false;
    return stop;
}

// then is run only by the Ended guard in exportRecords, so it waits until the running export
// finishes or gives up.
void DataViewer::stopExport(std::function<void()> then) {
    orva::logLine("stopping the export");
    stopExport_ = true;
    afterExport_ = std::move(then);
}

// File starts with Open, Export, Save Plot, a separator and Close; fillRecentFiles later inserts
// its items just before Close.
void DataViewer::buildMenus() {
    auto* fileMenu = new wxMenu;
    fileMenu->Append(kIdOpen, "&Open Record File...\tCtrl+O");
    fileMenu->Append(kIdExport, "&Export...\tCtrl+E");
    fileMenu->Append(kIdSavePlot, "Save &Plot as PNG...");
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_CLOSE, "&Close\tCtrl+W");
    auto* editMenu = new wxMenu;
    editMenu->Append(wxID_COPY, "&Copy\tCtrl+C");
    editMenu->Append(wxID_SELECTALL, "Select &All\tCtrl+A");
    auto* bar = new wxMenuBar;
    bar->Append(fileMenu, "&File");
    bar->Append(editMenu, "&Edit");
    SetMenuBar(bar);

    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { chooseAndOpen(GetParent(), timeFormat_); }, kIdOpen);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { savePlot(); }, kIdSavePlot);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { exportRecords(); }, kIdExport);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& e) {
            // The paths are read from the menu items themselves, so the index matches what the
            // user saw even if the stored list has changed since; the bounds check ignores an id
            // that has no item.
            const std::vector<std::string> files = recentFilesShown();
            const std::size_t i = std::size_t(e.GetId() - kIdRecent);
            if (i < files.size()) openFile(GetParent(), files[i], timeFormat_);
        },
        kIdRecent, kIdRecentLast);
    // The list may have grown in another viewer meanwhile.
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
        fillRecentFiles();
        e.Skip();
    });
    fillRecentFiles();
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { copySelection(); }, wxID_COPY);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            if (wxGrid* grid = currentGrid()) grid->SelectAll();
        },
        wxID_SELECTALL);
    // A grid with the focus takes Ctrl+C before the menu sees it.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // Only Ctrl on its own counts (Ctrl+Shift+C does not). Because this returns without Skip,
        // the grid never gets the key, and Ctrl+C or Ctrl+Insert copies the same way as the menu.
        if (e.GetModifiers() == wxMOD_CONTROL && (e.GetKeyCode() == 'C' || e.GetKeyCode() == WXK_INSERT) &&
            currentGrid()) {
            copySelection();
            return;
        }
        e.Skip();
    });
}

// Every existing recent item and its separator is removed by id before the list is rebuilt, so
// repeated calls never stack up duplicates.
void DataViewer::fillRecentFiles() {
    // File: Open, Export, Save Plot, a line, the recent files and a line, Close.
    wxMenu* fileMenu = GetMenuBar()->GetMenu(0);
    for (int id = kIdRecent; id <= kIdRecentLast; ++id)
        if (fileMenu->FindItem(id)) fileMenu->Destroy(id);
    if (recentSeparator_) fileMenu->Destroy(recentSeparator_);
    recentSeparator_ = nullptr;
    const std::vector<std::string> files = recentRecordFiles(kAppTitle);
    if (files.empty()) return;
    // For example, with no recent items the menu has five entries, so at is 4, Close's index. Two
    // files go in at 4 and 5, Close moves to 6, and the separator is then inserted at 6, just
    // before Close.
    std::size_t at = fileMenu->GetMenuItemCount() - 1;  // before Close
    for (std::size_t i = 0; i < files.size(); ++i) {
        wxString name = wxString::FromUTF8(baseName(files[i]));
        // Doubling '&' keeps wx from reading it as a mnemonic marker; the "&1 " prefix gives each
        // item a digit mnemonic, and the full path is stored as the help string.
        name.Replace("&", "&&");
        fileMenu->Insert(at++, kIdRecent + int(i), wxString::Format("&%d ", int(i + 1)) + name,
                         wxString::FromUTF8(files[i]));
    }
    recentSeparator_ = fileMenu->InsertSeparator(at);
}

// The items are collected in id order, which is also the order fillRecentFiles inserted them in.
std::vector<std::string> DataViewer::recentFilesShown() const {
    std::vector<std::string> files;
    wxMenu* fileMenu = GetMenuBar()->GetMenu(0);
    for (int id = kIdRecent; id <= kIdRecentLast; ++id)
        if (wxMenuItem* item = fileMenu->FindItem(id)) files.push_back(std::string(item->GetHelp().utf8_str()));
    return files;
}

// The grid takes ownership of the TableData (true), shows it read-only, and lets the user select
// cells.
wxGrid* DataViewer::addGrid(const std::shared_ptr<orva::TableModel>& table, const wxString& tab) {
    auto* grid = new wxGrid(notebook, wxID_ANY);
    auto* data = new orva::TableData(table);
    grid->SetTable(data, true, wxGrid::wxGridSelectCells);
    grid->EnableEditing(false);
    grid->EnableDragRowSize(false);
    grid->SetMinSize(FromDIP(wxSize(200, 120)));                    // scrolls; the window may shrink
    grid->SetDefaultCellAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);  // as the workbook's cells

    // Label and column widths from what they show.
    wxClientDC dc(grid);
    dc.SetFont(grid->GetLabelFont());
    const int rows = table->GetNumberRows(), cols = table->GetNumberCols();
    // The row label is sized to the digits of the row count, never narrower than "10": with 5000
    // rows it is the width of "5000" plus 20.
    grid->SetRowLabelSize(dc.GetTextExtent(wxString::Format("%d", std::max(rows, 10))).x + 20);
    for (int c = 0; c < cols; ++c) {
        dc.SetFont(grid->GetLabelFont());
        // Each column is as wide as its label plus 16, or as its widest measured cell plus 12 if
        // that is wider, capped at 320.
        int width = dc.GetTextExtent(data->GetColLabelValue(c)).x + 16;
        dc.SetFont(grid->GetDefaultCellFont());
        for (int r = 0; r < std::min(rows, kRowsMeasured); ++r)
            width = std::max(width, dc.GetTextExtent(data->GetValue(r, c)).x + 12);
        grid->SetColSize(c, std::min(width, 320));
    }
    // Record Type, Date and Time and Annotation stay in view when the grid
    // scrolls right, as in the workbook. The grid freezes columns only when
    // it is wide enough to show them, so this waits for its size.
    if (table->vertSplit > 0 && table->vertSplit < cols) {
        const int frozen = table->vertSplit;
        grid->Bind(wxEVT_SIZE, [grid, frozen](wxSizeEvent& e) {
            e.Skip();
            // The frozen-column check makes the freeze happen once; if it does not take effect
            // while the grid is too narrow, the count stays 0 and the next size event tries again.
            if (grid->GetNumberFrozenCols() == 0 && grid->GetClientSize().x > 0) grid->FreezeTo(0, frozen);
        });
    }
    notebook->AddPage(grid, tab);
    return grid;
}

// Page 0 and page 1 are the two record grids; the Canopy page is matched by pointer, and the plot
// page gets null.
wxGrid* DataViewer::currentGrid() const {
    const int page = notebook->GetSelection();
    if (page == 0) return summaryGrid;
    if (page == 1) return allGrid;
    if (canopy && notebook->GetCurrentPage() == canopy) return canopy->canopyGrid;
    return nullptr;
}

void DataViewer::copySelection() {
    if (wxGrid* grid = currentGrid()) orva::gridToClipboard(grid);
}

std::string DataViewer::savePlot() {
    std::string name = baseName(path_);
    // The extension is cut at the last '.', so "site3.xls" proposes "site3 plot.png"; a name with
    // no '.' is kept whole, because rfind gives npos.
    name = name.substr(0, name.rfind('.')) + " plot.png";
    const std::string chosen = askPngFile("Save plot as", name);
    if (chosen.empty()) return {};
    // An empty path means the chooser was cancelled, so that case returns "" with no message.
    if (!plot->savePng(chosen, kPlotImageSize)) {
        orva::showerror("Save Plot", "The plot could not be saved as " + chosen + ".", this);
        return {};
    }
    orva::logLine("plot saved as " + chosen);
    SetStatusText(wxString::FromUTF8("Plot saved as " + chosen));
    return chosen;
}

// The proposed name is built the same way as in savePlot, with ending in place of " plot.png".
std::optional<ChosenFile> DataViewer::askExportFile(const std::string& caption, const std::string& ending) {
    std::string name = baseName(path_);
    name = name.substr(0, name.rfind('.')) + ending;
    // The chooser asks once, about the file that will be written, before it
    // replaces one.
    const auto [path, type] = orva::asksavefilenamewc(lastViewerFolder(kAppTitle), downloadFileTypes(), caption, name,
                                                      [&name](const std::string& answer, std::optional<int> typeIndex) {
                                                          // The chooser is given the path that will actually
                                                          // be written for each answer and type, so its
                                                          // question about replacing a file concerns that
                                                          // file.
                                                          return chosenDownloadFile(answer, typeIndex, name).path;
                                                      });
    if (path.empty()) return std::nullopt;
    ChosenFile chosen = chosenDownloadFile(path, type, name);
    rememberViewerFolder(kAppTitle, chosen.path);
    return chosen;
}

// The write runs on the GUI thread under a busy cursor; any std::exception is reported and ends
// with "".
std::string DataViewer::exportCanopy() {
    const std::optional<ChosenFile> chosen = askExportFile("Export canopy analysis as", " canopy.xlsx");
    if (!chosen) return {};
    try {
        wxBusyCursor busy;
        writeCanopyFile(canopy->tables(), chosen->path);
        orva::logLine("canopy analysis of " + path_ + " exported to " + chosen->path);
        SetStatusText(wxString::FromUTF8("Canopy analysis exported to " + chosen->path));
        return chosen->path;
    } catch (const std::exception& e) {
        orva::logLine(std::string("export failed: ") + e.what());
        orva::showerror("Export", std::string(e.what()) + " Nothing was exported.", this);
        return {};
    }
}

std::string DataViewer::exportRecords() {
    // On the Canopy tab, Export means the canopy analysis, which is written synchronously and does
    // not touch exporting_.
    if (canopy && notebook->GetCurrentPage() == canopy) return exportCanopy();
    if (exporting_) return {};
    const std::optional<ChosenFile> asked = askExportFile("Export records as", ".csv");
    // exporting_ is checked again after the chooser, because events kept running while it was
    // open.
    if (!asked || exporting_) return {};
    exporting_ = true;
    stopExport_ = false;
    // Whatever waited for the export's end runs after it, from the event loop.
    struct Ended {
        DataViewer* viewer;
        ~Ended() {
            viewer->exporting_ = false;
            if (auto then = std::move(viewer->afterExport_)) {
                // A moved-from std::function is left in an unspecified state, so the member is
                // reset explicitly; the close handler's "already stopping" test depends on it
                // being empty.
                viewer->afterExport_ = nullptr;
                viewer->CallAfter(then);
            }
        }
    } ended{this};
    try {
        const ChosenFile& chosen = *asked;
        // The time format and header setting are read from the stored preferences at export time,
        // not from this viewer's timeFormat_.
        const orva::PrefsMap stored = orva::loadPrefs(kAppTitle, defaultPreferences());
        const OutputTables tables =
            makeOutputTables(file_.tables.summary->data, file_.tables.all->data,
                             dateNumFormat(prefs::timeFormat.of(stored)), prefs::includeHeaders.of(stored));
        SetStatusText(wxString::FromUTF8("Writing " + chosen.path + "..."));
        orva::runBlockingWithYield(
            [&] {
                // The stop callback sleeps in 20 ms steps while the stop question is open, unless
                // a stop has already been asked for. Returning true ends the write by way of the
                // CancelError caught below.
                return writeOutputTables(tables, chosen.path, [this] {
                    // The file is not put in place while the user is asked whether to stop.
                    while (exportHeld_ && !stopExport_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return stopExport_.load();
                });
            },
            [] {
                // Yield(true) lets pending events run, including the close handler, and skips a
                // nested yield instead of reporting an error.
                if (wxTheApp) wxTheApp->Yield(true);
            });
        orva::logLine("exported " + path_ + " to " + chosen.path);
        SetStatusText(
            wxString::FromUTF8(orva::strprintf("%d records exported to ", tables.all->GetNumberRows()) + chosen.path));
        return chosen.path;
    } catch (const orva::CancelError&) {
        orva::logLine("export stopped; nothing written");
        SetStatusText(wxString::FromUTF8(recordFileSummary(file_)));
        return {};
    } catch (const std::exception& e) {
        orva::logLine(std::string("export failed: ") + e.what());
        SetStatusText(wxString::FromUTF8(recordFileSummary(file_)));
        orva::showerror("Export", std::string(e.what()) + " Nothing was exported.", this);
        return {};
    }
}

DataViewer* DataViewer::openFile(wxWindow* parent, const std::string& path, const std::string& timeFormat) {
    // The file is read on a worker thread, with a gauge and Cancel.
    OpenedRecordFile opened;
    {
        OpenProgress progress(parent, path);
        opened = progress.run(
            [&path, &timeFormat](const ReadProgress& reading) { return openRecordFile(path, timeFormat, reading); });
        progress.Destroy();
    }
    // A cancelled read can carry no notice, and in that case nothing is shown.
    if (opened.status != OpenedRecordFile::Status::Opened) {
        if (opened.notice) showNotice(*opened.notice, parent);
        return nullptr;
    }
    // The file joins the recent list as soon as it has been read, before the viewer is built.
    addRecentRecordFile(kAppTitle, path);
    DataViewer* viewer = nullptr;
    try {
        viewer = new DataViewer(parent, path, std::move(opened.file), timeFormat);
    } catch (const std::bad_alloc&) {
        showNotice(notEnoughMemory(path), parent);
        return nullptr;
    } catch (const std::exception& e) {
        showNotice(openFailed(path, e.what()), parent);
        return nullptr;
    }
    viewer->Show();
    // Notices about a file that did open are shown over the new viewer, after it is on screen.
    if (opened.notice) showNotice(*opened.notice, viewer);
    return viewer;
}

DataViewer* DataViewer::chooseAndOpen(wxWindow* parent, const std::string& timeFormat) {
    const std::string path = orva::askopenfilename(
        lastViewerFolder(kAppTitle),
        std::string("Record files (*.xls;*.xlsx;*.txt;*.csv;*.raw)|*.xls;*.xlsx;*.txt;*.csv;*.raw|All files (*)|*"),
        "Open record file");
    if (path.empty()) return nullptr;
    // The folder is remembered before the file is read, so the next chooser starts there even if
    // this open fails.
    rememberViewerFolder(kAppTitle, path);
    return openFile(parent, path, timeFormat);
}

}  // namespace tq60
