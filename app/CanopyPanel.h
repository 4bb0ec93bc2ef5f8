// The viewer's Canopy tab: the parameters of the canopy analysis, the table
// of the summary records with the instrument's and the recomputed figures
// side by side and their flags, and the table of the plots. A changed
// parameter recomputes at once; a set is excluded (or taken back) with the
// button under the table.
#pragma once

#include "CanopyAnalysis.h"
#include "CanopyTables.h"

#include <memory>
#include <string>
#include <vector>

#include <wx/panel.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxGrid;
class wxStaticText;
class wxTextCtrl;

namespace tq60 {

class PlotsChart;

class CanopyPanel : public wxPanel {
public:
    // `dateFormat`: the workbook number format of the date column.
    CanopyPanel(wxWindow* parent, const OutputTables& tables, std::string dateFormat);

    // The tables as they stand (for File, Export...).
    const CanopyTables& tables() const { return tables_; }
    const CanopyParameters& parameters() const { return parameters_; }
    // Excludes the set of the selected row, or takes it back.
    void toggleExcluded();
    // Asks for a file (`proposed` its name) and saves the chart there as
    // PNG; the path, or "".
    std::string saveChart(const std::string& proposed);
    // The chart's size in a saved PNG file.
    static const wxSize kChartImageSize;

    wxChoice* leafChoice = nullptr;  // x or mean leaf angle
    wxTextCtrl* leafValue = nullptr;
    wxTextCtrl* absorptivity = nullptr;
    wxCheckBox* beamGiven = nullptr;  // off: each record's beam fraction
    wxTextCtrl* beamValue = nullptr;
    wxChoice* zoneChoice = nullptr;  // computer, by name, UTC offset
    wxTextCtrl* zoneValue = nullptr;
    wxCheckBox* placeGiven = nullptr;  // off: each record's latitude and longitude
    wxTextCtrl* latitude = nullptr;
    wxTextCtrl* longitude = nullptr;
    wxStaticText* status = nullptr;  // the zone used, or what is wrong with a parameter
    wxGrid* canopyGrid = nullptr;
    wxGrid* plotsGrid = nullptr;
    wxButton* excludeButton = nullptr;
    PlotsChart* chart = nullptr;  // mean LAI per plot with standard-error bars
    wxButton* saveChartButton = nullptr;

private:
    void recompute();
    // The parameters of the controls; the problem's text when one cannot be used.
    std::optional<std::string> readParameters(CanopyParameters& p) const;
    wxGrid* addGrid(const std::shared_ptr<orva::TableModel>& table);

    std::vector<CanopySet> sets_;
    std::string dateFormat_;
    CanopyParameters parameters_;
    CanopyTables tables_;
};

}  // namespace tq60
