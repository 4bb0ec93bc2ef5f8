// The preferences dialog under Xvfb with real input: every value changed by
// clicks and keys, closed with Close (kept) and with Cancel, Escape and the
// close box (dropped), reopened with what it gave; the stored values no entry offers; a screenshot of each page.
#include "MainWindowFixture.h"
#include "UiScript.h"

#include "PreferencesGUI.h"
#include "UtilityPrefs.h"

#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

using orva::PrefsMap;
using orva::PrefsSection;
using tq60::PreferencesGUI;
using tq60test::UiScript;

const char kTitle[] = "TQ-60 Utility Preferences";

// Looks the dialog up by its title; the wait step in whenShown treats a null result as not shown
// yet, so this is null until the dialog is up.
wxDialog* prefsDialog() { return tq60test::modalDialog(kTitle); }

// The dialog's parts, found while it is shown.
struct Shown {
    // Searches only the dialog's direct children and returns the first notebook it finds, or null
    // if there is none.
    wxNotebook* notebook() const {
        for (wxWindow* w : prefsDialog()->GetChildren()) {
            if (auto* nb = dynamic_cast<wxNotebook*>(w)) return nb;
        }
        return nullptr;
    }
    // The page indices follow the tab order checked in the first test: 0 Data File, 1
    // Communications, 2 Application. The dynamic_cast yields null if a page has some other type.
    tq60::wxDataFileTab* dataFile() const { return dynamic_cast<tq60::wxDataFileTab*>(notebook()->GetPage(0)); }
    tq60::wxCommunicationsTab* comms() const {
        return dynamic_cast<tq60::wxCommunicationsTab*>(notebook()->GetPage(1));
    }
    tq60::wxApplicationTab* app() const { return dynamic_cast<tq60::wxApplicationTab*>(notebook()->GetPage(2)); }
    // FindWindow searches by id, so this finds the Close or Cancel button wherever it sits in the
    // dialog.
    wxButton* button(int id) const { return dynamic_cast<wxButton*>(prefsDialog()->FindWindow(id)); }
    // Collects only buttons that are direct children of the dialog, so the first test's count of
    // two checks that no other button sits beside Close and Cancel.
    std::vector<wxButton*> buttons() const {
        std::vector<wxButton*> out;
        for (wxWindow* w : prefsDialog()->GetChildren()) {
            if (auto* b = dynamic_cast<wxButton*>(w)) out.push_back(b);
        }
        return out;
    }
};

// Steps: wait for the dialog, then `more`.
std::vector<UiScript::Step> whenShown(std::vector<UiScript::Step> more) {
    // Every script starts by waiting until the dialog exists, then pausing briefly so it has
    // settled before the caller's steps run.
    std::vector<UiScript::Step> steps{[] { return prefsDialog() != nullptr; }, tq60test::pause(0.3)};
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// Adds three steps: record the box's value, click it, then wait until the value differs from the
// recorded one. The script therefore moves on only after the click has taken effect; a box that
// was true must read false first.
void addCheckBoxClick(std::vector<UiScript::Step>& steps, std::function<wxCheckBox*()> cb) {
    // The bool is shared because the recording step and the checking step are separate copies in
    // the vector, and both need the same value.
    auto before = std::make_shared<bool>();
    steps.push_back([cb, before] {
        *before = cb()->GetValue();
        return true;
    });
    tq60test::addClick(steps, [cb] { return cb(); });
    steps.push_back([cb, before] { return cb()->GetValue() != *before; });
}

// Texts of the static texts and box titles inside a window, in order.
std::vector<std::string> textsIn(wxWindow* w) {
    // Walks the tree depth-first. Each child's own label comes before its descendants' labels, so
    // a box title precedes the texts inside it.
    std::vector<std::string> out;
    for (wxWindow* c : w->GetChildren()) {
        if (auto* box = dynamic_cast<wxStaticBox*>(c)) out.push_back(box->GetLabel().ToStdString(wxConvUTF8));
        if (auto* t = dynamic_cast<wxStaticText*>(c)) out.push_back(t->GetLabel().ToStdString(wxConvUTF8));
        for (const std::string& s : textsIn(c)) out.push_back(s);
    }
    return out;
}

// Lists the entries in index order, so comparisons also check their order.
std::vector<std::string> entries(wxChoice* c) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < c->GetCount(); ++i) out.push_back(c->GetString(i).ToStdString(wxConvUTF8));
    return out;
}

// The script is built before the dialog because the PreferencesGUI constructor returns only after
// the dialog has closed; by then every step must have run. A nullopt map makes the dialog show the
// defaults, as the last test checks.
PrefsMap runDialog(std::optional<PrefsMap> shown, std::vector<UiScript::Step> steps) {
    UiScript script(whenShown(std::move(steps)));
    PreferencesGUI dialog(nullptr, std::move(shown));
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(dialog.dialog(), nullptr);  // destroyed, the result kept
    return dialog.result();
}

