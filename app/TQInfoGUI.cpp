#include "TQInfoGUI.h"

#include "DeviceInfoRows.h"
#include "orvaLogging.h"

#include <algorithm>
#include <utility>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace tq60 {

namespace {

constexpr int kInfoLabelWidth = 180;
constexpr int kInfoValueWidth = 120;

}  // namespace

TQInfoGUI::TQInfoGUI(wxWindow* parent, orva::DeviceInfo info_, UpdateTimeCallback callback, wxWindowID id,
                     const wxSize& size, const wxPoint& pos, long style)
    : orva::ButtonDialog(parent, id, size, pos, style),
      info(std::move(info_)),
      updateTimeCallback(std::move(callback)) {
    run();
    timeST = nullptr;
    closebtn = updatebtn = nullptr;
}

void TQInfoGUI::OnInit() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxBitmap icon = wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX, wxSize(32, 32));
    sizer->Add(new wxStaticBitmap(dialog_, wxID_ANY, icon), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);

    const wxFont labelFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS).Bold());
    const std::vector<InfoRow> rows = deviceInfoRows(info);
    // Values are at least kInfoValueWidth wide and never cut: the widest value
    // (or a clock reading) sets the column.
    int valueWidth = kInfoValueWidth;
    for (const InfoRow& row : rows) {
        valueWidth = std::max(valueWidth, dialog_->GetTextExtent(wxString::FromUTF8(row.value)).x + 4);
    }
    valueWidth = std::max(valueWidth, dialog_->GetTextExtent("30 Sep 2099 12:59 PM").x + 4);

    for (size_t i = 0; i < rows.size(); ++i) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        auto* label = new wxStaticText(dialog_, wxID_ANY, wxString::FromUTF8(rows[i].label), wxDefaultPosition,
                                       wxSize(kInfoLabelWidth, -1), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
        label->SetFont(labelFont);
        auto* value = new wxStaticText(dialog_, wxID_ANY, wxString::FromUTF8(rows[i].value), wxDefaultPosition,
                                       wxSize(valueWidth, -1), wxALIGN_LEFT | wxST_NO_AUTORESIZE);
        line->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        line->Add(value, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        sizer->Add(line);
        if (i + 1 == rows.size()) timeST = value;
    }
    addStandardButtons(sizer);
    dialog_->SetSizerAndFit(sizer);
}

void TQInfoGUI::addStandardButtons(wxSizer* sizer) {
    auto* line = new wxStaticLine(dialog_, wxID_ANY, wxDefaultPosition, wxSize(20, -1), wxLI_HORIZONTAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    closebtn = new wxButton(dialog_, wxID_CLOSE);
    updatebtn = new wxButton(dialog_, wxID_ANY, "Update Time");
    closebtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { close(e); });
    updatebtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { updateTime(e); });
    closebtn->SetDefault();
    // Escape and the close box close the dialog like the Close button.
    dialog_->SetEscapeId(wxID_CLOSE);
    buttons->Add(closebtn, 0, wxALL, 5);
    buttons->Add(updatebtn, 0, wxALL, 5);
    sizer->Add(line, 0, wxEXPAND | wxTOP, 5);
    sizer->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

void TQInfoGUI::close(wxCommandEvent& /*event*/) {
    if (dialog_ && dialog_->IsModal()) dialog_->EndModal(wxID_CLOSE);
}

void TQInfoGUI::updateTime(wxCommandEvent& /*event*/) {
    if (!updateTimeCallback) return;
    // The callback talks to the instrument and serves the event loop while it
    // waits: a second press must not start a second exchange on the port.
    updatebtn->Disable();
    std::optional<std::string> clock;
    try {
        clock = updateTimeCallback();
    } catch (const std::exception& e) {
        orva::logLine(std::string("updating the time failed: ") + e.what());
    }
    if (clock && timeST) timeST->SetLabel(wxString::FromUTF8(*clock));
    updatebtn->Enable();
    // The disabled button lost the keyboard: give it back, so that Escape
    // and Return still reach this dialog after the message box.
    if (dialog_) {
        dialog_->Raise();
        updatebtn->SetFocus();
    }
}

}  // namespace tq60
