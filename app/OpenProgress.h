// The small window shown while a record file is read on a worker thread: what
// is being opened, a gauge, and Cancel (Escape and the close box cancel too).
// The window serves its events meanwhile, and the other windows repaint.
#pragma once

#include "RecordFile.h"

#include <atomic>
#include <functional>
#include <string>

#include <wx/dialog.h>

class wxButton;
class wxGauge;
class wxStaticText;

namespace tq60 {

class OpenProgress : public wxDialog {
public:
    // Title "Open Record File"; the line "Opening <file name>...".
    OpenProgress(wxWindow* parent, const std::string& path);

    // Runs `read` on a worker thread and returns what it returned. The window
    // shows itself (modal) only when the read takes longer than a moment.
    OpenedRecordFile run(const std::function<OpenedRecordFile(const ReadProgress&)>& read);

    wxStaticText* line = nullptr;
    wxGauge* gauge = nullptr;
    wxButton* cancelButton = nullptr;

private:
    void cancel();
    std::atomic<bool> stop_{false};  // asked of the worker thread
};

}  // namespace tq60
