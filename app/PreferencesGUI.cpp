#include "PreferencesGUI.h"

#include "GenOutputTable.h"
#include "PrefsDefaults.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace tq60 {

namespace {

constexpr int kWideControl = 340;  // the time format choice and the check boxes
constexpr int kLabelWidth = 110;
constexpr int kNarrowChoice = 145;

const char* const kTimeFormats[] = {kTimeFormatRegional, kTimeFormat24h, kTimeFormat12h};
const char* const kRetries[] = {"3 (default)", "4", "5", "6", "7", "8", "9", "10"};
const char* const kBauds[] = {"9600", "19200", "38400", "57600", "115200 (default)"};
constexpr long long kDefaultRetries = 3;
constexpr long long kDefaultBaud = 115200;

// Readers of one section, with the preferences map's conversions.
bool boolOf(const orva::PrefsSection& s, const char* key, bool fallback) {
    return orva::prefBool(orva::PrefsMap{{"", s}}, "", key, fallback);
}
long long intOf(const orva::PrefsSection& s, const char* key, long long fallback) {
    return orva::prefInt(orva::PrefsMap{{"", s}}, "", key, fallback);
}
std::string textOf(const orva::PrefsSection& s, const char* key, const std::string& fallback) {
    return orva::prefText(orva::PrefsMap{{"", s}}, "", key, fallback);
}

// Gives a control its width, or more when its text would not fit: the
// widths were chosen for a smaller system font than many desktops use.
template <typename Control>
Control* atLeast(Control* control, int width) {
    control->SetInitialSize(wxSize(std::max(width, control->GetBestSize().x), -1));
    return control;
}

wxChoice* makeChoice(wxWindow* parent, int width, const char* const* entries, size_t count) {
    wxArrayString items;
    for (size_t i = 0; i < count; ++i) items.Add(wxString::FromUTF8(entries[i]));
    return atLeast(new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, items), width);
}

// A titled box in `sizer`; its controls are children of the box.
wxStaticBoxSizer* addBox(wxWindow* page, wxSizer* sizer, const char* title) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, page, title);
    sizer->Add(box, 0, wxEXPAND | wxALL, 5);
    return box;
}

wxCheckBox* addCheckBox(wxStaticBoxSizer* box, const char* text) {
    auto* cb = atLeast(new wxCheckBox(box->GetStaticBox(), wxID_ANY, text), kWideControl);
    box->Add(cb, 0, wxALL, 5);
    return cb;
}

// The first blank-separated word of the selected entry as a number; the
// entries all begin with one.
long long firstNumber(const wxChoice* choice, long long fallback) {
    const std::string entry = choice->GetStringSelection().ToStdString();
    if (entry.empty()) return fallback;
    return std::stoll(entry.substr(0, entry.find(' ')));
}

// Selects the entry for `value`: its decimal text, or the default entry
// (also when no entry offers the value).
void selectNumber(wxChoice* choice, long long value, long long defaultValue, int defaultIndex) {
    if (value == defaultValue || !choice->SetStringSelection(std::to_string(value))) choice->SetSelection(defaultIndex);
}

}  // namespace

// ------------------------------------------------------------------ pages

wxDataFileTab::wxDataFileTab(wxWindow* parent) : PrefsPage(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* headers = addBox(this, sizer, "Column Headers");
    headersCB = new wxCheckBox(headers->GetStaticBox(), wxID_ANY, "Include column header information");
    headersCB->SetValue(true);
    headers->Add(headersCB, 0, wxALL, 5);

    wxStaticBoxSizer* format = addBox(this, sizer, "Date/Time Format");
    std::vector<std::string> labels;
    for (const char* stored : kTimeFormats) labels.push_back(timeFormatLabel(stored));
    std::vector<const char*> shown;
    for (const std::string& label : labels) shown.push_back(label.c_str());
    timeFormatCH = makeChoice(format->GetStaticBox(), kWideControl, shown.data(), shown.size());
    timeFormatCH->SetSelection(0);
    format->Add(timeFormatCH, 0, wxALL, 5);
    format->Add(new wxStaticText(format->GetStaticBox(), wxID_ANY, timeFormatNote()), 0, wxALL, 5);
    SetSizer(sizer);
}

