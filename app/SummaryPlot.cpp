#include "SummaryPlot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <wx/bitmap.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>

namespace tq60 {
namespace {

struct Series {
    const char* label;
    double SummaryPoint::*value;
    wxColour colour;
    bool rightAxis;
};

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
    if (gaps.empty()) return std::numeric_limits<double>::infinity();
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return std::max(6 * 3600.0, 20 * gaps[gaps.size() / 2]);
}

}  // namespace

const wxSize SummaryPlot::kMinSize(420, 300);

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
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &SummaryPlot::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Refresh();
        e.Skip();
    });
}

void SummaryPlot::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC paint(this);
    wxGCDC dc(paint);
    render(dc, GetClientSize());
}

bool SummaryPlot::savePng(const std::string& path, const wxSize& size) const {
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC memory(bitmap);
        wxGCDC dc(memory);
        render(dc, size);
    }
    return bitmap.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

void SummaryPlot::render(wxDC& dc, const wxSize& size) const {
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxFont font = wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS));
    dc.SetFont(font);
    dc.SetTextForeground(kText);
    const int lineH = dc.GetCharHeight();
    const int pad = lineH / 2 + 2;

    auto message = [&](const wxString& text) {
        const wxSize t = dc.GetTextExtent(text);
        dc.DrawText(text, std::max(0, (size.x - t.x) / 2), (size.y - t.y) / 2);
    };
    if (points_.empty()) return message("There are no summary records to plot.");
    if (std::none_of(shown_.begin(), shown_.end(), [](bool b) { return b; }))
        return message("Choose a series to plot.");

    // The title, bold, centred above the legend.
    const wxFont titleFont = font.Bold().Scaled(1.2f);
    dc.SetFont(titleFont);
    const wxString title = wxString::FromUTF8(title_);
    const wxSize titleSize = dc.GetTextExtent(title);
    dc.DrawText(title, std::max(pad, (size.x - titleSize.x) / 2), pad);
    dc.SetFont(font);
    const int titleBottom = pad + titleSize.y + pad;
    std::vector<std::size_t> legendSeries;
    for (std::size_t i = 0; i < std::size(kSeries); ++i)
        if (shown_[i]) legendSeries.push_back(i);

    // Legend: one row of entries above the plot, wrapped when narrow.
    const int sample = 40;
    std::vector<wxRect> legend;
    {
        int x = pad, y = titleBottom, rowWidth = 0;
        std::vector<int> rowStart{0};
        for (std::size_t i : legendSeries) {
            const Series& s = kSeries[i];
            const int w = sample + 6 + dc.GetTextExtent(s.label).x;
            if (x > pad && x + w > size.x - pad) {
                x = pad;
                y += lineH + 6;
                rowStart.push_back(static_cast<int>(legend.size()));
            }
            legend.emplace_back(x, y, w, lineH);
            x += w + 3 * pad;
            rowWidth = std::max(rowWidth, x);
        }
        // Centre each row.
        rowStart.push_back(static_cast<int>(legend.size()));
        for (size_t r = 0; r + 1 < rowStart.size(); ++r) {
            const wxRect& last = legend[rowStart[r + 1] - 1];
            const int shift = (size.x - (last.GetRight() + pad)) / 2 - pad / 2;
            for (int i = rowStart[r]; i < rowStart[r + 1]; ++i) legend[i].x += std::max(0, shift);
        }
    }
    const int top = legend.back().GetBottom() + 2 * pad;
    const int bottom = size.y - (pad + 2 * lineH + pad + lineH + pad);

    // Value axes from the plot's height.
    const int maxValueTicks = std::max(2, (bottom - top) / (lineH * 3));
    const Axis left = valueAxis(0, maxOf(points_, false, shown_), maxValueTicks);
    const Axis right = valueAxis(0, maxOf(points_, true, shown_), maxValueTicks);
    auto widest = [&](const Axis& a) {
        int w = 0;
        for (const auto& t : a.ticks) w = std::max(w, dc.GetTextExtent(t.label).x);
        return w;
    };
    const int leftX = pad + lineH + pad + widest(left) + pad;
    const int rightX = size.x - (pad + lineH + pad + widest(right) + pad);
    const wxRect plot(wxPoint(leftX, top), wxPoint(rightX, bottom));
    if (plot.width < 20 || plot.height < 20) return message("Make the window larger to see the plot.");

    // Time axis: as many ticks as fit without their labels touching.
    double t0 = points_.front().time, t1 = points_.back().time;
    if (t1 - t0 < 60) {
        t0 -= 1800;
        t1 += 1800;
    }
    const double margin = (t1 - t0) * 0.03;
    t0 -= margin;
    t1 += margin;
    auto xOf = [&](double t) { return plot.x + (t - t0) / (t1 - t0) * plot.width; };
    Axis time;
    for (int n = std::max(2, plot.width / 40); n >= 1; --n) {
        time = timeAxis(t0, t1, n);
        bool fits = true;
        double lastRight = -1e9;
        for (const auto& t : time.ticks) {
            const int w = std::max(dc.GetTextExtent(t.label).x, dc.GetTextExtent(t.context).x);
            const double x = xOf(t.value);
            if (x - w / 2.0 < lastRight + 2 * pad || x + w / 2.0 > size.x || x - w / 2.0 < 0) fits = false;
            lastRight = x + w / 2.0;
        }
        if (fits) break;
    }
    auto yOf = [&](const Axis& a, double v) { return plot.GetBottom() - (v - a.lo) / (a.hi - a.lo) * plot.height; };

    // Grid, frame, ticks and labels.
    dc.SetPen(wxPen(kGrid, 1));
    for (const auto& t : left.ticks) {
        const int y = static_cast<int>(std::lround(yOf(left, t.value)));
        dc.DrawLine(plot.x, y, plot.GetRight(), y);
    }
    for (const auto& t : time.ticks) {
        const int x = static_cast<int>(std::lround(xOf(t.value)));
        dc.DrawLine(x, plot.y, x, plot.GetBottom());
    }
    dc.SetPen(wxPen(kFrame, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(plot);
    for (const auto& t : left.ticks) {
        const int y = static_cast<int>(std::lround(yOf(left, t.value)));
        const wxSize e = dc.GetTextExtent(t.label);
        dc.DrawLine(plot.x - 4, y, plot.x, y);
        dc.DrawText(t.label, plot.x - 6 - e.x, y - e.y / 2);
    }
    for (const auto& t : right.ticks) {
        const int y = static_cast<int>(std::lround(yOf(right, t.value)));
        const wxSize e = dc.GetTextExtent(t.label);
        dc.DrawLine(plot.GetRight(), y, plot.GetRight() + 4, y);
        dc.DrawText(t.label, plot.GetRight() + 6, y - e.y / 2);
    }
    for (const auto& t : time.ticks) {
        const int x = static_cast<int>(std::lround(xOf(t.value)));
        dc.DrawLine(x, plot.GetBottom(), x, plot.GetBottom() + 4);
        const wxSize e = dc.GetTextExtent(t.label);
        dc.DrawText(t.label, x - e.x / 2, plot.GetBottom() + 6);
        if (!t.context.empty()) {
            const wxSize c = dc.GetTextExtent(t.context);
            dc.DrawText(t.context, x - c.x / 2, plot.GetBottom() + 6 + lineH);
        }
    }
    const wxString leftTitle = "Leaf area index and tau",
                   rightTitle =
                       wxString::FromUTF8("Average PAR (\xC2\xB5mol m\xE2\x81\xBB\xC2\xB2 s\xE2\x81\xBB\xC2\xB9)"),
                   timeTitle = "Date and time";
    dc.DrawRotatedText(leftTitle, pad, plot.y + (plot.height + dc.GetTextExtent(leftTitle).x) / 2, 90);
    dc.DrawRotatedText(rightTitle, size.x - pad, plot.y + (plot.height - dc.GetTextExtent(rightTitle).x) / 2, 270);
    dc.DrawText(timeTitle, plot.x + (plot.width - dc.GetTextExtent(timeTitle).x) / 2,
                plot.GetBottom() + 6 + 2 * lineH + pad);

    // The series, inside the plot.
    const double gap = breakingGap(points_);
    const bool markers = static_cast<int>(points_.size()) <= plot.width / 8;
    // Many points to a pixel: thinner lines, the PAR lines see-through.
    const bool dense = static_cast<int>(points_.size()) > plot.width / 2;
    dc.SetClippingRegion(plot);
    // PAR first, so that the leaf area index and tau are drawn over it.
    for (auto it = std::rbegin(kSeries); it != std::rend(kSeries); ++it) {
        const Series& s = *it;
        if (!shown_[std::size_t(&s - kSeries)]) continue;
        const Axis& axis = s.rightAxis ? right : left;
        wxPen pen = seriesPen(s);
        if (dense) {
            pen.SetWidth(1);
            if (s.rightAxis) pen.SetColour(wxColour(s.colour.Red(), s.colour.Green(), s.colour.Blue(), 110));
        }
        dc.SetPen(pen);
        std::vector<wxPoint> line;
        auto flush = [&] {
            if (line.size() > 1) dc.DrawLines(static_cast<int>(line.size()), line.data());
            line.clear();
        };
        double lastTime = 0;
        for (const auto& p : points_) {
            const double v = p.*(s.value);
            if (!std::isfinite(v) || (!line.empty() && p.time - lastTime > gap)) flush();
            if (!std::isfinite(v)) continue;
            line.emplace_back(static_cast<int>(std::lround(xOf(p.time))), static_cast<int>(std::lround(yOf(axis, v))));
            lastTime = p.time;
        }
        flush();
        if (markers) {
            dc.SetPen(wxPen(s.colour, 1));
            dc.SetBrush(wxBrush(s.colour));
            for (const auto& p : points_) {
                const double v = p.*(s.value);
                if (std::isfinite(v))
                    dc.DrawCircle(static_cast<int>(std::lround(xOf(p.time))),
                                  static_cast<int>(std::lround(yOf(axis, v))), 3);
            }
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
        }
    }
    dc.DestroyClippingRegion();

    // The legend.
    for (size_t i = 0; i < legendSeries.size(); ++i) {
        const Series& s = kSeries[legendSeries[i]];
        const wxRect& r = legend[i];
        const int y = r.y + r.height / 2;
        dc.SetPen(seriesPen(s));
        dc.DrawLine(r.x, y, r.x + sample, y);
        if (markers) {
            dc.SetPen(wxPen(s.colour, 1));
            dc.SetBrush(wxBrush(s.colour));
            dc.DrawCircle(r.x + sample / 2, y, 3);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
        }
        dc.DrawText(s.label, r.x + sample + 6, r.y);
    }
}

}  // namespace tq60
