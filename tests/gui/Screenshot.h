// Screenshots that GUI tests keep in the build folder, to be looked at.
#pragma once

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/window.h>

namespace tq60test {

// Copies a rectangle of the screen into a PNG file (under the build folder).
inline bool saveScreenshot(const wxRect& rect, const wxString& file) {
    wxBitmap shot(rect.width, rect.height);
    {
        wxScreenDC screen;
        wxMemoryDC mem(shot);
        mem.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    return shot.SaveFile(file, wxBITMAP_TYPE_PNG);
}

// Copies what a window has drawn into a PNG file. For a dialog: a grab of the
// screen under Xvfb does not show it.
inline bool saveWindowShot(wxWindow* w, const wxString& file) {
    const wxSize size = w->GetSize();
    wxBitmap shot(size.x, size.y);
    {
        wxWindowDC window(w);
        wxMemoryDC mem(shot);
        mem.Blit(0, 0, size.x, size.y, &window, 0, 0);
    }
    return shot.SaveFile(file, wxBITMAP_TYPE_PNG);
}

}  // namespace tq60test
