/*
 * Implements the modal run of a dialog base whose window exists only while run() is in progress:
 * the constructor stores the window's parameters, run() builds the window, lets the OnInit hook
 * fill it, shows it modally and destroys it, and GetValue reads the sample form's spin controls
 * into rval when OK closed it.
 */
#include "ButtonDialog.h"

#include <utility>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace orva {

ButtonDialog::ButtonDialog(wxWindow* parent, wxWindowID id, const wxSize& size, const wxPoint& pos, long style,
                           std::any defaults_)
    : defaults(std::move(defaults_)), parent_(parent), id_(id), size_(size), pos_(pos), style_(style) {}

ButtonDialog::~ButtonDialog() {
    // Reached only when run() left before its own cleanup, since run() clears dialog_ itself.
    if (dialog_) dialog_->Destroy();
}

std::any ButtonDialog::run() {
    // Defaults given to the constructor win; createDefaults() is asked only when none were.
    if (!defaults.has_value()) defaults = createDefaults();
    dialog_ = new wxDialog(parent_, id_, wxString::FromUTF8(title()), pos_, size_, style_);
    dialog_->Hide();
    OnInit();
    dialog_->CentreOnParent();
    int result = dialog_->ShowModal();
    rval = (result == wxID_OK) ? GetValue() : std::any();
    dialog_->Destroy();
    // The controls die with the window, so their pointers are cleared here; GetValue then falls
    // back to (0, 0) instead of reading freed controls.
    dialog_ = nullptr;
    okbtn = cancelbtn = nullptr;
    channel_ = subChannel_ = nullptr;
    return rval;
}

void ButtonDialog::addStandardButtons(wxSizer* sizer) {
    auto* line = new wxStaticLine(dialog_, wxID_ANY, wxDefaultPosition, wxSize(20, -1), wxLI_HORIZONTAL);
    auto* buttons = new wxStdDialogButtonSizer();
    okbtn = new wxButton(dialog_, wxID_OK);
    if (makeOkDefault()) okbtn->SetDefault();
    buttons->AddButton(okbtn);
    cancelbtn = new wxButton(dialog_, wxID_CANCEL);
    buttons->AddButton(cancelbtn);
    buttons->Realize();
    sizer->Add(line, 0, wxEXPAND | wxTOP, 5);
    sizer->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

void ButtonDialog::OnInit() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto row = [&](const char* label, int max, wxSpinCtrl*& ctrl) {
        auto* box = new wxBoxSizer(wxHORIZONTAL);
        box->Add(
            new wxStaticText(dialog_, wxID_ANY, label, wxDefaultPosition, wxSize(100, -1), wxALIGN_CENTRE_HORIZONTAL),
            0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        ctrl = new wxSpinCtrl(dialog_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                              max, 0);
        box->Add(ctrl, 0, wxALL, 5);
        sizer->Add(box);
    };
    row("Channel:", 6, channel_);
    // Both spin controls start at 0; the channel runs from 0 to 6 and the sub channel from 0 to
    // 65534.
    row("Sub Channel:", 65534, subChannel_);
    sizer->Add(new wxStaticText(dialog_, wxID_ANY, "Radio Firmware Version: "), 0, wxALL, 5);
    addStandardButtons(sizer);
    dialog_->SetSizerAndFit(sizer);
}

std::any ButtonDialog::GetValue() {
    return std::make_pair(channel_ ? channel_->GetValue() : 0, subChannel_ ? subChannel_->GetValue() : 0);
}

}  // namespace orva
