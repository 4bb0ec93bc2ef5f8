// The modal "TQ-60 Information" dialog: the instrument's serial number,
// firmware version and status, battery, stored measurements and clock, with a
// button that sets the instrument's clock and shows the clock it then reads.
//
// It is shown while the command's device connection is still open, so that
// Update Time can talk to the instrument. Constructing it runs it: the
// constructor returns when the dialog has been closed and destroyed.
#pragma once

#include "ButtonDialog.h"
#include "SerialComm.h"

#include <functional>
#include <optional>
#include <string>

class wxButton;
class wxCommandEvent;
class wxStaticText;

namespace tq60 {

class TQInfoGUI : public orva::ButtonDialog {
public:
    // Sets the instrument's clock; the clock it then reads as display text, or
    // null when there is nothing to show.
    using UpdateTimeCallback = std::function<std::optional<std::string>()>;

    TQInfoGUI(wxWindow* parent, orva::DeviceInfo info, UpdateTimeCallback updateTimeCallback = {},
              wxWindowID id = wxID_ANY, const wxSize& size = wxDefaultSize, const wxPoint& pos = wxDefaultPosition,
              long style = wxDEFAULT_DIALOG_STYLE);

    std::string title() const override { return "TQ-60 Information"; }
    void OnInit() override;
    void addStandardButtons(wxSizer* sizer) override;
    void close(wxCommandEvent& event);
    void updateTime(wxCommandEvent& event);

    orva::DeviceInfo info;
    UpdateTimeCallback updateTimeCallback;
    // The clock row's value while the dialog is shown.
    wxStaticText* timeST = nullptr;
    wxButton* closebtn = nullptr;
    wxButton* updatebtn = nullptr;
};

}  // namespace tq60
