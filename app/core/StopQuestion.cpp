/*
 * Builds the confirmation shown when a window is closed, or the utility quits, while a download, a
 * search or an export is still running. `quits` picks the closing phrase placed in the question.
 * Each task gets its own title and text, and Yes is always marked as destroying. Any value that is
 * neither Download nor Find falls through to the Export question.
 */
#include "StopQuestion.h"

#include <string>

namespace tq60 {

Question stopAndCloseQuestion(Task task, bool quits) {
    // This phrase ends the question, as in "Stop it and quit?" or "Stop it and close this
    // window?".
    const std::string close = quits ? "quit" : "close this window";
    switch (task) {
    case Task::Download:
        return {"Download Running",
                "A download is running. Stop it and " + close +
                    "?\n\nNo lets the download finish. Yes stops it: no file is written, the records\nthat have "
                    "arrived are kept in the utility's data folder (\"downloads\"),\nand the TQ-60 keeps all its "
                    "data.",
                orva::YesDoes::Destroys};
    case Task::Find:
        return {"Search Running",
                "The search for the TQ-60 is running. Stop it and " + close +
                    "?\n\nNo lets the search finish; Yes stops it.",
                orva::YesDoes::Destroys};
    // Export only breaks out of the switch, so the Export question after it also covers any value
    // that no case names.
    case Task::Export: break;
    }
    return {"Export Running",
            "An export is running. Stop it and " + close +
                "?\n\nNo lets the export finish. Yes stops it: the file is not written (a file it would have "
                "replaced stays as it was).",
            orva::YesDoes::Destroys};
}

}  // namespace tq60
