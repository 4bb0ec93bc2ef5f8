/*
 * A wxWidgets panel with a form of canopy-analysis parameters above two read-only grids of results
 * and a chart of the plots. Every edit, choice or checkbox change runs recompute(). It reads the
 * form into a copy of parameters_ and runs analyseCanopy again. Only when the form is valid and
 * the analysis succeeds does it keep the new parameters and refresh the grids, the chart and the
 * status line; otherwise the status turns red and the last figures stay. toggleExcluded switches
 * one set's record id in parameters_.excluded and then recomputes.
 */
#include "CanopyPanel.h"

#include "FileDialog.h"
#include "PlotsChart.h"
#include "SimpleMessage.h"
#include "TableData.h"
#include "UtilityPrefs.h"
#include "ViewerSettings.h"
#include "orvaLogging.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace tq60 {
namespace {

// Whitespace at both ends is trimmed. Empty text, trailing characters ("1.5x") and infinite or NaN
// results all give nullopt.
std::optional<double> numberIn(const wxTextCtrl* field) {
    const std::string text = std::string(field->GetValue().Trim().Trim(false).utf8_str());
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// With %g, 0.5 shows as "0.5" and 1e-7 as "1e-07".
wxString shown(double v) { return wxString::FromUTF8(orva::strprintf("%g", v)); }

}  // namespace

CanopyPanel::CanopyPanel(wxWindow* parent, const OutputTables& tables, std::string dateFormat)
    : wxPanel(parent), sets_(canopySets(tables)), dateFormat_(std::move(dateFormat)) {
    // Four columns, so each row reads label or choice, field, label or choice, field. The fields
    // sit in columns 1 and 3, which are made growable below.
    auto* form = new wxFlexGridSizer(4, FromDIP(wxSize(8, 4)));
    auto label = [&](const char* text) {
        form->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };
    leafChoice = new wxChoice(this, wxID_ANY);
    leafChoice->Append("Leaf distribution x");
    leafChoice->Append("Mean leaf angle (degrees)");
    leafChoice->SetSelection(0);
    form->Add(leafChoice, 0, wxALIGN_CENTER_VERTICAL);
    // The field starts with parameters_.chi, which matches choice 0, the one selected.
    leafValue = new wxTextCtrl(this, wxID_ANY, shown(parameters_.chi));
    form->Add(leafValue, 0, wxEXPAND);
    label("Leaf absorptivity");
    absorptivity = new wxTextCtrl(this, wxID_ANY, shown(parameters_.absorptivity));
    form->Add(absorptivity, 0, wxEXPAND);

    beamGiven = new wxCheckBox(this, wxID_ANY, "Beam fraction for all sets");
    form->Add(beamGiven, 0, wxALIGN_CENTER_VERTICAL);
    beamValue = new wxTextCtrl(this, wxID_ANY, "0.5");
    form->Add(beamValue, 0, wxEXPAND);
    zoneChoice = new wxChoice(this, wxID_ANY);
    zoneChoice->Append("Clock in this computer's time zone");
    zoneChoice->Append("Clock in the time zone");
    zoneChoice->Append("Clock at the UTC offset");
    zoneChoice->SetSelection(0);
    form->Add(zoneChoice, 0, wxALIGN_CENTER_VERTICAL);
    zoneValue = new wxTextCtrl(this, wxID_ANY, "");
    zoneValue->SetHint("Europe/Madrid or -07:00");
    form->Add(zoneValue, 0, wxEXPAND);

    placeGiven = new wxCheckBox(this, wxID_ANY, "Latitude, longitude for all sets");
    form->Add(placeGiven, 0, wxALIGN_CENTER_VERTICAL);
    auto* place = new wxBoxSizer(wxHORIZONTAL);
    latitude = new wxTextCtrl(this, wxID_ANY, "");
    latitude->SetHint("latitude, north +");
    longitude = new wxTextCtrl(this, wxID_ANY, "");
    longitude->SetHint("longitude, east +");
    place->Add(latitude, 1, wxRIGHT, 4);
    place->Add(longitude, 1);
    form->Add(place, 0, wxEXPAND);
    form->AddGrowableCol(1);
    form->AddGrowableCol(3);

    status = new wxStaticText(this, wxID_ANY, "");
    // The first tables come from the default parameters. The grids keep these table objects for
    // good, and recompute only replaces their data.
    tables_ = canopyTables(sets_, analyseCanopy(sets_, parameters_), parameters_, dateFormat_);
    canopyGrid = addGrid(tables_.canopy);
    plotsGrid = addGrid(tables_.plots);
    excludeButton = new wxButton(this, wxID_ANY, "E&xclude or Include the Selected Set");
    excludeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { toggleExcluded(); });
    chart = new PlotsChart(this);
    saveChartButton = new wxButton(this, wxID_ANY, "Save &Chart as PNG...");
    saveChartButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { saveChart("plots chart.png"); });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(form, 0, wxEXPAND | wxALL, 5);
    sizer->Add(status, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    sizer->Add(canopyGrid, 3, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(excludeButton);
    buttons->AddStretchSpacer();
    buttons->Add(saveChartButton);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Plots (excluded sets are left out of the figures):"), 0,
               wxLEFT | wxTOP, 5);
    auto* plotsRow = new wxBoxSizer(wxHORIZONTAL);
    plotsRow->Add(plotsGrid, 3, wxEXPAND | wxRIGHT, 5);
    plotsRow->Add(chart, 2, wxEXPAND);
    sizer->Add(plotsRow, 2, wxEXPAND | wxALL, 5);
    SetSizer(sizer);

    // Handlers are bound only after every control exists, because recompute reads them all. The
    // initial text values are set before binding, so they fire no recompute on a half-built panel.
    for (wxTextCtrl* field : {leafValue, absorptivity, beamValue, zoneValue, latitude, longitude})
        field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { recompute(); });
    for (wxChoice* choice : {leafChoice, zoneChoice})
        choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { recompute(); });
    for (wxCheckBox* box : {beamGiven, placeGiven}) box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { recompute(); });
    // This first call sets which fields are enabled and fills in the status line.
    recompute();
}

