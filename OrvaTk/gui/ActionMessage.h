// A message box with one more button that does something without closing the
// box: the download's last box offers "View Data" this way, and the viewer it
// opens can be used while the box waits for its answer. The box stays above
// the window the action opens, so that the question is never hidden.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/defs.h>

class wxWindow;

namespace orva {

struct BoxAction {
    std::string label;
    // Does the action; returns the window it opened (or null).
    std::function<wxWindow*()> run;
};

// The identifier a test-mode answer gives to press the action's button (the
// first action's; kBoxActionId + i the i-th one's).
constexpr int kBoxActionId = wxID_HIGHEST + 1;

// As showmessage, for the styles wxOK and wxYES_NO (with wxNO_DEFAULT) and an
// icon flag, with the action's button at the left of the others: the
// identifier of the button that closed it (Escape, Return and the close box
// as boxAnswers says), or null in test mode. The windows that exist while the box is shown
// are disabled; a window that the action opens can be used beside it. In test
// mode the box is recorded with the action's label; an answer kBoxActionId
// runs the action and asks again.
std::optional<int> showmessageWithAction(const std::string& title, const std::string& msg, long style,
                                         const BoxAction& action, wxWindow* master = nullptr);
// The same with several actions, their buttons at the left in this order.
std::optional<int> showmessageWithActions(const std::string& title, const std::string& msg, long style,
                                          const std::vector<BoxAction>& actions, wxWindow* master = nullptr);

}  // namespace orva