// Starts from the defaults, changes every value by hand and leaves with Close. It then reopens
// with the result and leaves three ways that must drop a change, and finally leaves with Return,
// which must keep it.
TEST(PreferencesDialog, EveryValueChangedByHandAndKeptHoweverClosed) {
    Shown ui;
    std::vector<UiScript::Step> steps;
    // The "Data File" page as it opens.
    steps.push_back([&] {
        wxDialog* d = prefsDialog();
        wxNotebook* nb = ui.notebook();
        EXPECT_NE(nb, nullptr);
        EXPECT_EQ(nb->GetPageCount(), 3u);
        EXPECT_EQ(nb->GetPageText(0), "Data File");
        EXPECT_EQ(nb->GetPageText(1), "Communications");
        EXPECT_EQ(nb->GetPageText(2), "Application");
        // The dialog must open on the first page, since the steps below act on it without clicking
        // its tab.
        EXPECT_EQ(nb->GetSelection(), 0);
        EXPECT_EQ(ui.buttons().size(), 2u);
        // These are found by id. If either is missing, the label and layout checks are skipped,
        // and the count check above has already failed.
        const std::vector<wxButton*> buttons{ui.button(wxID_CLOSE), ui.button(wxID_CANCEL)};
        if (buttons[0] && buttons[1]) {
            EXPECT_EQ(buttons[0]->GetLabelText(), "Close");
            // Close is the default item, which is what lets Return close and keep the values at
            // the end of this test.
            EXPECT_EQ(d->GetDefaultItem(), buttons[0]);
            EXPECT_EQ(buttons[1]->GetLabelText(), "Cancel");
            // The escape id routes Escape to the Cancel path, so Escape drops changes just as
            // Cancel does.
            EXPECT_EQ(d->GetEscapeId(), wxID_CANCEL);
            // Side by side below the notebook, clear of it.
            const wxRect pages = ui.notebook()->GetRect();
            for (wxButton* b : buttons) EXPECT_GE(b->GetPosition().y, pages.GetBottom()) << b->GetLabelText();
            EXPECT_EQ(buttons[0]->GetPosition().y, buttons[1]->GetPosition().y);
        }
        auto* page = ui.dataFile();
        EXPECT_EQ(page->headersCB->GetLabel(), "Include column header information");
        EXPECT_EQ(entries(page->timeFormatCH),
                  (std::vector<std::string>{tq60::timeFormatLabel(tq60::kTimeFormatRegional),
                                            "dd Mmm YYYY with 24-hour time", "dd Mmm YYYY with 12-hour time"}));
#ifndef _WIN32
        // Here the regional choice is this computer's format, stored under its usual text.
        EXPECT_EQ(entries(page->timeFormatCH).front(), "Use this computer's regional format");
#endif
        EXPECT_GE(page->timeFormatCH->GetSize().x, 340);
        EXPECT_EQ(textsIn(page),
                  (std::vector<std::string>{"Column Headers", "Date/Time Format", tq60::timeFormatNote()}));
        EXPECT_TRUE(tq60test::saveWindowShot(d, "pref_data_file.png"));
        return true;
    });
    // Opened from the defaults, one click turns headers from true to false, as the expected map
    // below shows.
    addCheckBoxClick(steps, [&] { return ui.dataFile()->headersCB; });
    tq60test::addChoicePick(
        steps, [&] { return ui.dataFile()->timeFormatCH; }, "dd Mmm YYYY with 12-hour time");

    // The pause after the tab click gives the new page time to show before its controls are read.
    tq60test::addTabClick(
        steps, [&] { return ui.notebook(); }, 1);
    steps.push_back(tq60test::pause(0.3));
    steps.push_back([&] {
        auto* page = ui.comms();
        // Retries are offered only from 3 to 10, which is why a stored 2 or a million falls back
        // to the default in the later test.
        EXPECT_EQ(entries(page->retriesCH),
                  (std::vector<std::string>{"3 (default)", "4", "5", "6", "7", "8", "9", "10"}));
        EXPECT_EQ(entries(page->baudCH),
                  (std::vector<std::string>{"9600", "19200", "38400", "57600", "115200 (default)"}));
        EXPECT_GE(page->retriesCH->GetSize().x, 145);
        EXPECT_EQ(page->baudCH->GetSize().x, page->retriesCH->GetSize().x);
        EXPECT_GE(page->baudCH->GetSize().x, page->baudCH->GetBestSize().x);  // "115200 (default)" not cut
        EXPECT_EQ(textsIn(page), (std::vector<std::string>{"Only change these settings if you are having trouble\n"
                                                           "communicating reliably with your TQ-60",
                                                           "Command Retries", "Maximum Baud Rate"}));
        std::vector<int> labelWidths;
        for (wxWindow* c : page->GetChildren()) {
            auto* t = dynamic_cast<wxStaticText*>(c);
            // Skips the intro text, which starts with "Only"; the two remaining static texts are
            // the row labels, checked to be right-aligned and of equal width.
            if (!t || t->GetLabel().StartsWith("Only")) continue;
            labelWidths.push_back(t->GetSize().x);
            EXPECT_GE(t->GetSize().x, 110);
            EXPECT_GE(t->GetSize().x, t->GetTextExtent(t->GetLabel()).x) << t->GetLabel();  // not cut
            EXPECT_TRUE(t->HasFlag(wxALIGN_RIGHT));
        }
        EXPECT_EQ(labelWidths.size(), 2u);
        if (labelWidths.size() == 2) {
            EXPECT_EQ(labelWidths[0], labelWidths[1]);
        }
        EXPECT_TRUE(tq60test::saveWindowShot(prefsDialog(), "pref_communications.png"));
        return true;
    });
    tq60test::addChoicePick(
        steps, [&] { return ui.comms()->retriesCH; }, "7");
    tq60test::addChoicePick(
        steps, [&] { return ui.comms()->baudCH; }, "38400");

    tq60test::addTabClick(
        steps, [&] { return ui.notebook(); }, 2);
    steps.push_back(tq60test::pause(0.3));
    steps.push_back([&] {
        auto* page = ui.app();
        EXPECT_EQ(textsIn(page), (std::vector<std::string>{"Automatic Internet Version Check",
                                                           "Automatic Clock Synchronization", "Error Log File"}));
        EXPECT_EQ(page->checkUpdatesCB->GetLabel(), "Check for updates to this Utility as program starts.");
        EXPECT_EQ(page->clockSyncCB->GetLabel(), "Keep instrument's clock synchronized to PC.");
        EXPECT_EQ(page->detailedLogCB->GetLabel(), "Add more detail to error log file.");
        for (wxCheckBox* cb : {page->checkUpdatesCB, page->clockSyncCB, page->detailedLogCB}) {
            EXPECT_GE(cb->GetSize().x, 340);
            EXPECT_GE(cb->GetSize().x, cb->GetBestSize().x) << cb->GetLabel();  // not cut
        }
        EXPECT_TRUE(tq60test::saveWindowShot(prefsDialog(), "pref_application.png"));
        return true;
    });
    // From the defaults, updates and clock sync go from true to false and the detailed log from
    // false to true, which gives the Application section in the expected map.
    addCheckBoxClick(steps, [&] { return ui.app()->checkUpdatesCB; });
    addCheckBoxClick(steps, [&] { return ui.app()->clockSyncCB; });
    addCheckBoxClick(steps, [&] { return ui.app()->detailedLogCB; });
    tq60test::addClick(steps, [&] { return static_cast<wxWindow*>(ui.button(wxID_CLOSE)); });

    // The dialog opens with no map, so it starts from the utility's defaults.
    const PrefsMap edited = runDialog(std::nullopt, steps);
    const PrefsMap expected{
        {"Communications", PrefsSection{{"command_retries", 7LL}, {"max_baud", 38400LL}}},
        {"Data File",
         PrefsSection{{"include_headers", false}, {"time_format", std::string("dd Mmm YYYY with 12-hour time")}}},
        {"Application", PrefsSection{{"check_updates", false}, {"clock_sync", false}, {"detailed_log", true}}},
    };
    EXPECT_EQ(edited, expected);

    // Reopened with what it gave: every value shows. A change left by the
    // close box, by Escape or by Cancel is dropped: the map it opened with
    // comes back.
    auto shownAsEdited = [&] {
        // Used as the first step of each reopened script. It only checks and always returns true,
        // so it never holds the script back.
        EXPECT_FALSE(ui.dataFile()->headersCB->GetValue());
        EXPECT_EQ(ui.dataFile()->timeFormatCH->GetStringSelection(), "dd Mmm YYYY with 12-hour time");
        EXPECT_EQ(ui.comms()->retriesCH->GetStringSelection(), "7");
        EXPECT_EQ(ui.comms()->baudCH->GetStringSelection(), "38400");
        EXPECT_FALSE(ui.app()->checkUpdatesCB->GetValue());
        EXPECT_FALSE(ui.app()->clockSyncCB->GetValue());
        EXPECT_TRUE(ui.app()->detailedLogCB->GetValue());
        return true;
    };
    using Leave = std::function<void(std::vector<UiScript::Step>&)>;
    // Each entry adds the steps that leave the dialog one way without pressing Close.
    const std::vector<std::pair<const char*, Leave>> leaving{
        {"close box", [](auto& steps) { steps.push_back([] { return tq60test::sendCloseBox(kTitle); }); }},
        {"Escape", [](auto& steps) { tq60test::addKey(steps, WXK_ESCAPE); }},
        {"Cancel",
         [&ui](auto& steps) {
             tq60test::addClick(steps, [&ui] { return static_cast<wxWindow*>(ui.button(wxID_CANCEL)); });
         }},
    };
    // Each round changes headers and time format, then leaves. The result must equal the map it
    // opened with, so a leaked change shows up as a mismatch tagged with how the dialog was left.
    for (const auto& [how, leave] : leaving) {
        std::vector<UiScript::Step> reopen{shownAsEdited};
        addCheckBoxClick(reopen, [&] { return ui.dataFile()->headersCB; });
        tq60test::addChoicePick(
            reopen, [&] { return ui.dataFile()->timeFormatCH; }, "dd Mmm YYYY with 24-hour time");
        leave(reopen);
        EXPECT_EQ(runDialog(edited, reopen), edited) << how;
    }

    // Return presses Close, the default button: the change is kept.
    std::vector<UiScript::Step> enter{shownAsEdited};
    addCheckBoxClick(enter, [&] { return ui.dataFile()->headersCB; });
    enter.push_back([&] {
        ui.button(wxID_CLOSE)->SetFocus();  // off the check box, which Return does not toggle anyway
        return true;
    });
    tq60test::addKey(enter, WXK_RETURN);
    PrefsMap withHeaders = edited;
    // In the edited map headers were false, so the one toggle makes them true, and Return keeps
    // that.
    withHeaders["Data File"]["include_headers"] = true;
    EXPECT_EQ(runDialog(edited, enter), withHeaders);
}

