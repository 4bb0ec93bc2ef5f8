// The Canopy tab's chart: the mean recomputed leaf area index of each plot as
// a bar, with its standard error as a bar above and below the mean, drawn
// with wxWidgets and saved as PNG like the viewer's plot.
#pragma once

#include "CanopyAnalysis.h"

#include <functional>
#include <string>
#include <vector>

#include <wx/panel.h>

class wxDC;

namespace tq60 {

// A picture drawn by `render` at `size` into a PNG file (the viewer's plot
// and this chart); false when it cannot be written.
bool savePngDrawing(const std::function<void(wxDC&, const wxSize&)>& render, const std::string& path,
                    const wxSize& size);

// Asks where to save a PNG picture, starting in the viewer's last folder with
// `proposed`; the path chosen, ending in .png (the folder remembered), or "".
std::string askPngFile(const std::string& caption, const std::string& proposed);

class PlotsChart : public wxPanel {
public:
    explicit PlotsChart(wxWindow* parent);

    void setPlots(std::vector<PlotRow> plots);
    const std::vector<PlotRow>& plots() const { return plots_; }
    // Draws the whole chart into `dc` over a canvas of `size`.
    void render(wxDC& dc, const wxSize& size) const;
    // The chart drawn at `size` into a PNG file; false when it cannot be written.
    bool savePng(const std::string& path, const wxSize& size) const;

private:
    std::vector<PlotRow> plots_;
};

}  // namespace tq60
