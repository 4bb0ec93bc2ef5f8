/*
 * Builds the feedback form, checks its entries and sends them from a worker thread. The free
 * functions check the entries: checkFeedbackForm for the fields, checkAttachment for the file, and
 * logFilesNote describes the log files. The constructor builds the form, fills in the contact
 * details and records the opening entries in opened_, which edited() compares against before
 * Cancel or the close box discard anything. OnSend checks the entries and calls startSending,
 * which disables the inputs and runs sendFeedback on a worker. The worker writes byte counts and
 * reads the stop request through atomics that a 100 ms timer polls on the GUI thread, and
 * finishSending ends the modal loop with a FeedbackResult.
 */
#include "Feedback.h"

#include "Background.h"
#include "FileDialog.h"
#include "MainGUI.h"
#include "MakerInfo.h"
#include "SimpleMessage.h"
#include "SystemInfo.h"
#include "TextUtil.h"
#include "orvaLogging.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <system_error>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orva {
namespace {

// Shown and posted as they stand: GetValues takes the selection's text.
const char* const kFeedbackTypes[] = {"General Feedback", "Feature Suggestion", "Bug Report", "Other"};
// How to respond: as shown, and as posted (the value the feedback script
// has always received).
struct ResponseChoice {
    const char* shown;
    const char* posted;
};
// The index of an entry is also its index in the ResponseType choice, which GetValues uses to find
// the posted text; the shown and posted texts differ only in spacing.
const ResponseChoice kResponseTypes[] = {
    {"No response needed", "No response needed"},
    {"Email", "Email"},
    {"Telephone (morning is best)", "Telephone(morning is best)"},
    {"Telephone (midday is best)", "Telephone(mid day is best)"},
    {"Telephone (afternoon is best)", "Telephone(afternoon is best)"},
};

// The gauge counts in thousandths: 2,000,000 of 8,000,000 bytes sent sets it to 250.
constexpr int kGaugeRange = 1000;

// wx strings hold the form's text, while the functions it calls take UTF-8 std::strings.
wxString wx(const std::string& s) { return wxString::FromUTF8(s); }
std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }

// Decimal megabytes with one decimal place: 2500000 bytes gives "2.5".
std::string megabytes(uint64_t bytes) { return strprintf("%.1f", bytes / 1e6); }

wxStaticText* label(wxWindow* parent, const char* text) { return new wxStaticText(parent, wxID_ANY, text); }

wxTextCtrl* field(wxWindow* parent, int width) {
    // Enter moves to the next field: as the default button, Cancel would
    // otherwise take it and throw the form away.
    auto* t = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(width, -1), wxTE_PROCESS_ENTER);
    // Navigate() moves the focus to the next control in Tab order.
    t->Bind(wxEVT_TEXT_ENTER, [t](wxCommandEvent&) { t->Navigate(); });
    return t;
}

template <typename Entries>
wxChoice* choice(wxWindow* parent, const Entries& entries) {
    auto* c = new wxChoice(parent, wxID_ANY);
    for (const auto& e : entries) c->Append(e);
    // The first entry starts selected, so GetSelection() has a valid index from the start.
    c->SetSelection(0);
    return c;
}

// A label above its field, the field as wide as its cell.
wxSizer* column(wxStaticText* l, wxWindow* f) {
    auto* s = new wxBoxSizer(wxVERTICAL);
    s->Add(l, 0, wxALL, 2);
    s->Add(f, 0, wxALL | wxEXPAND, 2);
    return s;
}

}  // namespace

