/*
 * Draws a bar chart of each plot's mean leaf area index, with standard-error bars, into any wxDC;
 * the same render draws the buffered window on paint and draws into a bitmap through
 * savePngDrawing for a PNG file. setPlots replaces the rows and repaints. Plots with no LAI values
 * are left out, the value axis runs from 0 to the highest mean plus its standard error, and each
 * remaining plot gets an equal slot along the bottom, labelled with its annotation and count.
 * askPngFile is the shared save chooser, and it makes sure the path ends in .png.
 */
#include "PlotsChart.h"

#include "FileDialog.h"
#include "PlotAxes.h"
#include "UtilityPrefs.h"
#include "ViewerSettings.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>

namespace tq60 {
namespace {

const wxColour kBar(76, 139, 191);
const wxColour kInk(40, 40, 40);
const wxColour kGridLine(225, 225, 225);

wxString plotName(const PlotRow& p) {
    return p.annotation.empty() ? wxString("(no annotation)") : wxString::FromUTF8(p.annotation);
}

}  // namespace

PlotsChart::PlotsChart(wxWindow* parent) : wxPanel(parent) {
    // wxAutoBufferedPaintDC needs the paint background style, and render clears the whole area
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(FromDIP(wxSize(260, 160)));
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC paint(this);
        wxGCDC dc(paint);
        render(dc, GetClientSize());
    });
}

void PlotsChart::setPlots(std::vector<PlotRow> plots) {
    plots_ = std::move(plots);
    Refresh();
}

std::string askPngFile(const std::string& caption, const std::string& proposed) {
    std::string chosen = orva::asksavefilename(lastViewerFolder(kAppTitle), orva::FileTypeList{{"PNG image", ".png"}},
                                               caption, proposed);
    if (chosen.empty()) return {};
    rememberViewerFolder(kAppTitle, chosen);
    // The ending is compared case-insensitively: "chart" becomes "chart.png", while "A.PNG" is
    // kept as it is.
    if (chosen.size() < 4 || wxString::FromUTF8(chosen.substr(chosen.size() - 4)).Lower() != ".png") chosen += ".png";
    return chosen;
}

bool savePngDrawing(const std::function<void(wxDC&, const wxSize&)>& render, const std::string& path,
                    const wxSize& size) {
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The memory DC is scoped so that it releases the bitmap before SaveFile writes it.
        wxMemoryDC memory(bitmap);
        wxGCDC dc(memory);
        render(dc, size);
    }
    return bitmap.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

bool PlotsChart::savePng(const std::string& path, const wxSize& size) const {
    return savePngDrawing([this](wxDC& dc, const wxSize& at) { render(dc, at); }, path, size);
}

void PlotsChart::render(wxDC& dc, const wxSize& size) const {
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS)));
    dc.SetTextForeground(kInk);
    const int lineH = dc.GetCharHeight(), pad = lineH / 2 + 2;
    std::vector<const PlotRow*> shown;
    double top = 0;
    for (const PlotRow& p : plots_) {
        // A plot with no LAI values gets neither a bar nor a slot.
        if (p.lai.count == 0) continue;
        shown.push_back(&p);
        top = std::max(top, p.lai.mean + p.lai.se.value_or(0));
    }
    const wxString title = "Mean leaf area index per plot (bars: standard error)";
    dc.DrawText(title, (size.x - dc.GetTextExtent(title).x) / 2, pad);
    if (shown.empty()) {
        const wxString none = "No plot has a leaf area index.";
        dc.DrawText(none, (size.x - dc.GetTextExtent(none).x) / 2, size.y / 2);
        return;
    }
    // The tick count is the chart height that remains divided by two text lines, never less than
    // 2; at 700 pixels high with 15-pixel lines that is (700 - 60) / 30 = 21.
    const Axis axis = valueAxis(0, top, std::max(2, (size.y - 4 * lineH) / (2 * lineH)));
    int labelW = 0;
    for (const AxisTick& t : axis.ticks) labelW = std::max(labelW, dc.GetTextExtent(wxString::FromUTF8(t.label)).x);
    const wxRect area(pad + labelW + pad, pad + 2 * lineH, size.x - (3 * pad + labelW) - pad,
                      size.y - (pad + 2 * lineH) - (2 * lineH + pad));
    // Below 20 pixels either way, nothing but the title is drawn.
    if (area.width < 20 || area.height < 20) return;
    auto yOf = [&](double v) { return area.GetBottom() - int((v - axis.lo) / (axis.hi - axis.lo) * area.height); };
    for (const AxisTick& t : axis.ticks) {
        const int y = yOf(t.value);
        dc.SetPen(wxPen(kGridLine));
        dc.DrawLine(area.GetLeft(), y, area.GetRight(), y);
        const wxString label = wxString::FromUTF8(t.label);
        dc.DrawText(label, area.GetLeft() - pad - dc.GetTextExtent(label).x, y - lineH / 2);
    }
    dc.SetPen(wxPen(kInk));
    dc.DrawLine(area.GetLeft(), area.GetTop(), area.GetLeft(), area.GetBottom());
    dc.DrawLine(area.GetLeft(), area.GetBottom(), area.GetRight(), area.GetBottom());
    // Each shown plot gets an equal slot; the bar takes three fifths of it, never less than 4
    // pixels, and sits centred in the slot.
    const int slot = area.width / int(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const PlotRow& p = *shown[i];
        const int x = area.GetLeft() + int(i) * slot, barW = std::max(4, slot * 3 / 5);
        const int left = x + (slot - barW) / 2, y = yOf(p.lai.mean);
        dc.SetPen(wxPen(kBar));
        dc.SetBrush(wxBrush(kBar));
        dc.DrawRectangle(left, y, barW, area.GetBottom() - y);
        if (p.lai.se) {
            // The lower end of the error bar is clamped to the axis bottom, so it never reaches
            // below 0.
            const int hi = yOf(p.lai.mean + *p.lai.se), lo = yOf(std::max(axis.lo, p.lai.mean - *p.lai.se));
            const int mid = left + barW / 2, cap = std::max(3, barW / 6);
            dc.SetPen(wxPen(kInk, 2));
            dc.DrawLine(mid, hi, mid, lo);
            dc.DrawLine(mid - cap, hi, mid + cap, hi);
            dc.DrawLine(mid - cap, lo, mid + cap, lo);
        }
        wxString name = plotName(p) + wxString::Format(" (%d)", p.lai.count);
        while (name.size() > 4 && dc.GetTextExtent(name).x > slot - 4) name = name.Left(name.size() - 4) + "...";
        dc.DrawText(name, x + (slot - dc.GetTextExtent(name).x) / 2, area.GetBottom() + pad / 2);
    }
}

}  // namespace tq60
