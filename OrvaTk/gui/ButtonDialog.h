// Base of dialogs with OK and Cancel buttons that run themselves modally and
// leave their result in `rval`.
//
// The object outlives its window: run() creates the dialog window hidden, lets
// OnInit build the form, centres it on the parent, runs it modally, takes
// GetValue() into `rval` when it closed with OK (otherwise `rval` is empty, the
// null result) and destroys the window before it returns.
#pragma once

#include <any>
#include <string>

#include <wx/dialog.h>
#include <wx/gdicmn.h>

class wxButton;
class wxDialog;
class wxSizer;
class wxSpinCtrl;
class wxWindow;

namespace orva {

class ButtonDialog {
public:
    explicit ButtonDialog(wxWindow* parent = nullptr, wxWindowID id = wxID_ANY, const wxSize& size = wxDefaultSize,
                          const wxPoint& pos = wxDefaultPosition, long style = wxDEFAULT_DIALOG_STYLE,
                          std::any defaults = {});
    virtual ~ButtonDialog();
    ButtonDialog(const ButtonDialog&) = delete;
    ButtonDialog& operator=(const ButtonDialog&) = delete;

    // The whole modal sequence; returns rval. A dialog with a sequence of its
    // own (one that keeps its values however it was closed) replaces it.
    virtual std::any run();

    // Hooks.
    virtual std::string title() const { return "Button Dialog Base"; }
    virtual void OnInit();        // the sample form
    virtual std::any GetValue();  // the sample form's (channel, sub channel) as std::pair<int, int>
    virtual std::any createDefaults() { return {}; }
    virtual bool makeOkDefault() { return true; }
    virtual void addStandardButtons(wxSizer* sizer);
    virtual void newForm() {}

    // The dialog window while run() is in progress, else null.
    wxDialog* dialog() const { return dialog_; }

    std::any defaults;
    std::any rval;
    wxButton* okbtn = nullptr;
    wxButton* cancelbtn = nullptr;

protected:
    wxWindow* parent_;
    wxWindowID id_;
    wxSize size_;
    wxPoint pos_;
    long style_;
    wxDialog* dialog_ = nullptr;
    wxSpinCtrl* channel_ = nullptr;
    wxSpinCtrl* subChannel_ = nullptr;
};

}  // namespace orva
