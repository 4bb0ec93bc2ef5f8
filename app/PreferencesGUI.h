// The modal "TQ-60 Utility Preferences" dialog: a notebook with the pages
// "Data File", "Communications" and "Application", one per section of the
// preferences map, and the buttons Close and Cancel.
//
// Constructing it runs it. Close (or Return) leaves the shown values in
// `rval` as an orva::PrefsMap; Cancel, Escape and the close box leave the map
// the dialog was opened with, so that every change made in it is dropped.
#pragma once

#include "ButtonDialog.h"
#include "PrefsMap.h"

#include <map>
#include <optional>
#include <string>

#include <wx/panel.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxNotebook;

namespace tq60 {

// A page of the dialog: shows one section of the preferences map.
class PrefsPage : public wxPanel {
public:
    using wxPanel::wxPanel;
    virtual orva::PrefsSection GetValue() const = 0;
    virtual void SetValue(const orva::PrefsSection& values) = 0;
};

// "Data File": include_headers and time_format.
class wxDataFileTab : public PrefsPage {
public:
    explicit wxDataFileTab(wxWindow* parent);
    orva::PrefsSection GetValue() const override;
    // An unknown time_format selects the first entry.
    void SetValue(const orva::PrefsSection& values) override;

    wxCheckBox* headersCB = nullptr;
    wxChoice* timeFormatCH = nullptr;
};

// "Communications": command_retries and max_baud.
class wxCommunicationsTab : public PrefsPage {
public:
    explicit wxCommunicationsTab(wxWindow* parent);
    // Each value is the first word of the selected entry: "3 (default)" is 3.
    orva::PrefsSection GetValue() const override;
    // A value no entry offers selects the default entry.
    void SetValue(const orva::PrefsSection& values) override;

    wxChoice* retriesCH = nullptr;
    wxChoice* baudCH = nullptr;
};

// "Application": check_updates, clock_sync and detailed_log.
class wxApplicationTab : public PrefsPage {
public:
    explicit wxApplicationTab(wxWindow* parent);
    orva::PrefsSection GetValue() const override;
    void SetValue(const orva::PrefsSection& values) override;

    wxCheckBox* checkUpdatesCB = nullptr;
    wxCheckBox* clockSyncCB = nullptr;
    wxCheckBox* detailedLogCB = nullptr;
};

class PreferencesGUI : public orva::ButtonDialog {
public:
    // Shows `defaults` (the default map when none is given); a key a section
    // lacks shows its default value.
    explicit PreferencesGUI(wxWindow* parent = nullptr, std::optional<orva::PrefsMap> defaults = std::nullopt,
                            wxWindowID id = wxID_ANY, const wxSize& size = wxDefaultSize,
                            const wxPoint& pos = wxDefaultPosition, long style = wxDEFAULT_DIALOG_STYLE);

    // The edited map (what `rval` holds).
    orva::PrefsMap result() const;

    std::string title() const override { return "TQ-60 Utility Preferences"; }
    std::any createDefaults() override;  // the utility's default map
    std::any run() override;             // rval = GetValue() after Close, the opening map otherwise
    // The latest run ended without Close (Cancel, Escape or the close box).
    bool cancelled() const { return cancelled_; }
    void OnInit() override;
    void loadDefaults();
    std::any GetValue() override;  // orva::PrefsMap, each section from its page
    void addStandardButtons(wxSizer* sizer) override;
    void close(wxCommandEvent& event);

    // While the dialog is shown: its notebook, its pages by section name and
    // the Close and Cancel buttons.
    wxNotebook* notebook = nullptr;
    std::map<std::string, PrefsPage*> pages;
    wxButton* closebtn = nullptr;  // Cancel is the base's cancelbtn

private:
    bool cancelled_ = false;
};

}  // namespace tq60