orva::PrefsSection wxDataFileTab::GetValue() const {
    return {{"include_headers", headersCB->GetValue()},
            {"time_format", std::string(kTimeFormats[std::max(0, timeFormatCH->GetSelection())])}};
}

void wxDataFileTab::SetValue(const orva::PrefsSection& values) {
    headersCB->SetValue(boolOf(values, "include_headers", true));
    const std::string stored = textOf(values, "time_format", kTimeFormatRegional);
    if (!timeFormatCH->SetStringSelection(wxString::FromUTF8(timeFormatLabel(stored)))) timeFormatCH->SetSelection(0);
}

wxCommunicationsTab::wxCommunicationsTab(wxWindow* parent) : PrefsPage(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                "Only change these settings if you are having trouble\n"
                                "communicating reliably with your TQ-60"),
               0, wxALL, 10);
    // Both labels take the width of the wider one, so the choices line up.
    int labelWidth = kLabelWidth;
    for (const char* label : {"Command Retries", "Maximum Baud Rate"})
        labelWidth = std::max(labelWidth, GetTextExtent(label).x + 4);
    auto row = [&](const char* label, wxChoice* choice) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        auto* text = new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize,
                                      wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
        line->Add(atLeast(text, labelWidth), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        line->Add(choice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        sizer->Add(line, 0, wxLEFT | wxRIGHT, 5);
    };
    retriesCH = makeChoice(this, kNarrowChoice, kRetries, std::size(kRetries));
    retriesCH->SetSelection(0);
    baudCH = makeChoice(this, kNarrowChoice, kBauds, std::size(kBauds));
    baudCH->SetSelection(static_cast<int>(std::size(kBauds)) - 1);
    // ... and the choices the width of the wider one.
    const int choiceWidth = std::max(retriesCH->GetSize().x, baudCH->GetSize().x);
    for (wxChoice* choice : {retriesCH, baudCH}) choice->SetInitialSize(wxSize(choiceWidth, -1));
    row("Command Retries", retriesCH);
    row("Maximum Baud Rate", baudCH);
    SetSizer(sizer);
}

orva::PrefsSection wxCommunicationsTab::GetValue() const {
    return {{"command_retries", firstNumber(retriesCH, kDefaultRetries)},
            {"max_baud", firstNumber(baudCH, kDefaultBaud)}};
}

void wxCommunicationsTab::SetValue(const orva::PrefsSection& values) {
    selectNumber(retriesCH, intOf(values, "command_retries", kDefaultRetries), kDefaultRetries, 0);
    selectNumber(baudCH, intOf(values, "max_baud", kDefaultBaud), kDefaultBaud,
                 static_cast<int>(std::size(kBauds)) - 1);
}

wxApplicationTab::wxApplicationTab(wxWindow* parent) : PrefsPage(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    checkUpdatesCB = addCheckBox(addBox(this, sizer, "Automatic Internet Version Check"),
                                 "Check for updates to this Utility as program starts.");
    clockSyncCB = addCheckBox(addBox(this, sizer, "Automatic Clock Synchronization"),
                              "Keep instrument's clock synchronized to PC.");
    detailedLogCB = addCheckBox(addBox(this, sizer, "Error Log File"), "Add more detail to error log file.");
    SetSizer(sizer);
}

orva::PrefsSection wxApplicationTab::GetValue() const {
    return {{"check_updates", checkUpdatesCB->GetValue()},
            {"clock_sync", clockSyncCB->GetValue()},
            {"detailed_log", detailedLogCB->GetValue()}};
}

