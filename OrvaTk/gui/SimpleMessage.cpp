/*
 * Shows message, question and text-entry boxes over a window, or records them instead when
 * testing. In that case the window, or the application's top window when there is none, is a
 * TestMode with testing set, and each box is logged and recorded there while its answer comes from
 * the mode's answerBox or answerText. showmessage is the core: the info, warning, error and yes/no
 * helpers give it a style and read its button id, while boxAnswers maps a style to the ids that
 * Escape and Enter stand for. Text questions go through askte, which owns and destroys the dialog
 * it is given, and showcopyable builds its own dialog around a field whose text the user can copy.
 */
#include "SimpleMessage.h"

#include "TestMode.h"
#include "orvaLogging.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/window.h>

// After wx/msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>

namespace orva {

// Null when no window can be found, when it is not a TestMode, or when its testing flag is off;
// callers then show a real box.
TestMode* activeTestMode(wxWindow* window) {
    // A box without a parent belongs to the application: the test mode of its
    // top window decides.
    if (!window && wxTheApp) window = wxTheApp->GetTopWindow();
    auto* mode = dynamic_cast<TestMode*>(window);
    return (mode && mode->testing) ? mode : nullptr;
}

namespace {

// Questions are recorded with style 0; without an installed answerText the answer is nullopt,
// which the callers take as cancelled.
std::optional<std::string> recordQuestion(TestMode* mode, const char* kind, const std::string& title,
                                          const std::string& msg, wxWindow* master) {
    RecordedBox box{kind, title, msg, 0, master};
    logLine("Ask Text: " + title + " " + msg);
    mode->recordedBoxes.push_back(box);
    return mode->answerText ? mode->answerText(box) : std::nullopt;
}

std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }

}  // namespace

// Escape gives Cancel if the style has it, else No, else OK. Enter starts at OK, Yes replaces it,
// and the No and Cancel defaults override it in that order. For example, wxYES_NO|wxNO_DEFAULT
// gives No for both, and wxYES_NO|wxCANCEL gives Escape Cancel and Enter Yes.
BoxAnswers boxAnswers(long style) {
    BoxAnswers a{wxID_OK, wxID_OK};
    if (style & wxCANCEL) a.escape = wxID_CANCEL;
    else if (style & wxNO) a.escape = wxID_NO;
    if (style & wxYES) a.enter = wxID_YES;
    if ((style & wxNO) && (style & wxNO_DEFAULT)) a.enter = wxID_NO;
    if ((style & wxCANCEL) && (style & wxCANCEL_DEFAULT)) a.enter = wxID_CANCEL;
    return a;
}

long questionStyle(YesDoes yesDoes) {
    // The warning icon where Yes cannot be taken back, the question icon elsewhere.
    const bool lasting = yesDoes == YesDoes::Destroys || yesDoes == YesDoes::Replaces;
    // Destroys gives wxYES_NO|wxICON_WARNING|wxNO_DEFAULT. Every value but Harmless makes No the
    // default button, so a hasty Enter does not say Yes.
    return wxYES_NO | (lasting ? wxICON_WARNING : wxICON_QUESTION) | (yesDoes == YesDoes::Harmless ? 0 : wxNO_DEFAULT);
}

std::optional<int> showmessage(const std::string& title, const std::string& msg, long style, wxWindow* master) {
    if (TestMode* mode = activeTestMode(master)) {
        logLine("Show Message: " + title + " " + msg);
        RecordedBox box{"message", title, msg, style, master};
        mode->recordedBoxes.push_back(box);
        // Without an installed answerBox the result is nullopt, which askyesno reads as No.
        return mode->answerBox ? mode->answerBox(box) : std::nullopt;
    }
    wxGenericMessageDialog dlg(master, wxString::FromUTF8(msg), wxString::FromUTF8(title), style);
    // Without a Cancel button the dialog would turn Escape and the close box
    // into its affirmative answer: Yes.
    dlg.SetEscapeId(boxAnswers(style).escape);
    // The generic dialog builds its window inside ShowModal and centres itself
    // there on its parent (on the screen without one).
    int result = dlg.ShowModal();
    // The id of the button pressed, e.g. wxID_YES.
    return result;
}

void showinfo(const std::string& title, const std::string& msg, wxWindow* master) {
    showmessage(title, msg, wxOK | wxICON_INFORMATION, master);
}

void showwarning(const std::string& title, const std::string& msg, wxWindow* master) {
    showmessage(title, msg, wxOK | wxICON_WARNING, master);
}

void showerror(const std::string& title, const std::string& msg, wxWindow* master) {
    showmessage(title, msg, wxOK | wxICON_ERROR, master);
}

