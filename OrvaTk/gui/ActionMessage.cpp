/*
 * Shows a question box with extra action buttons that run code without answering it. runBox builds
 * the box, disables the windows that already exist and runs its own event loop until a Yes, No,
 * OK, Escape or close-box answer arrives; a window an action opens meanwhile stays usable, and
 * keepAbove stacks the box over it. In test mode the box is recorded instead and the test's answer
 * returned, or, when that answer names an action, the action runs and the box is recorded again.
 */
#include "ActionMessage.h"

#include "SimpleMessage.h"
#include "TestMode.h"
#include "orvaLogging.h"

#include <memory>
#include <vector>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orva {
namespace {

wxArtID iconOf(long style) {
    // The first flag found wins: wxICON_ERROR together with wxICON_WARNING shows the error icon,
    // and no icon flag gives the information one.
    if (style & wxICON_ERROR) return wxART_ERROR;
    if (style & wxICON_WARNING) return wxART_WARNING;
    if (style & wxICON_QUESTION) return wxART_QUESTION;
    return wxART_INFORMATION;
}

// Keeps the box above `opened`: the window system stacks a window over the
// one it is transient for, however the user moves between them.
// `boxShown` is false once the box is gone.
void keepAbove(wxDialog& box, wxWindow* opened, wxWindow* master, const std::shared_ptr<bool>& boxShown) {
#ifdef __WXGTK__
    GtkWindow* self = GTK_WINDOW(box.GetHandle());
    gtk_window_set_transient_for(self, GTK_WINDOW(opened->GetHandle()));
    // When that window goes first, the box belongs to its own parent again.
    opened->Bind(wxEVT_DESTROY, [self, master, opened, boxShown](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() != opened || !*boxShown) return;
        gtk_window_set_transient_for(self, master ? GTK_WINDOW(master->GetHandle()) : nullptr);
    });
#else
    (void)opened;
    (void)master;
    (void)boxShown;
#endif
    box.Raise();
}

int runBox(const std::string& title, const std::string& msg, long style, const std::vector<BoxAction>& actions,
           wxWindow* master) {
    wxDialog dlg(master, wxID_ANY, wxString::FromUTF8(title));
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(&dlg, wxID_ANY, wxArtProvider::GetBitmap(iconOf(style), wxART_MESSAGE_BOX)), 0, wxALL,
             10);
    auto* text = new wxStaticText(&dlg, wxID_ANY, wxString::FromUTF8(msg));
    text->Wrap(dlg.FromDIP(420));
    row->Add(text, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 10);
    top->Add(row, 1, wxEXPAND);

    // Both bits of wxYES_NO must be set; otherwise only an OK button is made.
    const bool yesNo = (style & wxYES_NO) == wxYES_NO;
    const BoxAnswers answers = boxAnswers(style);
    const int escapeId = answers.escape;
    // Not a modal dialog of the toolkit: that would hold the input of every
    // window, the one the action opens included. The windows that exist are
    // disabled instead while a loop of its own waits for the answer.
    wxGUIEventLoop loop;
    // Starts as the Escape answer, so a loop that ends without a button press returns that.
    int result = escapeId;
    auto answer = [&](int id) {
        result = id;
        if (loop.IsRunning()) loop.Exit();
    };
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto boxShown = std::make_shared<bool>(true);
    wxButton* chosenDefault = nullptr;
    for (size_t i = 0; i < actions.size(); ++i) {
        const BoxAction& action = actions[i];
        // Action buttons take kBoxActionId + i, the identifiers a test-mode answer uses; pressing
        // one leaves the box and its loop running.
        auto* actionButton = new wxButton(&dlg, kBoxActionId + static_cast<int>(i), wxString::FromUTF8(action.label));
        actionButton->Bind(wxEVT_BUTTON, [&action, &dlg, master, boxShown, &chosenDefault](wxCommandEvent&) {
            wxWindow* opened = action.run ? action.run() : nullptr;
            if (!opened) return;
            keepAbove(dlg, opened, master, boxShown);
            // The question still waits: the keys go to it, as before.
            chosenDefault->SetFocus();
        });
        buttons->Add(actionButton, 0, wxALL, 5);
    }
    buttons->AddStretchSpacer();
    auto* standard = new wxStdDialogButtonSizer;
    for (int id : yesNo ? std::vector<int>{wxID_YES, wxID_NO} : std::vector<int>{wxID_OK}) {
        auto* b = new wxButton(&dlg, id);
        b->Bind(wxEVT_BUTTON, [&answer, id](wxCommandEvent&) { answer(id); });
        standard->AddButton(b);
        if (id == answers.enter) chosenDefault = b;
    }
    standard->Realize();
    buttons->Add(standard, 0);
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);
    chosenDefault->SetDefault();
    dlg.SetEscapeId(escapeId);
    dlg.Bind(wxEVT_CLOSE_WINDOW, [&answer, escapeId](wxCloseEvent&) { answer(escapeId); });
    dlg.SetSizerAndFit(top);
    dlg.CentreOnParent();

    // Only the windows that exist now are disabled; a window an action opens later is created
    // enabled, which lets it be used beside the box.
    wxWindowDisabler disabled(&dlg);
    dlg.Show();
    chosenDefault->SetFocus();
    // Blocks until answer() exits the loop; the flag is then cleared so a later destroy of an
    // action's window leaves the box's handle alone.
    loop.Run();
    *boxShown = false;
    dlg.Hide();
    return result;
}

}  // namespace

std::optional<int> showmessageWithActions(const std::string& title, const std::string& msg, long style,
                                          const std::vector<BoxAction>& actions, wxWindow* master) {
    if (TestMode* mode = activeTestMode(master)) {
        std::vector<std::string> labels;
        for (const BoxAction& a : actions) labels.push_back(a.label);
        for (;;) {
            logLine("Show Message: " + title + " " + msg);
            RecordedBox box{"message", title, msg, style, master, labels.empty() ? "" : labels.front(), labels};
            mode->recordedBoxes.push_back(box);
            std::optional<int> answer = mode->answerBox ? mode->answerBox(box) : std::nullopt;
            // With two actions, an answer of kBoxActionId + 1 gives index 1, runs the second
            // action and records the box again; a standard identifier such as wxID_OK lies below
            // kBoxActionId and is returned, as is no answer.
            const int index = answer ? *answer - kBoxActionId : -1;
            if (index < 0 || index >= static_cast<int>(actions.size())) return answer;
            if (actions[static_cast<size_t>(index)].run) actions[static_cast<size_t>(index)].run();
        }
    }
    // Outside test mode the answer always has a value.
    return runBox(title, msg, style, actions, master);
}

std::optional<int> showmessageWithAction(const std::string& title, const std::string& msg, long style,
                                         const BoxAction& action, wxWindow* master) {
    return showmessageWithActions(title, msg, style, {action}, master);
}

}  // namespace orva
