/*
 * Runs a record-file read on a std::async thread and keeps the user informed only if the read is
 * slow. run first waits 300 ms without showing anything; if the read is not done by then, it shows
 * this dialog modally while a 50 ms timer copies the worker's progress into the gauge and ends the
 * modal loop once the future is ready. Cancel, Escape and the close box all go through cancel,
 * which sets stop_; the read polls that flag through ReadProgress::cancelled. Whatever the read
 * returns comes back through future::get, which also rethrows any exception thrown by the read.
 */
#include "OpenProgress.h"

#include <chrono>
#include <future>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

namespace tq60 {
namespace {

// A read that ends within this shows no window.
constexpr auto kQuietRead = std::chrono::milliseconds(300);
// The gauge counts in thousandths, so a reached fraction of 0.42 shows as 420.
constexpr int kGaugeRange = 1000;

// Everything after the last '/' or '\\'; a path with neither is returned whole.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

OpenProgress::OpenProgress(wxWindow* parent, const std::string& path)
    : wxDialog(parent, wxID_ANY, "Open Record File", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    line = new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Opening " + fileNameOf(path) + "..."),
                            wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_MIDDLE);
    gauge = new wxGauge(this, wxID_ANY, kGaugeRange, wxDefaultPosition, FromDIP(wxSize(360, -1)));
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    sizer->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    sizer->Add(gauge, 0, wxEXPAND | wxALL, 12);
    sizer->Add(cancelButton, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(sizer);
    SetEscapeId(wxID_CANCEL);
    cancelButton->SetDefault();  // a stray Return cancels too: nothing is lost by it
    cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (e.CanVeto()) e.Veto();
        cancel();
    });
    CentreOnParent();
}

// Repeated calls do nothing. Disabling the button and changing the line show that the cancel
// request was taken while the worker finishes up.
void OpenProgress::cancel() {
    if (stop_) return;
    stop_ = true;
    cancelButton->Disable();
    line->SetLabel("Cancelling...");
}

OpenedRecordFile OpenProgress::run(const std::function<OpenedRecordFile(const ReadProgress&)>& read) {
    // reached is written by the worker thread and read by the timer on the GUI thread, so it is
    // atomic; std::min clamps any fraction above 1.
    std::atomic<int> reached{0};
    ReadProgress progress;
    progress.reached = [&reached](double fraction) { reached = int(fraction * kGaugeRange); };
    progress.cancelled = [this] { return stop_.load(); };
    std::future<OpenedRecordFile> result = std::async(std::launch::async, [&] { return read(progress); });
    if (result.wait_for(kQuietRead) != std::future_status::ready) {
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            gauge->SetValue(std::min(int(reached), kGaugeRange));
            // EndModal is called only inside the modal loop. It returns wxID_CANCEL after a
            // cancel, but run returns the read's own result either way.
            if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready && IsModal())
                EndModal(stop_ ? wxID_CANCEL : wxID_OK);
        });
        timer.Start(50);
        ShowModal();
        timer.Stop();
    }
    return result.get();
}

}  // namespace tq60
