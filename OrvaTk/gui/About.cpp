/*
 * Builds the About window: a tall image on the left, and on the right the product logo, version
 * line, maker logo, contact lines with two links, and the rights notice. Each image goes through
 * image(), which decodes it with JPGtoBMP and returns null when it cannot be loaded, so the layout
 * leaves it out. Close, Escape and the close box only hide the window, so the frame can show the
 * same one again.
 */
#include "About.h"

#include "AssetManager.h"
#include "Browser.h"
#include "MainGUI.h"
#include "MakerInfo.h"
#include "orvaLogging.h"

#include <fstream>
#include <iterator>

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace orva {

wxBitmap JPGtoBMP(const std::string& filename) {
    std::ifstream in(filename, std::ios::binary);
    // Reads the whole file; a failure other than reaching its end, such as a file that cannot be
    // opened, gives an empty bitmap.
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (!in && !in.eof()) return wxBitmap();
    // The PNG handler is registered only when missing; wxBITMAP_TYPE_ANY then lets the toolkit
    // pick a handler from the bytes themselves.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxLogNull quiet;  // a file that is no image is reported by the caller
    wxImage image(stream, wxBITMAP_TYPE_ANY);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

std::string versionLine(const std::vector<int>& version) {
    // A negative part or an empty list means no usable version: both {1, -1} and {} give "Version
    // unknown".
    for (int part : version) {
        if (part < 0) return "Version unknown";
    }
    return version.empty() ? "Version unknown" : "Version " + versionString(version);
}

AboutDialog::AboutDialog(MainGUI* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(400, 360),
               wxSYSTEM_MENU | wxCAPTION | wxCLOSE_BOX | wxCLIP_CHILDREN) {
    if (parent->defaultIcon.IsOk()) SetIcon(parent->defaultIcon);
    Centre(wxBOTH);
    SetBackgroundColour(*wxWHITE);

    sideImage = image(parent->asset_loc, "Vertical.png");
    productLogo = image(parent->asset_loc, parent->identity().big_logo);
    // The empty asset folder keeps this logo independent of the utility's asset_loc.
    makerLogo = image("", "OrvaLogo.png");  // always the program's own

    auto* mainRow = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->AddStretchSpacer();
    // Null images are skipped, so the column closes up around a missing picture.
    if (sideImage) left->Add(sideImage, 0, wxALIGN_LEFT);
    left->AddStretchSpacer();
    mainRow->Add(left, 0, wxEXPAND | wxALL, 10);

    const MakerInfo& m = maker();
    auto text = [this](const std::string& s) { return new wxStaticText(this, wxID_ANY, wxString::FromUTF8(s)); };
    auto* right = new wxBoxSizer(wxVERTICAL);
    if (productLogo) right->Add(productLogo, 0, wxALIGN_LEFT);
    right->AddSpacer(10);
    versionText = text(versionLine(parent->utilityVersion()));
    right->Add(versionText);
    right->AddSpacer(30);
    if (makerLogo) right->Add(makerLogo, 0, wxALIGN_RIGHT);

    auto* contact = new wxBoxSizer(wxVERTICAL);
    contact->Add(text(m.addressLine1), 0, wxALIGN_LEFT);
    contact->Add(text(m.addressLine2), 0, wxALIGN_LEFT);
    contact->Add(text(m.telephone), 0, wxALIGN_LEFT);
    supportLink = new wxHyperlinkCtrl(this, wxID_ANY, wxString::FromUTF8(m.supportEmail),
                                      wxString::FromUTF8("mailto:" + m.supportEmail));
    contact->Add(supportLink, 0, wxALIGN_LEFT);
    webLink = new wxHyperlinkCtrl(this, wxID_ANY, wxString::FromUTF8(m.webAddress), wxString::FromUTF8(m.webAddress));
    contact->Add(webLink, 0, wxALIGN_LEFT);
    right->Add(contact, 0, wxALIGN_LEFT | wxTOP | wxBOTTOM, 10);

    auto* rights = new wxBoxSizer(wxVERTICAL);
    rights->Add(text(m.rightsNotice), 0, wxALIGN_LEFT);
    rights->Add(text(m.rightsLine2), 0, wxALIGN_LEFT);
    right->Add(rights, 0, wxALIGN_LEFT | wxTOP | wxBOTTOM, 10);
    mainRow->Add(right, 0, wxALL, 10);

    // A Close button, which Escape presses too; it hides the window like the close box.
    auto* whole = new wxBoxSizer(wxVERTICAL);
    whole->Add(mainRow);
    closeButton = new wxButton(this, wxID_CLOSE);
    closeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); });
    closeButton->SetDefault();
    SetEscapeId(wxID_CLOSE);
    whole->Add(closeButton, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
    // Each time the window is shown the Close button takes the focus; Skip lets the toolkit's own
    // show handling run too.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        if (e.IsShown()) closeButton->SetFocus();
        e.Skip();
    });

    // Fitting to the sizer replaces the 400x360 starting size with the size the content needs.
    SetSizerAndFit(whole);
    // Closing goes to OnExit, which hides the window unless the close cannot be vetoed.
    Bind(wxEVT_CLOSE_WINDOW, &AboutDialog::OnExit, this);
    // The links open through the program's one browser opener.
    Bind(wxEVT_HYPERLINK, [](wxHyperlinkEvent& e) { orva::openInBrowser(std::string(e.GetURL().utf8_str())); });
}

wxStaticBitmap* AboutDialog::image(const std::string& assetLoc, const std::string& assetName) {
    wxBitmap bitmap;
    try {
        // getResource can throw; that, like a file that does not decode, is logged and gives null
        // for the caller to skip.
        bitmap = JPGtoBMP(getResource(assetLoc, assetName));
    } catch (const std::exception& e) {
        logLine("About window: " + std::string(e.what()));
        return nullptr;
    }
    if (!bitmap.IsOk()) {
        logLine("About window: could not load the image " + assetName);
        return nullptr;
    }
    return new wxStaticBitmap(this, wxID_ANY, bitmap);
}

void AboutDialog::OnExit(wxCloseEvent& event) {
    if (!event.CanVeto()) {
        event.Skip();  // the frame is going: so is this window
        return;
    }
    // Vetoing keeps the window alive for the next time it is shown.
    event.Veto();
    Hide();
}

}  // namespace orva
