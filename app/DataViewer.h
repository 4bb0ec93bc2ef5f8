// The data viewer: a window of its own that shows the records of a file (or
// of the download just made) in read-only grids, a tab per table, and the
// summary records over time in a plot. The selection of a grid is copied with
// Ctrl+C or Edit, Copy; the plot is saved as PNG with File, Save Plot.
#pragma once

#include "RecordFile.h"

#include <memory>
#include <string>

#include <wx/frame.h>

class wxButton;
class wxGrid;
class wxNotebook;

namespace tq60 {

class SummaryPlot;

class DataViewer : public wxFrame {
public:
    // The viewer of `file`, read from (or written to) `path`; record files
    // opened from it are read with `timeFormat`. Created hidden.
    DataViewer(wxWindow* parent, const std::string& path, RecordFile file, std::string timeFormat);

    // Reads `path` and shows it in a new viewer, then tells the user about
    // lines that could not be read. Nothing, after an error box, when the file
    // cannot be read or holds no record.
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

    wxNotebook* notebook = nullptr;
    wxGrid* summaryGrid = nullptr;
    wxGrid* allGrid = nullptr;
    SummaryPlot* plot = nullptr;
    wxButton* savePlotButton = nullptr;  // on the plot's tab, as File, Save Plot as PNG...

private:
    wxGrid* addGrid(const std::shared_ptr<orva::TableModel>& table, const wxString& tab);
    void buildMenus();

    std::string path_;
    RecordFile file_;
    std::string timeFormat_;
};

}  // namespace tq60
