// The question asked when the user closes a window (or quits) while a long
// task runs in it: No, the default, lets the task go on; Yes stops it first.
#pragma once

#include "Notice.h"

namespace tq60 {

// What runs when the user asks to close.
enum class Task {
    Download,  // a download from the TQ-60
    Find,      // the search for the TQ-60 on every port
    Export,    // the data viewer writing a file
};

// `quits`: closing ends the utility (the main window, Ctrl+Q); otherwise only
// the window with the task closes.
Question stopAndCloseQuestion(Task task, bool quits);

}  // namespace tq60