std::optional<AttachmentRefusal> checkAttachment(const std::string& path) {
    std::error_code ec;
    // The error code form returns false instead of throwing, so a path that cannot be read counts
    // as missing.
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec)) {
        return AttachmentRefusal{"Invalid Path",
                                 "The path you input is not a valid path:\n" + escapeControls(path) +
                                     "\nNo file of that name exists. Please double check the path to your file and "
                                     "retry.\n\nIf this error persists, contact Orvane Devices if you require "
                                     "further assistance."};
    }
    const uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
    // A failed size lookup is refused as too large as well. The limit is exclusive: 7999999 bytes
    // pass, and 8000000 are refused.
    if (ec || size >= kAttachmentLimit) {
        return AttachmentRefusal{"File Too Large",
                                 "This file is too large to be sent via email. Please contact Orvane Devices\n"
                                 " if you require further assistance."};
    }
    return std::nullopt;
}

std::optional<AttachmentRefusal> checkFeedbackForm(const FeedbackValues& values) {
    // The checks run in this order and the first that fails is the one reported, so a missing
    // feedback text hides every other problem.
    if (trim(values.feedback).empty()) {
        return AttachmentRefusal{"Feedback Missing",
                                 "Please describe your feedback in the large field before sending it."};
    }
    // rtype holds the posted text, so the comparisons use the posted values. The prefix test below
    // matches all three telephone entries.
    if (values.rtype == "Email" && trim(values.email).empty()) {
        return AttachmentRefusal{"Email Address Missing",
                                 "You asked to be answered by email: please enter your email address, or choose "
                                 "another way to respond."};
    }
    if (values.rtype.rfind("Telephone", 0) == 0 && trim(values.telephone).empty()) {
        return AttachmentRefusal{"Telephone Number Missing",
                                 "You asked to be answered by telephone: please enter your telephone number, or "
                                 "choose another way to respond."};
    }
    // An e-mail address that is given is checked even when the chosen response is not Email.
    if (!trim(values.email).empty() && !looksLikeEmail(trim(values.email))) {
        return AttachmentRefusal{"Invalid Email Address",
                                 "\"" + escapeControls(trim(values.email)) +
                                     "\" is not an email address. Please enter it in the form name@example.com, "
                                     "or leave the field empty."};
    }
    return std::nullopt;
}

bool looksLikeEmail(const std::string& address) {
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos) return false;
    if (address.find_first_of(" \t\r\n,;<>\"") != std::string::npos) return false;
    const std::string domain = address.substr(at + 1);
    const size_t dot = domain.find('.');
    return dot != std::string::npos && dot > 0 && domain.back() != '.' && domain.find("..") == std::string::npos;
}

std::string logFilesNote(const std::vector<std::string>& logPaths) {
    std::vector<std::string> shown;
    for (const std::string& path : logPaths) {
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::u8path(path);
        const uintmax_t size = std::filesystem::file_size(p, ec);
        // A path is left out when its size cannot be read or when it is not a regular file.
        if (ec || !std::filesystem::is_regular_file(p, ec)) continue;
        // Decimal units: 999 gives "999 bytes", 1500 gives "1.5 kB" and 2500000 gives "2.5 MB".
        const std::string amount = size < 1000      ? strprintf("%llu bytes", static_cast<unsigned long long>(size))
                                   : size < 1000000 ? strprintf("%.1f kB", size / 1e3)
                                                    : strprintf("%.1f MB", size / 1e6);
        shown.push_back(p.filename().u8string() + " (" + amount + ")");
    }
    if (shown.empty()) return "No log file has been written yet, so none is sent with your feedback.";
    std::string list;
    for (size_t i = 0; i < shown.size(); ++i) {
        // Joins the names as "a, b and c": commas between them, and "and" before the last one.
        if (i) list += i + 1 == shown.size() ? " and " : ", ";
        list += shown[i];
    }
    return std::string(shown.size() == 1 ? "The utility's log file " : "The utility's log files ") + list +
           (shown.size() == 1 ? " is" : " are") + " sent with your feedback, to help find the problem.";
}

