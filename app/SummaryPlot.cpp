/*
 * Draws a time plot of summary records: leaf area index and tau against a left axis, average PAR
 * above and below against a right axis, with shown series chosen by index. `render` lays the
 * picture out top-down in a fixed order: the title, then the legend's places, then the value axes,
 * whose top depends on the legend's last row. The time axis is fitted into the plot rectangle
 * those axes leave, and only then are the grid, ticks, axis titles, series and legend drawn.
 * PlotGeometry carries the layout between these steps. The same `render` paints the window through
 * a buffered wxGCDC and draws the PNG through savePngDrawing; showSeries and setTitle store state
 * and repaint.
 */
#include "SummaryPlot.h"

#include "PlotsChart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <wx/bitmap.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>

namespace tq60 {
namespace {

// `value` is a pointer to the SummaryPoint field the series reads, and `rightAxis` picks both the
// axis it is scaled against and a dashed pen.
struct Series {
    const char* label;
    double SummaryPoint::*value;
    wxColour colour;
    bool rightAxis;
};

// The position in this array is the series index used by shown_, seriesLabel and showSeries, so
// its four entries match the std::array<bool, 4> of shown flags.
const Series kSeries[] = {
    {"Leaf area index", &SummaryPoint::lai, wxColour(27, 120, 55), false},
    {"Tau", &SummaryPoint::tau, wxColour(118, 42, 131), false},
    {"Average PAR above (right axis)", &SummaryPoint::above, wxColour(224, 130, 20), true},
    {"Average PAR below (right axis)", &SummaryPoint::below, wxColour(33, 102, 172), true},
};

const wxColour kGrid(228, 228, 228);
const wxColour kFrame(150, 150, 150);
const wxColour kText(40, 40, 40);

wxPen seriesPen(const Series& s) {
    wxPen pen(s.colour, 2, s.rightAxis ? wxPENSTYLE_LONG_DASH : wxPENSTYLE_SOLID);
    return pen;
}

double maxOf(const std::vector<SummaryPoint>& points, bool rightAxis, const std::array<bool, 4>& shown) {
    double m = 0;
    for (const auto& p : points) {
        for (std::size_t i = 0; i < std::size(kSeries); ++i) {
            const Series& s = kSeries[i];
            const double v = p.*(s.value);
            if (shown[i] && s.rightAxis == rightAxis && std::isfinite(v)) m = std::max(m, v);
        }
    }
    return m;
}

// Lines are broken across a gap much longer than the usual spacing (a night
// between two days of measuring, say).
double breakingGap(const std::vector<SummaryPoint>& points) {
    std::vector<double> gaps;
    for (size_t i = 1; i < points.size(); ++i) gaps.push_back(points[i].time - points[i - 1].time);
    // With fewer than two points there is no spacing to judge, so an infinite gap means lines are
    // never broken.
    if (gaps.empty()) return std::numeric_limits<double>::infinity();
    // nth_element puts the median gap at the middle index (the upper of the two middles for an
    // even count) without a full sort.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    // Points every 600 s give 20 × 600 = 12000 s, under the 6 h floor, so lines break only across
    // gaps over 21600 s; points every 1800 s give 36000 s.
    return std::max(6 * 3600.0, 20 * gaps[gaps.size() / 2]);
}

const int kSample = 40;  // the length of a legend entry's line

void drawMessage(wxDC& dc, const wxSize& size, const wxString& text) {
    const wxSize t = dc.GetTextExtent(text);
    // Centred; the left edge is clamped to 0 so text wider than the canvas starts at its edge.
    dc.DrawText(text, std::max(0, (size.x - t.x) / 2), (size.y - t.y) / 2);
}

// The title, bold, centred at the top; where the space below it begins.
int drawTitle(wxDC& dc, const wxSize& size, const wxString& title, const wxFont& font, int pad) {
    // Bold and Scaled return new fonts, and the plain font is set back afterwards so later text is
    // regular; with pad 9 and a title 17 px high the space below begins at 35.
    const wxFont titleFont = font.Bold().Scaled(1.2f);
    dc.SetFont(titleFont);
    const wxSize titleSize = dc.GetTextExtent(title);
    dc.DrawText(title, std::max(pad, (size.x - titleSize.x) / 2), pad);
    dc.SetFont(font);
    return pad + titleSize.y + pad;
}

// The places of the legend's entries from `top` down: one row of entries,
// wrapped when narrow, each row centred.
std::vector<wxRect> legendPlaces(wxDC& dc, const std::vector<std::size_t>& series, const wxSize& size, int top,
                                 int lineH, int pad) {
    std::vector<wxRect> legend;
    int x = pad, y = top;
    std::vector<int> rowStart{0};
    for (std::size_t i : series) {
        const Series& s = kSeries[i];
        const int w = kSample + 6 + dc.GetTextExtent(s.label).x;
        // Wrapping only when x > pad keeps every row non-empty: an entry wider than the canvas
        // still gets a row of its own.
        if (x > pad && x + w > size.x - pad) {
            x = pad;
            y += lineH + 6;
            rowStart.push_back(static_cast<int>(legend.size()));
        }
        legend.emplace_back(x, y, w, lineH);
        x += w + 3 * pad;
    }
    // Centre each row.
    rowStart.push_back(static_cast<int>(legend.size()));
    for (size_t r = 0; r + 1 < rowStart.size(); ++r) {
        const wxRect& last = legend[rowStart[r + 1] - 1];
        // Half the free space right of the row, less pad/2: on a 600 px canvas with pad 9 and a
        // row ending at 400, shift = (600 − 409) / 2 − 4 = 91; it is clamped at 0 below.
        const int shift = (size.x - (last.GetRight() + pad)) / 2 - pad / 2;
        for (int i = rowStart[r]; i < rowStart[r + 1]; ++i) legend[i].x += std::max(0, shift);
    }
    return legend;
}

// What the drawing steps share: the text's line height and padding, the
// plot's rectangle, the times it spans and its three axes.
struct PlotGeometry {
    int lineH = 0, pad = 0;
    wxRect plot;
    double t0 = 0, t1 = 1;
    Axis left, right, time;

