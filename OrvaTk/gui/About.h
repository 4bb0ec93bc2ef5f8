// The About window of a utility: the tall side image, the product logo, the
// version, the maker's logo and contact details, and the rights notice.
//
// The frame creates it once, hidden; OnAbout shows it without a modal loop and
// closing it only hides it, so that the same window is shown again.
#pragma once

#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dialog.h>

class wxButton;
class wxHyperlinkCtrl;
class wxStaticBitmap;
class wxStaticText;

namespace orva {

class MainGUI;

// The bitmap of an image file, its type recognised from its bytes; not IsOk()
// when the file cannot be read or decoded.
wxBitmap JPGtoBMP(const std::string& filename);

// The version line: "Version 1.4"; "Version unknown" without a version record.
std::string versionLine(const std::vector<int>& version);

class AboutDialog : public wxDialog {
public:
    // Reads the frame's asset folder, product logo and icon. The maker's logo
    // always comes from the program's own asset store.
    explicit AboutDialog(MainGUI* parent, const wxString& title = "About");

    // The close box hides the window; it lives as long as the frame.
    void OnExit(wxCloseEvent& event);

    // Null when the image could not be loaded (the rest is laid out without it).
    wxStaticBitmap* sideImage = nullptr;
    wxStaticBitmap* productLogo = nullptr;
    wxStaticBitmap* makerLogo = nullptr;
    wxStaticText* versionText = nullptr;
    wxHyperlinkCtrl* supportLink = nullptr;
    wxHyperlinkCtrl* webLink = nullptr;
    wxButton* closeButton = nullptr;  // Close (and Escape): hides the window

private:
    wxStaticBitmap* image(const std::string& assetLoc, const std::string& assetName);
};

}  // namespace orva