FeedbackDialog::FeedbackDialog(wxWindow* parent, std::string softwareName_, std::vector<std::string> logPath_,
                               const FeedbackContact& contact)
    : wxDialog(parent, wxID_ANY, "Send Feedback to Orvane", wxDefaultPosition, wxSize(512, 512),
               wxSYSTEM_MENU | wxCAPTION | wxCLOSE_BOX),
      softwareName(std::move(softwareName_)),
      logPath(std::move(logPath_)),
      serverUrl(maker().serverUrl) {
    // The maker's server address from the initialiser applies only when the parent is not a
    // MainGUI.
    if (auto* frame = dynamic_cast<MainGUI*>(parent)) {
        if (frame->defaultIcon.IsOk()) SetIcon(frame->defaultIcon);
        serverUrl = frame->serverUrl;
    }
    layoutForm();
    // ChangeValue sends no text event, and the wxEVT_TEXT handler is bound only below in any case.
    ContactName->ChangeValue(wx(contact.name));
    Email->ChangeValue(wx(contact.email));
    Telephone->ChangeValue(wx(contact.telephone));
    // Taken after the contact details are filled in, so the prefilled details do not count as
    // edits in edited().
    opened_ = GetValues();
    // showProgress runs on the GUI thread on each tick of the timer, which startSending starts.
    progressTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { showProgress(); });
    Bind(wxEVT_CLOSE_WINDOW, &FeedbackDialog::OnClose, this);
    // Whatever is typed or chosen may complete the form, or no longer.
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        e.Skip();
        updateDefaultButton();
    });
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        e.Skip();
        updateDefaultButton();
    });
    // Sets the starting state: a form that opens empty has no feedback text, so Send is not the
    // default button.
    updateDefaultButton();
    Centre();
}

FeedbackDialog::~FeedbackDialog() {
    // Stopping the timer first keeps showProgress from running on a dialog that is being
    // destroyed.
    progressTimer_.Stop();
    if (work_.valid()) {
        // The worker's lambda uses this dialog, so the destructor asks the upload to stop and
        // waits for it before the members go away.
        stopRequested_ = true;
        work_.wait();
    }
}

