#include "PreferencesGUI.h"

#include "GenOutputTable.h"
#include "UtilityPrefs.h"

#include <algorithm>
#include <string>
#include <vector>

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

// A section shown by a page, as a map its rows read from.
orva::PrefsMap sectionMap(const std::string& name, const orva::PrefsSection& values) { return {{name, values}}; }

// The entries of a number choice: each value offered, the default marked.
std::vector<std::string> numberEntries(const orva::Pref<long long>& pref) {
    std::vector<std::string> out;
    for (long long v : pref.choices()) out.push_back(std::to_string(v) + (v == pref.byDefault() ? " (default)" : ""));
    return out;
}

// Where a value in force stands among the values offered.
template <typename T>
int indexOf(const orva::Pref<T>& pref, const T& value) {
    const std::vector<T> offered = pref.choices();
    return static_cast<int>(std::find(offered.begin(), offered.end(), value) - offered.begin());
}

// Gives a control its width, or more when its text would not fit: the
// widths were chosen for a smaller system font than many desktops use.
template <typename Control>
Control* atLeast(Control* control, int width) {
    control->SetInitialSize(wxSize(std::max(width, control->GetBestSize().x), -1));
    return control;
}

wxChoice* makeChoice(wxWindow* parent, int width, const std::vector<std::string>& entries) {
    wxArrayString items;
    for (const std::string& entry : entries) items.Add(wxString::FromUTF8(entry));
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

}  // namespace

// ------------------------------------------------------------------ pages

wxDataFileTab::wxDataFileTab(wxWindow* parent) : PrefsPage(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* headers = addBox(this, sizer, "Column Headers");
    headersCB = new wxCheckBox(headers->GetStaticBox(), wxID_ANY, "Include column header information");
    headersCB->SetValue(prefs::includeHeaders.byDefault());
    headers->Add(headersCB, 0, wxALL, 5);

    wxStaticBoxSizer* format = addBox(this, sizer, "Date/Time Format");
    std::vector<std::string> labels;
    for (const std::string& stored : prefs::timeFormat.choices()) labels.push_back(timeFormatLabel(stored));
    timeFormatCH = makeChoice(format->GetStaticBox(), kWideControl, labels);
    timeFormatCH->SetSelection(indexOf(prefs::timeFormat, prefs::timeFormat.byDefault()));
    format->Add(timeFormatCH, 0, wxALL, 5);
    format->Add(new wxStaticText(format->GetStaticBox(), wxID_ANY, timeFormatNote()), 0, wxALL, 5);
    SetSizer(sizer);
}

orva::PrefsSection wxDataFileTab::GetValue() const {
    const std::vector<std::string> formats = prefs::timeFormat.choices();
    return {{prefs::includeHeaders.key(), headersCB->GetValue()},
            {prefs::timeFormat.key(), formats[static_cast<size_t>(std::max(0, timeFormatCH->GetSelection()))]}};
}

void wxDataFileTab::SetValue(const orva::PrefsSection& values) {
    const orva::PrefsMap shown = sectionMap(prefs::timeFormat.section(), values);
    headersCB->SetValue(prefs::includeHeaders.of(shown));
    timeFormatCH->SetSelection(indexOf(prefs::timeFormat, prefs::timeFormat.of(shown)));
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
    retriesCH = makeChoice(this, kNarrowChoice, numberEntries(prefs::commandRetries));
    retriesCH->SetSelection(indexOf(prefs::commandRetries, prefs::commandRetries.byDefault()));
    baudCH = makeChoice(this, kNarrowChoice, numberEntries(prefs::maxBaud));
    baudCH->SetSelection(indexOf(prefs::maxBaud, prefs::maxBaud.byDefault()));
    // ... and the choices the width of the wider one.
    const int choiceWidth = std::max(retriesCH->GetSize().x, baudCH->GetSize().x);
    for (wxChoice* choice : {retriesCH, baudCH}) choice->SetInitialSize(wxSize(choiceWidth, -1));
    row("Command Retries", retriesCH);
    row("Maximum Baud Rate", baudCH);
    SetSizer(sizer);
}

orva::PrefsSection wxCommunicationsTab::GetValue() const {
    return {{prefs::commandRetries.key(), firstNumber(retriesCH, prefs::commandRetries.byDefault())},
            {prefs::maxBaud.key(), firstNumber(baudCH, prefs::maxBaud.byDefault())}};
}

void wxCommunicationsTab::SetValue(const orva::PrefsSection& values) {
    const orva::PrefsMap shown = sectionMap(prefs::commandRetries.section(), values);
    retriesCH->SetSelection(indexOf(prefs::commandRetries, prefs::commandRetries.of(shown)));
    baudCH->SetSelection(indexOf(prefs::maxBaud, prefs::maxBaud.of(shown)));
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
    return {{prefs::checkUpdates.key(), checkUpdatesCB->GetValue()},
            {prefs::clockSync.key(), clockSyncCB->GetValue()},
            {prefs::detailedLog.key(), detailedLogCB->GetValue()}};
}

void wxApplicationTab::SetValue(const orva::PrefsSection& values) {
    const orva::PrefsMap shown = sectionMap(prefs::checkUpdates.section(), values);
    checkUpdatesCB->SetValue(prefs::checkUpdates.of(shown));
    clockSyncCB->SetValue(prefs::clockSync.of(shown));
    detailedLogCB->SetValue(prefs::detailedLog.of(shown));
}

// ------------------------------------------------------------------ dialog

PreferencesGUI::PreferencesGUI(wxWindow* parent, std::optional<orva::PrefsMap> shown, wxWindowID id, const wxSize& size,
                               const wxPoint& pos, long style)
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
    // Close takes the shown values; Cancel, Escape and the close box give
    // back the map the dialog opened with.
    cancelled_ = dialog_->ShowModal() != wxID_CLOSE;
    rval = cancelled_ ? defaults : GetValue();
    dialog_->Destroy();
    dialog_ = nullptr;
    notebook = nullptr;
    pages.clear();
    closebtn = nullptr;
    cancelbtn = nullptr;
    return rval;
}

void PreferencesGUI::OnInit() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    notebook = new wxNotebook(dialog_, wxID_ANY);
    // Each page is titled with its section's name.
    const std::pair<std::string, PrefsPage*> order[] = {
        {prefs::includeHeaders.section(), new wxDataFileTab(notebook)},
        {prefs::commandRetries.section(), new wxCommunicationsTab(notebook)},
        {prefs::clockSync.section(), new wxApplicationTab(notebook)},
    };
    for (const auto& [name, page] : order) {
        notebook->AddPage(page, wxString::FromUTF8(name));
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
    // Escape and the close box press Cancel, which ends the dialog with
    // wxID_CANCEL.
    cancelbtn = new wxButton(dialog_, wxID_CANCEL);
    dialog_->SetEscapeId(wxID_CANCEL);
    // Close in the place of OK (the sizer would file both under Cancel).
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->SetAffirmativeButton(closebtn);
    buttons->AddButton(cancelbtn);
    buttons->Realize();
    sizer->Add(line, 0, wxEXPAND | wxTOP, 5);
    sizer->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

void PreferencesGUI::close(wxCommandEvent& /*event*/) {
    if (dialog_ && dialog_->IsModal()) dialog_->EndModal(wxID_CLOSE);
}

}  // namespace tq60
