// Message boxes, a yes/no question and text questions. Every call is modal and
// destroys its dialog before it returns. Over a parent in test mode nothing is
// shown: the box is logged ("Show Message: "), recorded and answered with null.
// A box without a parent is in test mode when the application's top window is.
//
// Which answer a box gives without a click is decided here, for every box of
// the program (boxAnswers): Escape and the close box give the answer that
// changes nothing, and Return never answers Yes to a question whose Yes
// cannot be taken back.
#pragma once

#include "UserNotice.h"

#include <optional>
#include <string>

class wxWindow;
class wxTextEntryDialog;

namespace orva {

// The answers of a box with the wx button flags `style` that come without a
// click on a button.
struct BoxAnswers {
    int escape;  // Escape and the close box: Cancel, else No, else OK
    int enter;   // Return: the default button (No with wxNO_DEFAULT, ...)
};
BoxAnswers boxAnswers(long style);
// The buttons and icon of a yes/no question: No is the default unless Yes is
// harmless; the warning icon when Yes erases or replaces something, else the
// question icon.
long questionStyle(YesDoes yesDoes);

// The generic message dialog with caption `title`, text `msg` and the wx
// button/icon flags `style`; the identifier of the button that closed it, or
// null in test mode.
std::optional<int> showmessage(const std::string& title, const std::string& msg, long style,
                               wxWindow* master = nullptr);
void showinfo(const std::string& title, const std::string& msg, wxWindow* master = nullptr);
void showwarning(const std::string& title, const std::string& msg, wxWindow* master = nullptr);
void showerror(const std::string& title, const std::string& msg, wxWindow* master = nullptr);
// A warning that something could not be opened: `msg`, then `copyable` (the
// path or address) in a read-only field, selected, that the user can copy
// with Ctrl+C or the Copy button; OK (Return, Escape) closes it. Recorded in
// test mode with `copyable` on the last line of its message.
void showcopyable(const std::string& title, const std::string& msg, const std::string& copyable,
                  wxWindow* master = nullptr);
// True only when the user pressed Yes (or Return, where Yes is harmless).
bool askyesno(const std::string& title, const std::string& msg, wxWindow* master = nullptr,
              YesDoes yesDoes = YesDoes::Harmless);

// The text questions are kept for the toolkit's API; the utility asks none.
// Masked entry; the text entered, or null on Cancel. `defaultValue` is accepted
// and not used: the field starts empty.
std::optional<std::string> askpassword(const std::string& title, const std::string& msg = "What is your password?",
                                       wxWindow* master = nullptr,
                                       const std::optional<std::string>& defaultValue = std::nullopt);
// Text entry prefilled with defaultValue; the answer cut to maxChars
// characters, or null on Cancel.
std::optional<std::string> asktext(const std::string& title, const std::string& msg = "Info?",
                                   wxWindow* master = nullptr, const std::string& defaultValue = "",
                                   size_t maxChars = 100);
// Runs a ready text-entry dialog and destroys it; its value after OK, else null.
std::optional<std::string> askte(wxTextEntryDialog* dlg);

}  // namespace orva
