// The data viewer: a window of its own that shows the records of a file (or
// of the download just made) in read-only grids, a tab per table, and the
// summary records over time in a plot. The selection of a grid is copied with
// Ctrl+C or Edit, Copy; the plot is saved as PNG with File, Save Plot; the
// records shown are exported with File, Export... as a download is written.
// The file choosers start in the folder last used; File lists the last five
// record files opened.
#pragma once

#include "DownloadFile.h"
#include "RecordFile.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>

class wxButton;
class wxCheckBox;
class wxMenuItem;
class wxGrid;
class wxNotebook;

namespace tq60 {

class CanopyPanel;
class SummaryPlot;

class DataViewer : public wxFrame {
public:
    // The viewer of `file`, read from (or written to) `path`; record files
    // opened from it are read with `timeFormat`. Created hidden.
    DataViewer(wxWindow* parent, const std::string& path, RecordFile file, std::string timeFormat);

    // Reads `path` on a worker thread (a gauge and Cancel show when it takes
    // longer than a moment) and shows it in a new viewer, then tells the user
    // about lines that could not be read. Nothing, after an error box, when
    // the file cannot be read or holds no record (or memory runs out reading
    // it); nothing when the user cancelled.
    static DataViewer* openFile(wxWindow* parent, const std::string& path, const std::string& timeFormat);
    // Asks for a record file and opens it; nothing when the user chose none.
    static DataViewer* chooseAndOpen(wxWindow* parent, const std::string& timeFormat);

    // "<file name> - TQ-60 Data Viewer"
    static std::string titleFor(const std::string& path);
    // The plot's size in a saved PNG file.
    static const wxSize kPlotImageSize;

    // The grid of the tab shown; null on the plot's tab.
    wxGrid* currentGrid() const;
    // Copies the selection of the grid shown to the clipboard.
    void copySelection();
    // Asks for a file and saves the plot there as PNG; the path, or "".
    std::string savePlot();
    // Asks for a file and type (those of a download) and writes the records
    // shown there with the download's writers and the preferences' time
    // format and labels; the path written, or "". On the Canopy tab, the
    // canopy analysis instead (exportCanopy). The file is written off the
    // GUI thread while the window serves its events; closing the window
    // meanwhile asks whether to stop the export.
    std::string exportRecords();
    // Asks for a file and writes the Canopy tab's tables there: a workbook
    // with the sheets Canopy, Plots and Parameters, or the Canopy table as
    // .csv or .txt; the path written, or "".
    std::string exportCanopy();
    bool exporting() const { return exporting_; }
    // Asks whether to stop the running export and `quits` the utility or
    // closes this window, over `parent`; the export waits for the answer
    // before it puts its file in place. True for Yes.
    bool askToStopExport(wxWindow* parent, bool quits);
    // Stops a running export (no file is written) and calls `then` once it
    // has ended, from the event loop.
    void stopExport(std::function<void()> then);
    // The files of File's recent list, in its order.
    std::vector<std::string> recentFilesShown() const;

    wxNotebook* notebook = nullptr;
    wxGrid* summaryGrid = nullptr;
    wxGrid* allGrid = nullptr;
    SummaryPlot* plot = nullptr;
    wxButton* savePlotButton = nullptr;    // on the plot's tab, as File, Save Plot as PNG...
    std::vector<wxCheckBox*> seriesBoxes;  // on the plot's tab: which series are drawn
    CanopyPanel* canopy = nullptr;         // the Canopy tab

private:
    // Asks for the file of an export: the file's name with `ending` proposed;
    // nothing when the user chose none.
    std::optional<ChosenFile> askExportFile(const std::string& caption, const std::string& ending);
    wxGrid* addGrid(const std::shared_ptr<orva::TableModel>& table, const wxString& tab);
    void buildMenus();
    void fillRecentFiles();

    std::string path_;
    RecordFile file_;
    std::string timeFormat_;
    wxMenuItem* recentSeparator_ = nullptr;
    bool exporting_ = false;
    std::atomic<bool> stopExport_{false};
    std::atomic<bool> exportHeld_{false};  // the stop question is on the screen
    std::function<void()> afterExport_;    // run when the export has ended
};

}  // namespace tq60
