// Runs a callback when the user opens a choice control's list with the mouse,
// so that the list can be filled afresh.
//
// wxGTK delivers no mouse-button event for a choice (its inner button takes
// the press), so on GTK the callback runs when the list pops up; elsewhere it
// runs on the left mouse-button press, before the list opens.
#pragma once

#include <functional>

class wxChoice;

namespace orva {

void onChoiceOpening(wxChoice* choice, std::function<void()> callback);

}  // namespace orva
