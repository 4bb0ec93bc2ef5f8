// The viewer's plot of the summary records over time, drawn with wxWidgets:
// leaf area index and tau on the left axis, the average PAR above and below
// the canopy on the right axis, a legend above the plot.
#pragma once

#include "PlotAxes.h"

#include <string>
#include <vector>

#include <wx/panel.h>

class wxDC;

namespace tq60 {

class SummaryPlot : public wxPanel {
public:
    SummaryPlot(wxWindow* parent, std::vector<SummaryPoint> points);

    // Draws the whole plot into `dc` over a canvas of `size`.
    void render(wxDC& dc, const wxSize& size) const;
    // The plot drawn at `size` into a PNG file; false when it cannot be written.
    bool savePng(const std::string& path, const wxSize& size) const;

    const std::vector<SummaryPoint>& points() const { return points_; }

private:
    void OnPaint(wxPaintEvent& event);

    std::vector<SummaryPoint> points_;
};

}  // namespace tq60