void wxApplicationTab::SetValue(const orva::PrefsSection& values) {
    checkUpdatesCB->SetValue(boolOf(values, "check_updates", true));
    clockSyncCB->SetValue(boolOf(values, "clock_sync", true));
    detailedLogCB->SetValue(boolOf(values, "detailed_log", false));
}

// ------------------------------------------------------------------ dialog

PreferencesGUI::PreferencesGUI(wxWindow* parent, std::optional<orva::PrefsMap> shown, wxWindowID id,
                               const wxSize& size, const wxPoint& pos, long style)
    : orva::ButtonDialog(parent, id, size, pos, style) {
    if (shown) defaults = std::move(*shown);
    run();
}

orva::PrefsMap PreferencesGUI::result() const {
    const auto* map = std::any_cast<orva::PrefsMap>(&rval);
    return map ? *map : orva::PrefsMap{};
}

std::any PreferencesGUI::createDefaults() { return defaultPreferences(); }

std::any PreferencesGUI::run() {
    if (!defaults.has_value()) defaults = createDefaults();
    rval.reset();
    dialog_ = new wxDialog(parent_, id_, wxString::FromUTF8(title()), pos_, size_, style_);
    dialog_->Hide();
    OnInit();
    loadDefaults();
    dialog_->CentreOnParent();
    dialog_->ShowModal();
    rval = GetValue();
    dialog_->Destroy();
    dialog_ = nullptr;
    notebook = nullptr;
    pages.clear();
    closebtn = nullptr;
    return rval;
}

void PreferencesGUI::OnInit() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    notebook = new wxNotebook(dialog_, wxID_ANY);
    const std::pair<const char*, PrefsPage*> order[] = {
        {"Data File", new wxDataFileTab(notebook)},
        {"Communications", new wxCommunicationsTab(notebook)},
        {"Application", new wxApplicationTab(notebook)},
    };
    for (const auto& [name, page] : order) {
        notebook->AddPage(page, name);
        pages[name] = page;
    }
    sizer->Add(notebook, 1, wxEXPAND | wxALL, 5);
    addStandardButtons(sizer);
    dialog_->SetSizerAndFit(sizer);
}

void PreferencesGUI::loadDefaults() {
    const auto* shown = std::any_cast<orva::PrefsMap>(&defaults);
    const orva::PrefsMap base = defaultPreferences();
    for (const auto& [name, page] : pages) {
        // A key the shown section lacks shows its default.
        orva::PrefsSection values;
        if (auto it = base.find(name); it != base.end()) values = it->second;
        if (shown) {
            if (auto it = shown->find(name); it != shown->end()) {
                for (const auto& [key, value] : it->second) values[key] = value;
            }
        }
        page->SetValue(values);
    }
}

std::any PreferencesGUI::GetValue() {
    // The pages' values over the shown map, so that sections and keys this
    // dialog does not show (from a later version, say) are kept.
    orva::PrefsMap out;
    if (const auto* shown = std::any_cast<orva::PrefsMap>(&defaults)) out = *shown;
    for (const auto& [name, page] : pages) {
        for (const auto& [key, value] : page->GetValue()) out[name][key] = value;
    }
    return out;
}

void PreferencesGUI::addStandardButtons(wxSizer* sizer) {
    auto* line = new wxStaticLine(dialog_, wxID_ANY, wxDefaultPosition, wxSize(20, -1), wxLI_HORIZONTAL);
    closebtn = new wxButton(dialog_, wxID_CLOSE);
    closebtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { close(e); });
    closebtn->SetDefault();
    // Escape and the close box close the dialog like the Close button.
    dialog_->SetEscapeId(wxID_CLOSE);
    sizer->Add(line, 0, wxEXPAND | wxTOP, 5);
    sizer->Add(closebtn, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

void PreferencesGUI::close(wxCommandEvent& /*event*/) {
    if (dialog_ && dialog_->IsModal()) dialog_->EndModal(wxID_CLOSE);
}

}  // namespace tq60
