// The feedback form: contact details, the kind of feedback, how to answer, a
// free text, an optional file and the address the feedback goes to. Send
// posts all of it with the log files to the maker's feedback script as one
// multipart form.
//
// The upload runs on a worker thread: the form shows the bytes sent and stays
// responsive, and Cancel or the close box stops the upload. The caller shows
// the form modally and reads its result (FeedbackResult).
//
// Return in a one-line field goes on to the next field; Send is the default
// button only while the form is complete. Cancel, Escape and the close box
// ask before they throw away what was typed (No is the default).
#pragma once

#include "FeedbackScript.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

class wxButton;
class wxChoice;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

namespace orva {

// What the form's modal loop ends with.
enum FeedbackResult : int {
    kFeedbackFailed = -1,    // not sent: no connection, refused, or stopped while sending
    kFeedbackCancelled = 0,  // closed before sending
    kFeedbackSent = 1,       // the script took it
};

// An attachment of this many bytes or more is refused (8 MB, not 8 MiB).
constexpr uint64_t kAttachmentLimit = 8000000;

// A message box that refuses an attachment.
struct AttachmentRefusal {
    std::string title;
    std::string text;
};

// Why the attachment path `path`, as typed, cannot be sent: it names no
// existing regular file, or the file holds kAttachmentLimit bytes or more.
// Nothing when it can be sent.
std::optional<AttachmentRefusal> checkAttachment(const std::string& path);

// What the form lacks before it can be sent: a feedback text, the e-mail
// address or telephone number of the way to respond chosen (`values.rtype`,
// as posted), and an e-mail address of the form name@example.com when one is
// given. Nothing when it is complete.
std::optional<AttachmentRefusal> checkFeedbackForm(const FeedbackValues& values);

// Whether `address` has the form of an e-mail address: one "@" with a name
// before it and a domain with a dot after it, no blanks.
bool looksLikeEmail(const std::string& address);

// The line of the form that says which log files go with the feedback and
// how large they are; the files that do not exist are left out.
std::string logFilesNote(const std::vector<std::string>& logPaths);

// The contact details the form starts with: those of the last feedback sent.
struct FeedbackContact {
    std::string name, email, telephone;
};

class FeedbackDialog : public wxDialog {
public:
    // `parent`: its defaultIcon, when it is a frame of the toolkit that has one,
    // becomes the form's icon, and its serverUrl the address posted to.
    // `softwareName`: sent as the software version. `logPath`: the log files
    // sent with every submission.
    // `contact`: the name, e-mail address and telephone number the form
    // starts with.
    explicit FeedbackDialog(wxWindow* parent = nullptr, std::string softwareName = "",
                            std::vector<std::string> logPath = {}, const FeedbackContact& contact = {});
    // Stops an upload still running and waits for its thread.
    ~FeedbackDialog() override;

    // The form's entries as they stand.
    FeedbackValues GetValues() const;

    void OnSend(wxCommandEvent& event);
    void OnCANCEL(wxCommandEvent& event);
    void OnFileButton(wxCommandEvent& event);

    // Submits `values` and waits for the answer: true when the script took it.
    // It blocks: the form runs it on a worker thread.
    bool sendFeedback(const FeedbackValues& values);
    // Builds the fields and file parts and posts them; true only when the
    // script answered "Script Completed".
    bool contactOrvane(const FeedbackValues& values);
    // Posts `args` to `server` + `name` as one multipart form, the files
    // streamed; `type` other than "POST" makes no request. The answer is empty
    // after an error status or a failed request.
    ScriptAnswer callScript(const std::string& server, const std::string& name, const FeedbackForm& args,
                            const std::string& type = "POST");
    // The operating-system description sent as the computer's information.
    std::string GetServicePack() const;

    // True while a submission is under way.
    bool sending() const { return work_.valid(); }
    // True when the latest submission ended because the user stopped it.
    bool stoppedByUser() const { return stoppedByUser_; }
    // The server refused the submission as too large (HTTP 413).
    bool refusedAsTooLarge() const { return refusedAsTooLarge_; }
    // Something was typed or chosen since the form opened.
    bool edited() const;
    // Whether Send is the default button: only while the form is complete.
    void updateDefaultButton();

    const std::string softwareName;
    const std::vector<std::string> logPath;
    std::string serverUrl;  // the maker's server; the parent frame's when it has one

    wxTextCtrl* ContactName = nullptr;
    wxTextCtrl* Company = nullptr;
    wxTextCtrl* Email = nullptr;
    wxTextCtrl* Telephone = nullptr;
    wxChoice* FeedbackType = nullptr;
    wxChoice* ResponseType = nullptr;
    wxTextCtrl* Feedback = nullptr;
    wxTextCtrl* Attach = nullptr;
    wxButton* FileButton = nullptr;
    wxTextCtrl* Destination = nullptr;
    wxButton* sendButton = nullptr;
    wxButton* cancelButton = nullptr;
    wxStaticText* logNote = nullptr;      // which log files go with the feedback
    wxStaticText* sendingText = nullptr;  // shown while sending
    wxGauge* sendingGauge = nullptr;      // bytes sent, in thousandths of the body

private:
    // The form's parts, top to bottom: the short fields in two columns, the
    // attachment, the buttons with the progress row.
    void layoutForm();
    wxSizer* contactGrid();
    wxSizer* attachmentRows();
    wxSizer* buttonRow();
    void OnClose(wxCloseEvent& event);
    // Cancel, Escape and the close box: true when the form may go (nothing
    // typed, or the user agreed to discard it).
    bool discardAgreed();
    // Starts the submission on a worker thread; the form shows that it is sending.
    void startSending(FeedbackValues values);
    // Asks a running upload to stop; the form ends when it has.
    void stopSending();
    void showProgress();
    // On the GUI thread, once the worker has the answer.
    void finishSending(bool sent);
    void finish(int result);

    std::future<void> work_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<uint64_t> bytesSent_{0};
    std::atomic<uint64_t> bytesTotal_{0};
    std::atomic<bool> stoppedByUser_{false};
    std::atomic<bool> refusedAsTooLarge_{false};
    wxTimer progressTimer_;
    FeedbackValues opened_;  // the entries as the form opened
};

}  // namespace orva