wxGrid* CanopyPanel::addGrid(const std::shared_ptr<orva::TableModel>& table) {
    auto* grid = new wxGrid(this, wxID_ANY);
    // With true, the grid takes ownership of the TableData. Selecting whole rows lets
    // toggleExcluded read the selected row.
    grid->SetTable(new orva::TableData(table), true, wxGrid::wxGridSelectRows);
    grid->EnableEditing(false);
    grid->EnableDragRowSize(false);
    grid->SetMinSize(FromDIP(wxSize(200, 80)));
    grid->SetDefaultCellAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    // Widths from the label and the first rows: measuring every cell of a
    // large file would take long.
    wxClientDC dc(grid);
    auto* data = static_cast<orva::TableData*>(grid->GetTable());
    // A column whose label measures 60 px (76 with margin) and whose widest sampled cell measures
    // 90 px (102) gets 102 px. No column is set wider than 400 px.
    for (int c = 0; c < table->GetNumberCols(); ++c) {
        // The font is set again for each column because labels and cells use different fonts.
        dc.SetFont(grid->GetLabelFont());
        int width = dc.GetTextExtent(data->GetColLabelValue(c)).x + 16;
        dc.SetFont(grid->GetDefaultCellFont());
        for (int r = 0; r < std::min(table->GetNumberRows(), 100); ++r)
            width = std::max(width, dc.GetTextExtent(data->GetValue(r, c)).x + 12);
        grid->SetColSize(c, std::min(width, 400));
    }
    return grid;
}

std::optional<std::string> CanopyPanel::readParameters(CanopyParameters& p) const {
    // Returns a message for the status line, and writes into `into` only when the text is a
    // number.
    auto need = [](const wxTextCtrl* field, const char* what, double& into) -> std::optional<std::string> {
        const std::optional<double> v = numberIn(field);
        if (!v) return std::string("Give ") + what + " as a number.";
        into = *v;
        return std::nullopt;
    };
    // Selection 1 reads the field into meanLeafAngle, anything else into chi; the other member
    // keeps its value.
    p.byMeanLeafAngle = leafChoice->GetSelection() == 1;
    if (auto problem = need(leafValue, p.byMeanLeafAngle ? "the mean leaf angle" : "the leaf distribution x",
                            p.byMeanLeafAngle ? p.meanLeafAngle : p.chi))
        return problem;
    if (auto problem = need(absorptivity, "the leaf absorptivity", p.absorptivity)) return problem;
    // The beam fraction is reset on each read, so unticking the box removes it from the copy.
    p.beamFraction.reset();
    if (beamGiven->GetValue()) {
        double fb = 0;
        if (auto problem = need(beamValue, "the beam fraction", fb)) return problem;
        p.beamFraction = fb;
    }
    const std::string zone = std::string(zoneValue->GetValue().Trim().Trim(false).utf8_str());
    switch (zoneChoice->GetSelection()) {
    // The zone name is not checked here. A ClockZoneError that analyseCanopy throws for it is
    // reported by recompute.
    case 1: p.clock = {canopy::ClockZone::Kind::Named, 0, zone}; break;
    case 2: {
        const std::optional<int> minutes = canopy::parseUtcOffset(zone);
        // "-07:00" is turned into minutes by parseUtcOffset; text it rejects, including empty
        // text, stops the read here.
        if (!minutes) return "Give the clock's UTC offset as +HH:MM or -HH:MM, such as -07:00.";
        p.clock = {canopy::ClockZone::Kind::UtcOffset, *minutes, ""};
        break;
    }
    // Choice 0, the computer's own time zone, is the default ClockZone.
    default: p.clock = {};
    }
    p.location.reset();
    if (placeGiven->GetValue()) {
        Location l;
        if (auto problem = need(latitude, "the latitude", l.latitude)) return problem;
        if (auto problem = need(longitude, "the longitude", l.longitude)) return problem;
        p.location = l;
    }
    // Once every field has been read, the remaining checks on the values are left to
    // canopyParameterProblem.
    return canopyParameterProblem(p);
}