void FeedbackDialog::layoutForm() {
    // Made top to bottom, which is also the order of the Tab key.
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(contactGrid(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    wxStaticText* feedbackLabel = label(this, "Please describe the feedback below");
    Feedback = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 150), wxTE_MULTILINE);
    main->Add(column(feedbackLabel, Feedback), 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    main->Add(attachmentRows(), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    wxStaticText* destinationLabel = label(this, "Send the feedback to my Orvane Representative's email address");
    Destination = field(this, -1);
    Destination->SetValue(wx(maker().supportEmail));
    main->Add(column(destinationLabel, Destination), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    main->Add(buttonRow(), 0, wxEXPAND | wxALL, 10);

    // By identifier on the form, so that the clicks the dialog makes up itself
    // (Escape, say) reach the same handlers.
    Bind(wxEVT_BUTTON, &FeedbackDialog::OnSend, this, wxID_OK);
    // Escape presses the wxID_CANCEL button, so Escape also asks before it discards the form.
    Bind(wxEVT_BUTTON, &FeedbackDialog::OnCANCEL, this, wxID_CANCEL);
    FileButton->Bind(wxEVT_BUTTON, &FeedbackDialog::OnFileButton, this);

    SetSizer(main);
    // Fit sizes the dialog while the progress row is still shown.
    Fit();
    // Hidden only now: the fitted size keeps room for the progress row.
    sendingText->Hide();
    sendingGauge->Hide();
}

wxSizer* FeedbackDialog::contactGrid() {
    wxStaticText* nameLabel = label(this, "Name");
    ContactName = field(this, 160);
    wxStaticText* companyLabel = label(this, "Company Name");
    Company = field(this, 160);
    wxStaticText* emailLabel = label(this, "Email Address");
    Email = field(this, 160);
    wxStaticText* telephoneLabel = label(this, "Telephone");
    Telephone = field(this, 160);
    wxStaticText* typeLabel = label(this, "Type of feedback");
    FeedbackType = choice(this, kFeedbackTypes);
    wxStaticText* respondLabel = label(this, "Please respond via");
    std::vector<wxString> responses;
    // Only the shown texts go into the control, in table order, so a selection index matches
    // kResponseTypes.
    for (const ResponseChoice& r : kResponseTypes) responses.push_back(r.shown);
    ResponseType = choice(this, responses);

    // One grid of two equal columns for the short fields; the long ones
    // span both, on the same left and right edges.
    auto* grid = new wxFlexGridSizer(2, wxSize(10, 0));
    grid->AddGrowableCol(0, 1);
    grid->AddGrowableCol(1, 1);
    grid->Add(column(nameLabel, ContactName), 0, wxEXPAND);
    grid->Add(column(companyLabel, Company), 0, wxEXPAND);
    grid->Add(column(emailLabel, Email), 0, wxEXPAND);
    grid->Add(column(telephoneLabel, Telephone), 0, wxEXPAND);
    grid->Add(column(typeLabel, FeedbackType), 0, wxEXPAND);
    grid->Add(column(respondLabel, ResponseType), 0, wxEXPAND);
    return grid;
}

wxSizer* FeedbackDialog::attachmentRows() {
    // The 8 MB in the label matches kAttachmentLimit, which checkAttachment enforces.
    wxStaticText* attachLabel = label(this, "Send the following file (must be smaller than 8 MB):");
    Attach = field(this, 200);
    FileButton = new wxButton(this, wxID_ANY, "Select File");
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    fileRow->Add(Attach, 1, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    fileRow->Add(FileButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    // Worked out once, when the form is built: log files written later are not listed.
    logNote = new wxStaticText(this, wxID_ANY, wx(logFilesNote(logPath)));
    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(attachLabel, 0, wxALL, 2);
    rows->Add(fileRow, 0, wxEXPAND);
    rows->Add(logNote, 0, wxALL, 2);
    return rows;
}

wxSizer* FeedbackDialog::buttonRow() {
    // While sending, what has gone out so far stands at the left of the
    // buttons (its place kept when hidden, so the form does not jump).
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    sendingText = new wxStaticText(this, wxID_ANY, "Sending...");
    sendingGauge = new wxGauge(this, wxID_ANY, kGaugeRange, wxDefaultPosition, wxSize(-1, 16));
    bottom->Add(sendingText, 0, wxALIGN_CENTER_VERTICAL | wxALL | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 2);
    bottom->Add(sendingGauge, 1, wxALIGN_CENTER_VERTICAL | wxALL | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 2);

    // The standard IDs let the Binds by ID in layoutForm catch these buttons, and let
    // wxStdDialogButtonSizer order them for the platform.
    sendButton = new wxButton(this, wxID_OK, "Send");
    cancelButton = new wxButton(this, wxID_CANCEL);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(sendButton);
    buttons->AddButton(cancelButton);
    buttons->Realize();
    bottom->Add(buttons, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    return bottom;
}

FeedbackValues FeedbackDialog::GetValues() const {
    FeedbackValues v;
    v.name = utf8(ContactName->GetValue());
    v.company = utf8(Company->GetValue());
    v.email = utf8(Email->GetValue());
    v.telephone = utf8(Telephone->GetValue());
    v.ftype = utf8(FeedbackType->GetStringSelection());
    const int response = ResponseType->GetSelection();
    // wxNOT_FOUND (-1) or any index outside the table gives an empty rtype, which matches no way
    // to respond in checkFeedbackForm.
    v.rtype =
        response >= 0 && response < static_cast<int>(std::size(kResponseTypes)) ? kResponseTypes[response].posted : "";
    v.feedback = utf8(Feedback->GetValue());
    v.file = utf8(Attach->GetValue());
    v.destination = utf8(Destination->GetValue());
    return v;
}

void FeedbackDialog::OnFileButton(wxCommandEvent& /*event*/) {
    const std::string path = askopenfilename("", std::string(), "Choose a file");
    // An empty path means the file chooser was cancelled, so the field keeps its old value.
    if (path.empty()) return;
    Attach->SetValue(wx(path));
    // Puts the cursor at the end so the file name of a long path stays visible.
    Attach->SetInsertionPointEnd();
}

void FeedbackDialog::OnSend(wxCommandEvent& /*event*/) {
    // Send is disabled during an upload, but this guard still blocks a second submission if the
    // handler runs anyway.
    if (sending()) return;
    FeedbackValues values = GetValues();
    if (auto missing = checkFeedbackForm(values)) {
        showerror(missing->title, missing->text, this);
        return;
    }
    if (trim(values.file).empty()) {
        // A path of blanks only means no attachment, so checkAttachment never sees it.
        values.file.clear();  // blanks alone: no attachment
    } else if (auto refusal = checkAttachment(values.file)) {
        showerror(refusal->title, refusal->text, this);
        return;
    }
    startSending(std::move(values));
}

bool FeedbackDialog::edited() const {
    const FeedbackValues now = GetValues();
    return now.name != opened_.name || now.company != opened_.company || now.email != opened_.email ||
           now.telephone != opened_.telephone || now.ftype != opened_.ftype || now.rtype != opened_.rtype ||
           now.feedback != opened_.feedback || now.file != opened_.file || now.destination != opened_.destination;
}

void FeedbackDialog::updateDefaultButton() {
    if (!sendButton || sending()) return;
    const bool complete = !checkFeedbackForm(GetValues());
    // Nothing changes when the default button already matches the form's state.
    if (complete == (GetDefaultItem() == sendButton)) return;
    if (complete) {
        sendButton->SetDefault();
        return;
    }
    SetDefaultItem(nullptr);
#ifdef __WXGTK__
    // GTK keeps its own default widget, which Return would still press.
    gtk_window_set_default(GTK_WINDOW(GetHandle()), nullptr);
#endif
    // Redraws the button so that it no longer looks like the default.
    sendButton->Refresh();
}

bool FeedbackDialog::discardAgreed() {
    if (!edited()) return true;
    return askyesno("Discard Feedback", "Discard this feedback?\nWhat you typed in the form will be lost.", this,
                    YesDoes::Destroys);
}

void FeedbackDialog::OnCANCEL(wxCommandEvent& /*event*/) {
    // During an upload, Cancel stops the upload instead of closing the form; the form ends later,
    // in finishSending.
    if (sending()) {
        stopSending();
    } else if (discardAgreed()) {
        finish(kFeedbackCancelled);
    }
}

void FeedbackDialog::OnClose(wxCloseEvent& event) {
    if (sending()) {
        // The form ends once the upload has stopped.
        if (event.CanVeto()) event.Veto();
        stopSending();
        return;
    }
    // A close that cannot be vetoed skips the question and ends the form at once.
    if (event.CanVeto() && !discardAgreed()) {
        event.Veto();
        return;
    }
    finish(kFeedbackCancelled);
}

void FeedbackDialog::startSending(FeedbackValues values) {
    // Each submission starts from cleared flags and counters, so nothing carries over from an
    // earlier submission.
    stopRequested_ = false;
    stoppedByUser_ = false;
    refusedAsTooLarge_ = false;
    bytesSent_ = 0;
    bytesTotal_ = 0;
    // Every input and Send are disabled. Cancel stays enabled, so the user can stop the upload.
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{ContactName, Company, Email, Telephone, FeedbackType, ResponseType, Feedback,
                                          Attach, FileButton, Destination, sendButton}) {
        w->Disable();
    }
    sendingText->SetLabel("Sending...");
    sendingGauge->SetValue(0);
    sendingText->Show();
    sendingGauge->Show();
    Layout();
    cancelButton->SetFocus();
    progressTimer_.Start(100);
    // While work_ holds the future, sending() is true. The worker reports an exception as an
    // unsent submission. CallAfter moves the completion to the GUI thread.
    work_ = runAsync(
        [this, values = std::move(values)] {
            try {
                return sendFeedback(values);
            } catch (const std::exception& e) {
                logLine(std::string("Feedback: sending failed: ") + e.what());
                return false;
            }
        },
        [this](bool sent) { CallAfter([this, sent] { finishSending(sent); }); });
}

void FeedbackDialog::stopSending() {
    // Runs only once per upload. The worker polls stopRequested_ through options.cancelled in
    // callScript.
    if (stopRequested_) return;
    stopRequested_ = true;
    cancelButton->Disable();
    sendingText->SetLabel("Cancelling...");
    Layout();
}

void FeedbackDialog::showProgress() {
    // Once a stop is requested, the timer leaves the "Cancelling..." label in place.
    if (stopRequested_) return;
    const uint64_t total = bytesTotal_, sent = bytesSent_;
    // The total stays 0 until the first progress report, and dividing by it would fail.
    if (total == 0) return;
    // Capping sent at total keeps the gauge within its range. For example, 2000000 of 8000000
    // bytes sets the gauge to 250 and the label to "Sending... 2.0 of 8.0 MB".
    sendingGauge->SetValue(static_cast<int>(kGaugeRange * std::min(sent, total) / total));
    sendingText->SetLabel(wx("Sending... " + megabytes(sent) + " of " + megabytes(total) + " MB"));
    Layout();
}

void FeedbackDialog::finishSending(bool sent) {
    progressTimer_.Stop();
    // After get() the future is no longer valid, so sending() becomes false before the form ends.
    work_.get();
    finish(sent ? kFeedbackSent : kFeedbackFailed);
}

void FeedbackDialog::finish(int result) {
    // finish() ends the form in either mode: EndModal when it is shown modally, otherwise the
    // result is stored and the form is hidden.
    if (IsModal()) {
        EndModal(result);
    } else {
        SetReturnCode(result);
        Hide();
    }
}

bool FeedbackDialog::sendFeedback(const FeedbackValues& values) { return contactOrvane(values); }

bool FeedbackDialog::contactOrvane(const FeedbackValues& values) {
    const FeedbackForm form = buildFeedbackForm(values, softwareName, GetServicePack(), logPath);
    const ScriptAnswer answer = callScript(serverUrl, kFeedbackScript, form, "POST");
    // These flags are set on the worker thread; stoppedByUser() and refusedAsTooLarge() read them
    // after the upload.
    if (answer.cancelled) stoppedByUser_ = true;
    if (answer.status == 413) refusedAsTooLarge_ = true;
    if (!answer.text.empty() && !isScriptCompleted(answer.text)) {
        // Only the first 200 characters of the unexpected answer go into the log.
        logLine("Feedback: the script answered \"" + answer.text.substr(0, 200) + "\", not that it took the feedback");
    }
    return isScriptCompleted(answer.text);
}

ScriptAnswer FeedbackDialog::callScript(const std::string& server, const std::string& name, const FeedbackForm& args,
                                        const std::string& type) {
    if (type != "POST") {
        logLine("Feedback: a form with files can only be posted, not sent by " + type);
        return {};
    }
    HttpOptions options = scriptOptions();
    options.userAgent = feedbackUserAgent();
    // Called on the worker thread: the two atomics pass the byte counts to showProgress on the GUI
    // thread.
    options.progress = [this](uint64_t sent, uint64_t total) {
        bytesTotal_ = total;
        bytesSent_ = sent;
    };
    options.cancelled = [this] { return stopRequested_.load(); };
    return callScriptMultipart(server, name, args, options);
}

// The qualified name calls the namespace function; an unqualified call here would find this member
// and call itself.
std::string FeedbackDialog::GetServicePack() const { return orva::GetServicePack(); }

}  // namespace orva