    // Linear maps: t0 lands on the plot's left edge and t1 on its right; a.lo lands on the bottom
    // and a.hi on the top.
    double xOf(double t) const { return plot.x + (t - t0) / (t1 - t0) * plot.width; }
    double yOf(const Axis& a, double v) const { return plot.GetBottom() - (v - a.lo) / (a.hi - a.lo) * plot.height; }
};

int widestLabel(wxDC& dc, const Axis& a) {
    int w = 0;
    for (const auto& t : a.ticks) w = std::max(w, dc.GetTextExtent(t.label).x);
    return w;
}

// The plot from `top` down to the room the time axis needs, between the
// value axes' labels; the value axes with as many ticks as its height holds.
PlotGeometry valueAxes(wxDC& dc, const wxSize& size, int top, int lineH, int pad,
                       const std::vector<SummaryPoint>& points, const std::array<bool, 4>& shown) {
    PlotGeometry f;
    f.lineH = lineH;
    f.pad = pad;
    // Room below the plot for a time label and its context line, the time title and three pads:
    // with lineH 15 and pad 9 that is 72 px.
    const int bottom = size.y - (pad + 2 * lineH + pad + lineH + pad);
    // About one tick per three text lines of height, never fewer than 2: a 300 px tall plot with
    // lineH 15 allows 6.
    const int maxValueTicks = std::max(2, (bottom - top) / (lineH * 3));
    f.left = valueAxis(0, maxOf(points, false, shown), maxValueTicks);
    f.right = valueAxis(0, maxOf(points, true, shown), maxValueTicks);
    // Each side keeps room for a rotated axis title one line high, the widest tick label and pads.
    const int leftX = pad + lineH + pad + widestLabel(dc, f.left) + pad;
    const int rightX = size.x - (pad + lineH + pad + widestLabel(dc, f.right) + pad);
    f.plot = wxRect(wxPoint(leftX, top), wxPoint(rightX, bottom));
    return f;
}

// The time axis over the points' times and a margin: as many ticks as fit
// without their labels touching.
void fitTimeAxis(wxDC& dc, const wxSize& size, const std::vector<SummaryPoint>& points, PlotGeometry& f) {
    // Uses the first and last points as the span, so the points must be non-empty and ordered by
    // time.
    double t0 = points.front().time, t1 = points.back().time;
    // A span under a minute, such as a single point, is widened by half an hour each side so the
    // axis has a usable range.
    if (t1 - t0 < 60) {
        t0 -= 1800;
        t1 += 1800;
    }
    // 3% of the span on each side: a 10 h span gets 1080 s of margin.
    const double margin = (t1 - t0) * 0.03;
    f.t0 = t0 - margin;
    f.t1 = t1 + margin;
    // Starts at one tick per 40 px and lowers the count until no two labels are closer than 2 ×
    // pad and none leaves the canvas; if nothing fits, the axis built for one tick is kept.
    for (int n = std::max(2, f.plot.width / 40); n >= 1; --n) {
        f.time = timeAxis(f.t0, f.t1, n);
        bool fits = true;
        double lastRight = -1e9;
        for (const auto& t : f.time.ticks) {
            const int w = std::max(dc.GetTextExtent(t.label).x, dc.GetTextExtent(t.context).x);
            const double x = f.xOf(t.value);
            // The width is that of the wider of label and context, since the context is centred on
            // the same tick one line below.
            if (x - w / 2.0 < lastRight + 2 * f.pad || x + w / 2.0 > size.x || x - w / 2.0 < 0) fits = false;
            lastRight = x + w / 2.0;
        }
        if (fits) break;
    }
}

// The grid lines at the left axis's and the time axis's ticks, and the frame.
void drawGrid(wxDC& dc, const PlotGeometry& f) {
    const wxRect& plot = f.plot;
    dc.SetPen(wxPen(kGrid, 1));
    for (const auto& t : f.left.ticks) {
        // Only the left axis gets horizontal grid lines; the right axis gets ticks and labels
        // alone.
        const int y = static_cast<int>(std::lround(f.yOf(f.left, t.value)));
        dc.DrawLine(plot.x, y, plot.GetRight(), y);
    }
    for (const auto& t : f.time.ticks) {
        const int x = static_cast<int>(std::lround(f.xOf(t.value)));
        dc.DrawLine(x, plot.y, x, plot.GetBottom());
    }
    dc.SetPen(wxPen(kFrame, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(plot);
}

// The ticks outside the frame with their labels (a time tick's context on a
// second line).
void drawTicks(wxDC& dc, const PlotGeometry& f) {
    const wxRect& plot = f.plot;
    for (const auto& t : f.left.ticks) {
        const int y = static_cast<int>(std::lround(f.yOf(f.left, t.value)));
        const wxSize e = dc.GetTextExtent(t.label);
        dc.DrawLine(plot.x - 4, y, plot.x, y);
        dc.DrawText(t.label, plot.x - 6 - e.x, y - e.y / 2);
    }
    for (const auto& t : f.right.ticks) {
        const int y = static_cast<int>(std::lround(f.yOf(f.right, t.value)));
        const wxSize e = dc.GetTextExtent(t.label);
        dc.DrawLine(plot.GetRight(), y, plot.GetRight() + 4, y);
        dc.DrawText(t.label, plot.GetRight() + 6, y - e.y / 2);
    }
    for (const auto& t : f.time.ticks) {
        const int x = static_cast<int>(std::lround(f.xOf(t.value)));
        dc.DrawLine(x, plot.GetBottom(), x, plot.GetBottom() + 4);
        const wxSize e = dc.GetTextExtent(t.label);
        dc.DrawText(t.label, x - e.x / 2, plot.GetBottom() + 6);
        if (!t.context.empty()) {
            const wxSize c = dc.GetTextExtent(t.context);
            dc.DrawText(t.context, x - c.x / 2, plot.GetBottom() + 6 + f.lineH);
        }
    }
}

void drawAxisTitles(wxDC& dc, const wxSize& size, const PlotGeometry& f) {
    const wxRect& plot = f.plot;
    const wxString leftTitle = "Leaf area index and tau",
                   rightTitle =
                       wxString::FromUTF8("Average PAR (\xC2\xB5mol m\xE2\x81\xBB\xC2\xB2 s\xE2\x81\xBB\xC2\xB9)"),
                   timeTitle = "Date and time";
    // Text rotated 90° reads upward from its anchor, so the anchor sits half the text's length
    // below the plot's middle; the 270° title starts half its length above.
    dc.DrawRotatedText(leftTitle, f.pad, plot.y + (plot.height + dc.GetTextExtent(leftTitle).x) / 2, 90);
    dc.DrawRotatedText(rightTitle, size.x - f.pad, plot.y + (plot.height - dc.GetTextExtent(rightTitle).x) / 2, 270);
    dc.DrawText(timeTitle, plot.x + (plot.width - dc.GetTextExtent(timeTitle).x) / 2,
                plot.GetBottom() + 6 + 2 * f.lineH + f.pad);
}

// One series inside the plot: lines, broken across a gap longer than `gap`,
// and with `markers` a dot at each point.
void drawOneSeries(wxDC& dc, const PlotGeometry& f, const std::vector<SummaryPoint>& points, const Series& s,
                   double gap, bool markers, bool dense) {
    const Axis& axis = s.rightAxis ? f.right : f.left;
    wxPen pen = seriesPen(s);
    // Crowded points get 1 px lines, and the PAR colours an alpha of 110 so the leaf area index
    // and tau lines show through.
    if (dense) {
        pen.SetWidth(1);
        if (s.rightAxis) pen.SetColour(wxColour(s.colour.Red(), s.colour.Green(), s.colour.Blue(), 110));
    }
    dc.SetPen(pen);
    std::vector<wxPoint> line;
    auto flush = [&] {
        // A run of one point draws no line; it is seen only as a marker.
        if (line.size() > 1) dc.DrawLines(static_cast<int>(line.size()), line.data());
        line.clear();
    };
    double lastTime = 0;
    for (const auto& p : points) {
        const double v = p.*(s.value);
        // A non-finite value ends the current run, and so does a time step from the last drawn
        // point longer than `gap`; lastTime only moves on finite values.
        if (!std::isfinite(v) || (!line.empty() && p.time - lastTime > gap)) flush();
        if (!std::isfinite(v)) continue;
        line.emplace_back(static_cast<int>(std::lround(f.xOf(p.time))), static_cast<int>(std::lround(f.yOf(axis, v))));
        lastTime = p.time;
    }
    flush();
    if (!markers) return;
    dc.SetPen(wxPen(s.colour, 1));
    dc.SetBrush(wxBrush(s.colour));
    for (const auto& p : points) {
        const double v = p.*(s.value);
        if (std::isfinite(v))
            dc.DrawCircle(static_cast<int>(std::lround(f.xOf(p.time))), static_cast<int>(std::lround(f.yOf(axis, v))),
                          3);
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
}

// The series shown, clipped to the plot; PAR first, so that the leaf area
// index and tau are drawn over it.
void drawSeries(wxDC& dc, const PlotGeometry& f, const std::vector<SummaryPoint>& points,
                const std::array<bool, 4>& shown, bool markers) {
    const double gap = breakingGap(points);
    // Many points to a pixel: thinner lines, the PAR lines see-through.
    const bool dense = static_cast<int>(points.size()) > f.plot.width / 2;
    // Clipping keeps lines and dots that fall outside the axes' range from drawing over the frame
    // and labels.
    dc.SetClippingRegion(f.plot);
    for (auto it = std::rbegin(kSeries); it != std::rend(kSeries); ++it) {
        // The series index is recovered from the element's offset in kSeries, walked in reverse.
        if (shown[std::size_t(&*it - kSeries)]) drawOneSeries(dc, f, points, *it, gap, markers, dense);
    }
    dc.DestroyClippingRegion();
}

// `legend[i]` is the place of `series[i]`, both in the order legendPlaces received them.
void drawLegend(wxDC& dc, const std::vector<std::size_t>& series, const std::vector<wxRect>& legend, bool markers) {
    for (size_t i = 0; i < series.size(); ++i) {
        const Series& s = kSeries[series[i]];
        const wxRect& r = legend[i];
        const int y = r.y + r.height / 2;
        dc.SetPen(seriesPen(s));
        dc.DrawLine(r.x, y, r.x + kSample, y);
        if (markers) {
            dc.SetPen(wxPen(s.colour, 1));
            dc.SetBrush(wxBrush(s.colour));
            dc.DrawCircle(r.x + kSample / 2, y, 3);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
        }
        dc.DrawText(s.label, r.x + kSample + 6, r.y);
    }
}

}  // namespace

const wxSize SummaryPlot::kMinSize(420, 300);

// `series` indexes kSeries directly, so it must lie in 0..3.
std::string SummaryPlot::seriesLabel(int series) { return kSeries[series].label; }

void SummaryPlot::showSeries(int series, bool shown) {
    shown_[series] = shown;
    Refresh();
}

void SummaryPlot::setTitle(const std::string& title) {
    title_ = title;
    Refresh();
}

SummaryPlot::SummaryPlot(wxWindow* parent, std::vector<SummaryPoint> points)
    : wxPanel(parent, wxID_ANY), points_(std::move(points)) {
    SetMinSize(kMinSize);
    // wxBG_STYLE_PAINT leaves all background painting to OnPaint, which clears through render;
    // wxAutoBufferedPaintDC needs this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &SummaryPlot::OnPaint, this);
    // The whole layout depends on the client size, so any resize repaints; Skip lets the panel's
    // own size handling run as well.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Refresh();
        e.Skip();
    });
}

void SummaryPlot::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC paint(this);
    // wxGCDC gives antialiased lines and honours the alpha of the see-through PAR pens.
    wxGCDC dc(paint);
    render(dc, GetClientSize());
}

bool SummaryPlot::savePng(const std::string& path, const wxSize& size) const {
    return savePngDrawing([this](wxDC& dc, const wxSize& at) { render(dc, at); }, path, size);
}

void SummaryPlot::render(wxDC& dc, const wxSize& size) const {
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // A fixed 9 pt font, not the window's, so the drawing's proportions come from this font at
    // every canvas size.
    const wxFont font = wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS));
    dc.SetFont(font);
    dc.SetTextForeground(kText);
    const int lineH = dc.GetCharHeight();
    // With lineH 15 the padding is 9.
    const int pad = lineH / 2 + 2;

    // With no points or no series shown only a centred message is drawn; later steps rely on at
    // least one point and one legend entry.
    if (points_.empty()) return drawMessage(dc, size, "There are no summary records to plot.");
    if (std::none_of(shown_.begin(), shown_.end(), [](bool b) { return b; }))
        return drawMessage(dc, size, "Choose a series to plot.");

    const int titleBottom = drawTitle(dc, size, wxString::FromUTF8(title_), font, pad);
    std::vector<std::size_t> legendSeries;
    for (std::size_t i = 0; i < std::size(kSeries); ++i)
        if (shown_[i]) legendSeries.push_back(i);
    const std::vector<wxRect> legend = legendPlaces(dc, legendSeries, size, titleBottom, lineH, pad);

    // The plot starts two pads below the legend's last row; the legend is non-empty because a
    // series is shown.
    PlotGeometry f = valueAxes(dc, size, legend.back().GetBottom() + 2 * pad, lineH, pad, points_, shown_);
    if (f.plot.width < 20 || f.plot.height < 20)
        return drawMessage(dc, size, "Make the window larger to see the plot.");
    fitTimeAxis(dc, size, points_, f);

    drawGrid(dc, f);
    drawTicks(dc, f);
    drawAxisTitles(dc, size, f);
    // A dot per point only when there is at least 8 px of width per point: up to 75 points on a
    // 600 px plot; the legend shows dots to match.
    const bool markers = static_cast<int>(points_.size()) <= f.plot.width / 8;
    drawSeries(dc, f, points_, shown_, markers);
    drawLegend(dc, legendSeries, legend, markers);
}

}  // namespace tq60