void showcopyable(const std::string& title, const std::string& msg, const std::string& copyable, wxWindow* master) {
    if (TestMode* mode = activeTestMode(master)) {
        logLine("Show Message: " + title + " " + msg + " " + copyable);
        // The copyable text is recorded after a newline in the message, under a warning style; the
        // test's answer is ignored since the box offers only OK.
        RecordedBox box{"message", title, msg + "\n" + copyable, wxOK | wxICON_WARNING, master};
        mode->recordedBoxes.push_back(box);
        if (mode->answerBox) mode->answerBox(box);
        return;
    }
    // The controls below are children of dlg and go with it when the function returns.
    wxDialog dlg(master, wxID_ANY, wxString::FromUTF8(title));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(&dlg, wxID_ANY, wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX)), 0, wxALL,
             10);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(&dlg, wxID_ANY, wxString::FromUTF8(msg)), 0, wxBOTTOM, 8);
    const wxString text = wxString::FromUTF8(copyable);
    auto* field = new wxTextCtrl(&dlg, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    // Width is the text's extent plus 24, held between 360 and 700: an extent of 100 gives 360,
    // 500 gives 524, and 900 gives 700, where the field scrolls.
    field->SetMinSize(wxSize(std::min(700, std::max(360, field->GetTextExtent(text).x + 24)), -1));
    right->Add(field, 0, wxEXPAND);
    top->Add(right, 1, wxEXPAND | wxTOP | wxRIGHT, 10);

    auto* copy = new wxButton(&dlg, wxID_COPY, "&Copy");
    auto* ok = new wxButton(&dlg, wxID_OK);
    ok->SetDefault();
    // The closure holds its own copy of the text and the field pointer, which stays valid while
    // the dialog that owns the field lives.
    copy->Bind(wxEVT_BUTTON, [text, field](wxCommandEvent&) {
        if (!wxTheClipboard->Open()) {
            logLine("error:: the clipboard could not be opened");
            return;
        }
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
        // Flush asks the platform to keep the text on the clipboard after the program exits; the
        // field is refocused and reselected because clicking the button took the focus.
        wxTheClipboard->Flush();
        field->SetFocus();
        field->SelectAll();
    });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(copy, 0, wxRIGHT, 5);
    buttons->Add(ok, 0);
    // Escape and the close box answer OK, the box's only answer.
    dlg.SetEscapeId(wxID_OK);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 1, wxEXPAND);
    all->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    dlg.SetSizerAndFit(all);
    dlg.CentreOnParent();
    // Selected and focused: Ctrl+C copies it at once.
    field->SetFocus();
    field->SelectAll();
    dlg.ShowModal();
}

bool askyesno(const std::string& title, const std::string& msg, wxWindow* master, YesDoes yesDoes) {
    std::optional<int> result = showmessage(title, msg, questionStyle(yesDoes), master);
    // Only an explicit Yes counts; a missing answer counts as No.
    return result && *result == wxID_YES;
}

// Takes ownership of a heap dialog and destroys it whatever the outcome; a value, in UTF-8, comes
// back only when OK was pressed.
std::optional<std::string> askte(wxTextEntryDialog* dlg) {
    dlg->CentreOnParent();
    std::optional<std::string> value;
    if (dlg->ShowModal() == wxID_OK) {
        value = utf8(dlg->GetValue());
    }
    dlg->Destroy();
    return value;
}

std::optional<std::string> askpassword(const std::string& title, const std::string& msg, wxWindow* master,
                                       const std::optional<std::string>& /*defaultValue*/) {
    if (TestMode* mode = activeTestMode(master)) {
        // Recorded as a "password" question; its answer is passed back uncut.
        return recordQuestion(mode, "password", title, msg, master);
    }
    auto* dlg = new wxPasswordEntryDialog(master, wxString::FromUTF8(msg), wxString::FromUTF8(title));
    return askte(dlg);
}

std::optional<std::string> asktext(const std::string& title, const std::string& msg, wxWindow* master,
                                   const std::string& defaultValue, size_t maxChars) {
    std::optional<std::string> answer;
    if (TestMode* mode = activeTestMode(master)) {
        answer = recordQuestion(mode, "text", title, msg, master);
    } else {
        auto* dlg = new wxTextEntryDialog(master, wxString::FromUTF8(msg), wxString::FromUTF8(title),
                                          wxString::FromUTF8(defaultValue));
        answer = askte(dlg);
    }
    // A cancelled or unanswered question stays nullopt; test answers are cut like typed ones.
    if (!answer) return std::nullopt;
    // Cut by characters, not bytes.
    wxString text = wxString::FromUTF8(*answer);
    // With maxChars 3, "héllo" (6 bytes) gives "hél".
    if (text.length() > maxChars) text.Truncate(maxChars);
    return utf8(text);
}

}  // namespace orva
