// The viewer's plot of the summary records over time, drawn with wxWidgets:
// leaf area index and tau on the left axis, the average PAR above and below
// the canopy on the right axis (in micromoles per square metre and second),
// a title and a legend above the plot. Each series can be left out.
#pragma once

#include "PlotAxes.h"

#include <array>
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

    // The series, in legend order: leaf area index, tau, PAR above, PAR below.
    static constexpr int kSeriesCount = 4;
    static std::string seriesLabel(int series);
    void showSeries(int series, bool shown);
    bool seriesShown(int series) const { return shown_[series]; }
    // The title above the plot.
    void setTitle(const std::string& title);
    // Below this the window does not shrink the plot.
    static const wxSize kMinSize;

private:
    void OnPaint(wxPaintEvent& event);

    std::vector<SummaryPoint> points_;
    std::array<bool, kSeriesCount> shown_{true, true, true, true};
    std::string title_ = "Summary records over time";
};

}  // namespace tq60