void CanopyPanel::recompute() {
    // Enabled states are updated first, so they follow the controls even when the form is invalid.
    zoneValue->Enable(zoneChoice->GetSelection() != 0);
    beamValue->Enable(beamGiven->GetValue());
    latitude->Enable(placeGiven->GetValue());
    longitude->Enable(placeGiven->GetValue());
    // Works on a copy, so parameters_ changes only after a successful analysis. The copy keeps the
    // excluded set, which the form does not hold.
    CanopyParameters p = parameters_;
    std::optional<std::string> problem = readParameters(p);
    CanopyAnalysis analysis;
    if (!problem) {
        try {
            analysis = analyseCanopy(sets_, p);
        } catch (const canopy::ClockZoneError& e) {
            problem = e.what();
        }
    }
    if (problem) {
        status->SetLabel(wxString::FromUTF8(*problem + " The table shows the last figures computed."));
        status->SetForegroundColour(*wxRED);
        return;
    }
    // Commits the parameters only now that the analysis has succeeded.
    parameters_ = p;
    const CanopyTables fresh = canopyTables(sets_, analysis, parameters_, dateFormat_);
    // The grids keep their tables: the rows change, their number does not.
    tables_.canopy->data = fresh.canopy->data;
    tables_.plots->data = fresh.plots->data;
    tables_.parameters = fresh.parameters;
    // UpdateValues makes each grid redraw from its table's new data.
    for (wxGrid* grid : {canopyGrid, plotsGrid}) static_cast<orva::TableData*>(grid->GetTable())->UpdateValues(grid);
    chart->setPlots(analysis.plots);
    std::size_t flagged = 0;
    // Counts the rows whose flags are non-zero.
    for (const CanopyRow& row : analysis.rows) flagged += row.flags ? 1 : 0;
    status->SetLabel(wxString::FromUTF8(orva::strprintf(
        "Instrument clock: %s. Leaf distribution x = %.3f. %zu of %zu "
        "sets flagged; %zu excluded.",
        analysis.clockZone.c_str(), analysis.chi, flagged, analysis.rows.size(), parameters_.excluded.size())));
    // Restores the normal colour after an earlier red error message.
    status->SetForegroundColour(GetForegroundColour());
}

const wxSize CanopyPanel::kChartImageSize(1000, 600);

// Returns the chosen path, or an empty string when the dialog is cancelled or the save fails (the
// failure is shown to the user).
std::string CanopyPanel::saveChart(const std::string& proposed) {
    const std::string chosen = askPngFile("Save chart as", proposed);
    if (chosen.empty()) return {};
    if (!chart->savePng(chosen, kChartImageSize)) {
        orva::showerror("Save Chart", "The chart could not be saved as " + chosen + ". Choose another folder or name.",
                        this);
        return {};
    }
    orva::logLine("chart saved as " + chosen);
    return chosen;
}

void CanopyPanel::toggleExcluded() {
    const wxArrayInt rows = canopyGrid->GetSelectedRows();
    // The first selected row wins; with no selection the cursor row is used. A value of -1 or any
    // row past sets_ does nothing.
    int row = rows.empty() ? canopyGrid->GetGridCursorRow() : rows[0];
    if (row < 0 || row >= int(sets_.size())) return;
    // The grid row is used directly as the index into sets_.
    const std::string& id = sets_[std::size_t(row)].recordId;
    // erase returns 0 when the id is absent, and then it is inserted, so each call flips the set's
    // state. The change stays in parameters_ even if the form is invalid, but the grids show it
    // only after the next successful recompute.
    if (!parameters_.excluded.erase(id)) parameters_.excluded.insert(id);
    recompute();
}

}  // namespace tq60