// Values the dialog does not offer show as the default entry and are saved as that entry's value:
// retries 2 becomes 3 and baud 4800 becomes 115200. Keys and sections the dialog does not know
// pass through untouched.
TEST(PreferencesDialog, ValuesNoEntryOffersShowAndSaveAsTheDefaults) {
    // Retries 2, baud 4800 and an unknown time format; an older "Application"
    // section that lacks two keys; a section and a key of a later version.
    const PrefsMap stored{
        {"Communications", PrefsSection{{"command_retries", 2LL}, {"max_baud", 4800LL}}},
        {"Data File", PrefsSection{{"include_headers", false}, {"time_format", std::string("yyyy-mm-dd")}}},
        {"Application", PrefsSection{{"detailed_log", true}, {"later_key", 5LL}}},
        {"Later", PrefsSection{{"k", std::string("v")}}},
    };
    Shown ui;
    std::vector<UiScript::Step> steps{[&] {
        EXPECT_EQ(ui.comms()->retriesCH->GetStringSelection(), "3 (default)");
        EXPECT_EQ(ui.comms()->baudCH->GetStringSelection(), "115200 (default)");
        // Index 0 is the regional entry, the one chosen for a format the list does not contain.
        EXPECT_EQ(ui.dataFile()->timeFormatCH->GetSelection(), 0);
        EXPECT_FALSE(ui.dataFile()->headersCB->GetValue());
        EXPECT_TRUE(ui.app()->checkUpdatesCB->GetValue());  // missing: the default
        EXPECT_TRUE(ui.app()->clockSyncCB->GetValue());
        EXPECT_TRUE(ui.app()->detailedLogCB->GetValue());
        return true;
    }};
    tq60test::addClick(steps, [&] { return static_cast<wxWindow*>(ui.button(wxID_CLOSE)); });
    const PrefsMap saved = runDialog(stored, steps);
    EXPECT_EQ(saved.at("Communications"), (PrefsSection{{"command_retries", 3LL}, {"max_baud", 115200LL}}));
    // The saved text is the stored form of the regional choice, even where the entry shows this
    // computer's wording.
    EXPECT_EQ(saved.at("Data File"),
              (PrefsSection{{"include_headers", false},
                            {"time_format", std::string("Use Windows Regional and Language Options")}}));
    EXPECT_EQ(
        saved.at("Application"),
        (PrefsSection{{"check_updates", true}, {"clock_sync", true}, {"detailed_log", true}, {"later_key", 5LL}}));
    // A whole section the dialog never shows is carried over unchanged into the result.
    EXPECT_EQ(saved.at("Later"), stored.at("Later"));

    // Without a map the dialog shows the utility's defaults, and closing it
    // unchanged gives them back.
    std::vector<UiScript::Step> close;
    tq60test::addClick(close, [&] { return static_cast<wxWindow*>(ui.button(wxID_CLOSE)); });
    // Closing unchanged from the defaults must give defaultPreferences() back exactly, with
    // nothing added or dropped.
    EXPECT_EQ(runDialog(std::nullopt, close), tq60::defaultPreferences());
}

}  // namespace
