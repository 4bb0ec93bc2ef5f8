#include "SimpleMessage.h"

#include "TestMode.h"
#include "orvaLogging.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/window.h>

// After wx/msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>

namespace orva {

TestMode* activeTestMode(wxWindow* window) {
    // A box without a parent belongs to the application: the test mode of its
    // top window decides.
    if (!window && wxTheApp) window = wxTheApp->GetTopWindow();
    auto* mode = dynamic_cast<TestMode*>(window);
    return (mode && mode->testing) ? mode : nullptr;
}

namespace {

std::optional<std::string> recordQuestion(TestMode* mode, const char* kind, const std::string& title,
                                          const std::string& msg, wxWindow* master) {
    RecordedBox box{kind, title, msg, 0, master};
    logLine("Ask Text: " + title + " " + msg);
    mode->recordedBoxes.push_back(box);
    return mode->answerText ? mode->answerText(box) : std::nullopt;
}

std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }

}  // namespace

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
    return wxYES_NO | wxICON_INFORMATION | (yesDoes == YesDoes::Harmless ? 0 : wxNO_DEFAULT);
}

std::optional<int> showmessage(const std::string& title, const std::string& msg, long style, wxWindow* master) {
    if (TestMode* mode = activeTestMode(master)) {
        logLine("Show Message: " + title + " " + msg);
        RecordedBox box{"message", title, msg, style, master};
        mode->recordedBoxes.push_back(box);
        return mode->answerBox ? mode->answerBox(box) : std::nullopt;
    }
    wxGenericMessageDialog dlg(master, wxString::FromUTF8(msg), wxString::FromUTF8(title), style);
    // Without a Cancel button the dialog would turn Escape and the close box
    // into its affirmative answer: Yes.
    dlg.SetEscapeId(boxAnswers(style).escape);
    // The generic dialog builds its window inside ShowModal and centres itself
    // there on its parent (on the screen without one).
    int result = dlg.ShowModal();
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

bool askyesno(const std::string& title, const std::string& msg, wxWindow* master, YesDoes yesDoes) {
    std::optional<int> result = showmessage(title, msg, questionStyle(yesDoes), master);
    return result && *result == wxID_YES;
}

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
    if (!answer) return std::nullopt;
    // Cut by characters, not bytes.
    wxString text = wxString::FromUTF8(*answer);
    if (text.length() > maxChars) text.Truncate(maxChars);
    return utf8(text);
}

}  // namespace orva
