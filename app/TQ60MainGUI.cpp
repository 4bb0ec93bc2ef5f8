/*
 * Builds and runs the utility's main window: the widgets, the menu handlers, and the comm gate
 * through which each device command passes. checkComm takes the CommLock and disables the buttons,
 * then initComm opens the link, checks the firmware, prepares the clock and remembers the port.
 * The command runs, and closeLink and finishComm then restore the window and release the lock
 * before any failure is reported. Status lines pass through updateStatus, which logs, labels,
 * clamps the gauge and repaints. OnFindInstrument searches on a worker thread and queues its
 * status lines under a mutex. OnClose works with closeWhenIdle_ so that a running command or
 * viewer export ends before the window goes.
 */
#include "TQ60MainGUI.h"

#include "AssetManager.h"
#include "Background.h"
#include "Browser.h"
#include "ChoiceOpening.h"
#include "Connection.h"
#include "DataViewer.h"
#include "DeviceCommands.h"
#include "Download.h"
#include "DownloadFile.h"
#include "Failure.h"
#include "FileDialog.h"
#include "FindInstrument.h"
#include "FirmwareCheck.h"
#include "LocalTime.h"
#include "LogFileIO.h"
#include "PortMemory.h"
#include "PortScan.h"
#include "PreferencesGUI.h"
#include "ReportedError.h"
#include "SimpleMessage.h"
#include "TQ60UtilityMenu.h"
#include "TQInfoGUI.h"
#include "UtilityPrefs.h"
#include "orvaLogging.h"
#include "orvasecond.h"
#include "version.h"

#include <atomic>
#include <ctime>
#include <filesystem>
#include <mutex>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace tq60 {

// Builds the timestamp by hand with fixed English names, so log lines do not follow the user's
// locale. tm_wday 0 is Sunday and tm_mon 0 is January, which index the two tables; tm_year counts
// from 1900, so 110 prints as 2010.
void simpleLog(const std::string& msg) {
    std::time_t now = std::time(nullptr);
    const std::tm local = orva::localTime(now);
    // asctime form, in the POSIX locale: "Wed Apr  7 10:49:57 2010"
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "%2d" pads the day with a space to two columns, so the 7th prints as " 7", as in the sample
    // above.
    orva::logLine(orva::strprintf("%s %s %2d %02d:%02d:%02d %d: %s", days[local.tm_wday], months[local.tm_mon],
                                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900,
                                  msg.c_str()));
}

// The bullets are read back with FromUTF8 when the label is built, so this text is taken as UTF-8.
const char* const TQ60MainGUI::textInfo =
    "\u2022 Download measurement data to your computer.\n"
    "\u2022 Erase data stored in the TQ-60.\n"
    "\u2022 Set the date and time.\n"
    "\u2022 Retrieve status information.";

// Static because the base class needs the identity in the constructor's initializer list, before
// any member of this class exists.
orva::AppIdentity TQ60MainGUI::appIdentity() {
    orva::AppIdentity id;
    id.title = kAppTitle;
    id.short_name = "TQ60";
    id.long_name = "TQ60Utility";
    id.icon_name = "tq60.ico";
    id.helpfile = "tq60.htb";
    id.big_logo = "TQ60Logo.png";
    id.AppId = "{6C1E2F0A-93B4-4D57-A8E2-5F0B7C3D9A61}";
    id.version = tq60::utilityVersion();
    return id;
}

// A non-empty serverUrl from the seams replaces the inherited default before construct() runs, so
// everything built during construction sees it.
TQ60MainGUI::TQ60MainGUI(CommSeams seams) : orva::MainGUI(appIdentity()), seams_(std::move(seams)) {
    if (!seams_.serverUrl.empty()) serverUrl = seams_.serverUrl;
    construct();
    Bind(wxEVT_CLOSE_WINDOW, &TQ60MainGUI::OnClose, this);
}

TQ60MainGUI::~TQ60MainGUI() = default;

orva::PrefsMap TQ60MainGUI::getDefaultPrefs() { return defaultPreferences(); }

void TQ60MainGUI::registerMenuHandlers() {
    // Adapts a member-function pointer into a callable that the menu tree can look up by name;
    // each name must match one used by the menu tree.
    auto add = [this](const char* name, void (TQ60MainGUI::*handler)(wxCommandEvent&)) {
        menuHandlers_.add(name, [this, handler](wxCommandEvent& e) { (this->*handler)(e); });
    };
    add("download", &TQ60MainGUI::download);
    add("OnEraseData", &TQ60MainGUI::OnEraseData);
    add("OnSetTime", &TQ60MainGUI::OnSetTime);
    add("OnViewInformation", &TQ60MainGUI::OnViewInformation);
    add("OnFirmwareUpdates", &TQ60MainGUI::OnFirmwareUpdates);
    add("OnOpenRecordFile", &TQ60MainGUI::OnOpenRecordFile);
    add("OnFindInstrument", &TQ60MainGUI::OnFindInstrument);
    add("OnQuit", &TQ60MainGUI::OnQuit);
    add("OnAbout", &TQ60MainGUI::OnAbout);
    add("OnFeedback", &TQ60MainGUI::OnFeedback);
    // These two handlers take a pointer to the event rather than a reference, so they are wrapped
    // by hand.
    menuHandlers_.add("OnHelp", [this](wxCommandEvent& e) { OnHelp(&e); });
    menuHandlers_.add("OnCheckSoftwareUpdates", [this](wxCommandEvent& e) { OnCheckSoftwareUpdates(&e); });
    add("OnPreferencesMenu", &TQ60MainGUI::OnPreferencesMenu);
}

orva::MenuData TQ60MainGUI::getMenuText() {
    // The handlers are registered first because the menu tree is given &menuHandlers_ to resolve
    // its names. TQ60Menu keeps the tree alive for as long as the menu bar uses it.
    registerMenuHandlers();
    TQ60Menu = std::make_unique<orva::MenuNode>(TQ60MainMenu(), nullptr, nullptr, &menuHandlers_);
    return TQ60Menu->getMenuDataStructure();
}

void TQ60MainGUI::InitWindows() { createAboutWindow("About " + identity().title); }

std::vector<std::string> TQ60MainGUI::listPorts() const {
    // A test or demo seam overrides the system's serial port list.
    return seams_.portList ? seams_.portList() : orva::portList();
}

void TQ60MainGUI::OnAddWidgets(wxPanel* panel_, wxBoxSizer* sizer) {
    panel = panel_;
    // Opens the gate once the widgets exist; no command can start before this.
    comm_lock.release();

    auto* titleRow = new wxBoxSizer(wxHORIZONTAL);
    wxBitmap logo;
    // A missing logo resource only drops the picture: the exception is logged, and a bitmap that
    // fails to load is not ok, so it is skipped.
    try {
        logo = wxBitmap(wxString::FromUTF8(orva::getResource(asset_loc, "logo.png")), wxBITMAP_TYPE_PNG);
    } catch (const std::exception& e) {
        simpleLog(std::string("could not load the logo: ") + e.what());
    }
    if (logo.IsOk()) titleRow->Add(new wxStaticBitmap(panel, wxID_ANY, logo), 0, wxALL, 10);
    auto* title = new wxStaticText(panel, wxID_ANY, "TQ-60 Utility");
    title->SetFont(wxFontInfo(18).Family(wxFONTFAMILY_SWISS).Bold());
    titleRow->Add(title, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(titleRow);

    auto* useLabel = new wxStaticText(panel, wxID_ANY, "Use the TQ-60 Utility to:");
    useLabel->SetFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS).Bold());
    sizer->Add(useLabel, 0, wxLEFT, 5);
    sizer->Add(new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(textInfo)), 0, wxALL, 10);
    sizer->Add(new wxStaticText(panel, wxID_ANY, "Use computer communications port:"), 0, wxLEFT, 5);

    auto* portRow = new wxBoxSizer(wxHORIZONTAL);
    portCH = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxSize(250, -1));
    // The entries are read once and used both to fill the choice and to look up the remembered
    // port, so the returned index matches positions in the choice.
    const std::vector<std::string> entries = listPorts();
    for (const auto& entry : entries) portCH->Append(wxString::FromUTF8(entry));
    // The port last used, when it is there (its adapter found by its USB
    // serial number even under another number); else the first.
    const std::optional<size_t> remembered = rememberedEntry(entries, rememberedPort(identity().title),
                                                             [this](const std::string& e) { return usbSerialOf(e); });
    if (remembered) portCH->SetSelection(static_cast<int>(*remembered));
    else if (portCH->GetCount() > 0) portCH->SetSelection(0);
    // Re-reads the ports each time the list opens, so adapters plugged in since start appear.
    orva::onChoiceOpening(portCH, [this] { refreshPorts(); });
    portRow->Add(portCH, 0, wxALIGN_CENTER_VERTICAL);
    findbtn = new wxButton(panel, wxID_ANY, "Find...");
    findbtn->SetToolTip("Ask every port whether a TQ-60 answers there");
    findbtn->Bind(wxEVT_BUTTON, &TQ60MainGUI::OnFindInstrument, this);
    portRow->Add(findbtn, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    sizer->Add(portRow, 0, wxLEFT | wxRIGHT, 5);

    // NO_AUTORESIZE keeps each new status from resizing the layout; ELLIPSIZE_END cuts longer text
    // with an ellipsis.
    statusText = new wxStaticText(panel, wxID_ANY, "Status: Ready", wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    // Wide enough for a download's progress line, so that it is not cut.
    const wxString longest = "Status: 59 seconds remaining - 9999 of 9999 entries";
    statusText->SetMinSize(wxSize(statusText->GetTextExtent(longest).x, -1));
    sizer->Add(statusText, 0, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 5);

    // A range of 100 lets updateStatus use a percent directly as the gauge value.
    progressbar = new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, wxSize(250, 25));
    sizer->Add(progressbar, 0, wxLEFT | wxRIGHT, 5);

    addFrameButtons(panel, sizer);

    // Fitting the panel and then the frame sizes the window to the widgets just added.
    sizer->Fit(panel);
    Fit();
}

void TQ60MainGUI::addFrameButtons(wxPanel* p, wxBoxSizer* sizer) {
    sizer->Add(new wxStaticLine(p, wxID_ANY), 0, wxEXPAND | wxTOP, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    erasebtn = new wxButton(p, wxID_ANY, "Erase");
    cancelbtn = new wxButton(p, wxID_ANY, "Cancel");
    downloadbtn = new wxButton(p, wxID_ANY, "Download");
    erasebtn->Bind(wxEVT_BUTTON, &TQ60MainGUI::OnEraseData, this);
    cancelbtn->Bind(wxEVT_BUTTON, &TQ60MainGUI::cancel, this);
    downloadbtn->Bind(wxEVT_BUTTON, &TQ60MainGUI::download, this);
    // No command runs at start; checkComm enables Cancel and finishComm disables it again.
    cancelbtn->Disable();
    for (wxButton* b : {erasebtn, cancelbtn, downloadbtn}) row->Add(b, 0, wxALL, 5);
    sizer->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
    // The keyboard goes top-down: port list, Find, Download, Erase, Cancel;
    // Download has the focus at start.
    downloadbtn->MoveAfterInTabOrder(findbtn);
    erasebtn->MoveAfterInTabOrder(downloadbtn);
    cancelbtn->MoveAfterInTabOrder(erasebtn);
    downloadbtn->SetDefault();
    downloadbtn->SetFocus();
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        // Not when the keyboard has meanwhile gone to another window (a
        // dialog opened at once): that would take it away from there.
        if (e.IsShown()) {
            // Deferred so the focus is set after the show has been processed.
            CallAfter([this] {
                wxWindow* focus = wxWindow::FindFocus();
                // A disabled Download cannot take the focus, so it is skipped while a command
                // runs.
                if (downloadbtn->IsEnabled() && (!focus || wxGetTopLevelParent(focus) == this)) downloadbtn->SetFocus();
            });
        }
        e.Skip();
    });
}

void TQ60MainGUI::updateStatus(double percent, const std::string& message) {
    simpleLog(message);
    statusText->SetLabel(wxString::FromUTF8("Status: " + message));
    int value = static_cast<int>(percent);
    if (value < 0) value = 0;
    if (value > progressbar->GetRange()) value = progressbar->GetRange();
    progressbar->SetValue(value);
    // The command holds the GUI thread between yields: paint now.
    progressbar->Refresh();
    progressbar->Update();
    Refresh();
    Update();
    // Observers get the clamped gauge value, not the raw percent.
    if (onStatus) onStatus(value, message);
}

void TQ60MainGUI::progressBarCallback(double percent, double eta, std::pair<int, int> ratio) {
    // progressStatus turns percent, time left and the done/total pair into a gauge value and a
    // message, such as the remaining-time line whose width the status text was sized for.
    const auto [gauge, message] = progressStatus(percent, eta, ratio);
    updateStatus(gauge, message);
}

StatusFn TQ60MainGUI::statusLine() {
    // The returned function captures this, so it is only valid while the window lives.
    return [this](double gauge, const std::string& message) { updateStatus(gauge, message); };
}

void TQ60MainGUI::show(const Notice& notice) {
    // overWindow decides whether the box is owned by this window or stands alone.
    wxWindow* parent = notice.overWindow ? this : nullptr;
    switch (notice.kind) {
    case Notice::Kind::Info: orva::showinfo(notice.title, notice.text, parent); break;
    case Notice::Kind::Warning: orva::showwarning(notice.title, notice.text, parent); break;
    case Notice::Kind::Error: orva::showerror(notice.title, notice.text, parent); break;
    }
}

bool TQ60MainGUI::ask(const Question& question) {
    return orva::askyesno(question.title, question.text, this, question.yesDoes);
}

void TQ60MainGUI::show(const Notice& notice, const std::vector<orva::BoxAction>& actions) {
    // With no extra buttons, the plain box is used.
    if (actions.empty()) return show(notice);
    // Indexed by the numeric value of Kind, so this order must match the enum's order Info,
    // Warning, Error.
    static const long icons[] = {wxICON_INFORMATION, wxICON_WARNING, wxICON_ERROR};
    orva::showmessageWithActions(notice.title, notice.text, wxOK | icons[static_cast<int>(notice.kind)], actions,
                                 notice.overWindow ? this : nullptr);
}

bool TQ60MainGUI::ask(const Question& question, const std::vector<orva::BoxAction>& actions) {
    if (actions.empty()) return ask(question);
    const std::optional<int> answer = orva::showmessageWithActions(
        question.title, question.text, orva::questionStyle(question.yesDoes), actions, this);
    // A box closed without an answer gives nullopt, which counts as No.
    return answer && *answer == wxID_YES;
}

std::vector<orva::BoxAction> TQ60MainGUI::downloadActions(const DownloadOutcome& outcome) {
    std::vector<orva::BoxAction> actions;
    // View Data is offered only when the outcome says it has records to show.
    if (outcome.viewable()) actions.push_back(viewDataAction(outcome));
    std::error_code ec;
    // The error_code overload makes a filesystem error count as "no file" instead of throwing, so
    // Show in Folder is simply left out.
    if (!outcome.path.empty() && std::filesystem::exists(std::filesystem::u8path(outcome.path), ec)) {
        // The folder address is computed once, when the action is made, and captured by value.
        // Returning nullptr means no window was opened.
        actions.push_back({"Show in Folder", [address = folderAddress(outcome.path)]() -> wxWindow* {
                               simpleLog("Show in Folder: " + address);
                               orva::openInBrowser(address);
                               return nullptr;
                           }});
    }
    return actions;
}

orva::BoxAction TQ60MainGUI::viewDataAction(const DownloadOutcome& outcome) {
    // The records are converted once, when the action is made, and captured by value with the
    // path. Each press opens a new DataViewer child of this window and returns it.
    return {"View Data", [this, path = outcome.path, file = downloadedRecords(outcome.tables)] {
                simpleLog("View Data: " + path);
                auto* viewer = new DataViewer(this, path, file, pref(prefs::timeFormat));
                viewer->Show();
                return viewer;
            }};
}

void TQ60MainGUI::cancel(wxCommandEvent& /*event*/) {
    simpleLog("User clicked cancel!");
    // Only sets the flag: commands poll it through the link's checkCancel hook, and the find loop
    // copies it into its stop flag.
    cancelled = true;
}

void TQ60MainGUI::OnCommChoice(wxMouseEvent& event) {
    refreshPorts();
    event.Skip();  // let the list open
}

void TQ60MainGUI::refreshPorts() {
    wxString selected = portCH->GetStringSelection();
    portCH->Clear();
    for (const auto& entry : listPorts()) portCH->Append(wxString::FromUTF8(entry));
    // The text match is case-sensitive. When the old port is gone, wxNOT_FOUND clears the
    // selection instead of silently picking another port.
    int index = selected.empty() ? wxNOT_FOUND : portCH->FindString(selected, true);
    portCH->SetSelection(index);
}

bool TQ60MainGUI::checkComm(const std::function<void()>& command, std::optional<Task> task) {
    simpleLog("started checkComm");
    // A refused gate returns false before any widget or state is touched.
    if (!comm_lock.tryAcquire()) {
        simpleLog("Sorry, locked!");
        return false;
    }
    // Recorded so that OnClose knows what to ask about while this command runs.
    task_ = task;
    simpleLog("Attempting comm init!!!!!");
    cancelled = false;
    cancelbtn->Enable();
    downloadbtn->Disable();
    erasebtn->Disable();
    findbtn->Disable();

    bool ran = false;
    bool opened = false;
    std::exception_ptr failure;
    // Exceptions from opening or from the command are held, not propagated, so closeLink and
    // finishComm always run first. The report then appears with the buttons back and the status at
    // "Ready".
    try {
        opened = initComm();
        if (opened) {
            command();
            // Only set when the command returns normally, so the result is false for a refused
            // gate, a failed open or a thrown failure.
            ran = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    closeLink();
    finishComm();
    if (failure) {
        simpleLog(opened ? "failure in the command" : "failure while opening the connection");
        reportFailure(failure);
    }
    return ran;
}

void TQ60MainGUI::closeLink() {
    if (!comm) return;
    try {
        // A close error is logged rather than thrown because this runs during cleanup. Resetting
        // comm lets later code, such as handleUpdatePrefs, see that no connection is open.
        comm->close();
    } catch (const std::exception& e) {
        simpleLog(std::string("closing the port failed: ") + e.what());
    }
    comm.reset();
}

void TQ60MainGUI::reportFailure(std::exception_ptr failure) {
    try {
        // Rethrown only to test its type: a ReportedError was already shown to the user and is
        // just logged.
        std::rethrow_exception(failure);
    } catch (const orva::ReportedError& e) {
        simpleLog(std::string("command ended with a failure already shown: ") + e.what());
        return;
    } catch (...) {}
    const Failure f = describeFailure(failure);
    // A cancel ends silently. Any other failure shows its notice, if describeFailure gave one.
    if (f.kind == Failure::Kind::Cancelled) {
        simpleLog("command cancelled");
        return;
    }
    simpleLog("command failed: " + f.detail);
    if (f.notice) show(*f.notice);
}

void TQ60MainGUI::finishComm() {
    // Read before Cancel is disabled. An empty focus or a focus on Cancel means the keyboard would
    // otherwise be lost.
    const bool hadFocus = wxWindow::FindFocus() == nullptr || wxWindow::FindFocus() == cancelbtn;
    downloadbtn->Enable();
    erasebtn->Enable();
    findbtn->Enable();
    updateStatus(0, "Ready");
    cancelbtn->Disable();
    // The keyboard's place was Cancel, now disabled: back to Download.
    if (hadFocus && IsActive()) downloadbtn->SetFocus();
    // The lock is released and task_ cleared before a pending close, so OnClose then sees no
    // command running.
    comm_lock.release();
    task_.reset();
    simpleLog("finished checkComm");
    if (closeWhenIdle_) {
        // closeWhenIdle_ is set by OnClose during the command. CallAfter closes once the current
        // handler has returned; Close(true) cannot be vetoed.
        CallAfter([this] { Close(true); });
    }
}

bool TQ60MainGUI::initComm() {
    const std::string selected(portCH->GetStringSelection().utf8_str());
    orva::LinkOptions options;
#ifdef __APPLE__
    options.port = selected;
#else
    // With no selection, the notice says whether any ports were listed at all.
    if (portCH->GetSelection() == wxNOT_FOUND || selected.empty()) {
        show(noPortSelected(!listPorts().empty()));
        return false;
    }
    options.port = portIndexFromEntry(selected);
#endif
    options.timeout = 14;
    options.maxbaud = static_cast<int>(pref(prefs::maxBaud));
    options.numRetries = linkRetries();
    // The seam hooks are copied first; the yield, cancel and progress hooks are then always
    // replaced by the window's own.
    options.hooks = seams_.link;
    // Yields with the app's event loop so the window stays live during exchanges; with no app it
    // reports false.
    options.hooks.yield = [] { return wxTheApp && wxTheApp->Yield(true); };
    options.hooks.checkCancel = [this] { return checkCancel(); };
    options.hooks.progress = [this](double p, double eta, std::pair<int, int> r) { progressBarCallback(p, eta, r); };

    ConnectOutcome opened = openLink(options, statusLine());
    if (opened.status != ConnectOutcome::Status::Connected) {
        // Leaving the link unset on failure means checkComm's closeLink has nothing to close.
        if (!closeWhenIdle_) show(opened.notice);  // closing the window: the user asked to stop
        return false;
    }
    comm = std::move(opened.link);
    // The link is already open here, so a refusal must close it before returning.
    if (!checkFirmwareCompatibility()) {
        closeLink();
        return false;
    }
    // A clock that could not be set is told; the command goes on.
    if (const std::optional<Notice> clock = prepareLink(*comm, pref(prefs::clockSync), statusLine())) show(*clock);
    simpleLog("comm init succeeded!");
    // Remembered only after a successful open and firmware check, so a port that failed is not
    // proposed next time.
    rememberSelectedPort();
    return true;
}

std::string TQ60MainGUI::usbSerialOf(const std::string& entry) const {
    // The seam stands in for the system's USB serial lookup.
    return seams_.usbSerialOf ? seams_.usbSerialOf(entry) : orva::usbSerialNumber(portNameOfEntry(entry));
}

void TQ60MainGUI::rememberSelectedPort() {
    const std::string entry(portCH->GetStringSelection().utf8_str());
    if (entry.empty()) return;
    // The USB serial is stored with the port name, so rememberedEntry can find the same adapter
    // when its port number changes.
    rememberPort(identity().title, {portNameOfEntry(entry), usbSerialOf(entry)});
}

void TQ60MainGUI::OnFindInstrument(wxCommandEvent& /*event*/) {
    simpleLog("started find");
    // Uses the same gate as checkComm but opens no connection of its own; each port is asked by
    // askPort and finishComm is called directly.
    if (!comm_lock.tryAcquire()) {
        simpleLog("Sorry, locked!");
        return;
    }
    task_ = Task::Find;
    cancelled = false;
    cancelbtn->Enable();
    downloadbtn->Disable();
    erasebtn->Disable();
    findbtn->Disable();
    // Refreshed first so the search covers the ports present now. The entries are copied into
    // std::string so the worker never touches a widget.
    refreshPorts();
    std::vector<std::string> entries;
    for (const wxString& e : portCH->GetStrings()) entries.emplace_back(e.utf8_str());

    // The search runs on a worker thread; this thread serves the window,
    // shows its progress and passes Cancel on.
    std::atomic<bool> stop{false};
    std::mutex statusMutex;
    std::vector<std::pair<double, std::string>> pending;  // status lines not shown yet, in order
    orva::LinkOptions base;
    base.hooks = seams_.link;
    // The lambdas capture these locals by reference, so the worker must have finished before this
    // function returns.
    base.hooks.checkCancel = [&stop] { return stop.load(); };
    // Each port gets its own copy of the base options, so the workers' per-port settings do not
    // share state.
    auto ask = [&base](const std::string& entry) {
        orva::LinkOptions options = base;
#ifdef __APPLE__
        options.port = entry;
#else
        options.port = portIndexFromEntry(entry);
#endif
        return askPort(options);
    };
    // Runs on the worker: it only queues the line under the mutex, since widgets belong to the GUI
    // thread.
    auto progress = [&](double gauge, const std::string& text) {
        std::lock_guard<std::mutex> lock(statusMutex);
        pending.emplace_back(gauge, text);
    };
    auto showPending = [&] {
        std::vector<std::pair<double, std::string>> lines;
        {
            std::lock_guard<std::mutex> lock(statusMutex);
            // The queue is swapped out under the lock, and updateStatus runs outside it, so the
            // worker is not blocked while the window paints.
            lines.swap(pending);
        }
        for (const auto& [gauge, text] : lines) updateStatus(gauge, text);
    };
    FindOutcome outcome;
    try {
        outcome = orva::runBlockingWithYield([&] { return findInstrument(entries, ask, progress); },
                                             [&] {
                                                 if (wxTheApp) wxTheApp->Yield(true);
                                                 if (cancelled) stop = true;
                                                 showPending();
                                             });
    } catch (const std::exception& e) {
        simpleLog(std::string("find failed: ") + e.what());
        // A search that throws is logged and treated as cancelled, so no notice is shown.
        outcome.status = FindOutcome::Status::Cancelled;
    }
    showPending();  // the last port's line, when the search ended before it was shown
    // Releases the gate before any notice box appears.
    finishComm();
    if (outcome.status == FindOutcome::Status::Cancelled) {
        simpleLog("find cancelled");
        return;
    }
    // A found port is selected by its index in the entries, which match the choice's order, and
    // remembered.
    if (outcome.index) {
        portCH->SetSelection(static_cast<int>(*outcome.index));
        rememberSelectedPort();
    }
    if (!closeWhenIdle_) show(outcome.notice);
}

bool TQ60MainGUI::checkFirmwareCompatibility(bool verbose) {
    // The lookup waits up to a second on the network.
    const FirmwareLookup lookup = firmwareLookup(serverUrl);
    const FirmwareVerdict verdict = checkCompatibility(
        *comm, verbose, [&] { return runServingEvents(lookup); }, LookupWhen::Always, serverUrl);
    // Tested after the wait because a close may have been requested during it; the command is then
    // skipped.
    if (closeWhenIdle_) {
        simpleLog("the window is closing; the command does not run");
        return false;
    }
    // tell reports whether the user accepted; the page named by the notice is then opened.
    if (tell(verdict.notice)) openInBrowser(verdict.notice.yesOpens);
    return verdict.usable;
}

void TQ60MainGUI::OnFirmwareUpdates(wxCommandEvent& /*event*/) {
    // Opening the gate already ran the quiet check; this runs it again with verbose, so newer
    // firmware is reported too. No task is given, so closing does not ask first.
    checkComm([this] {
        simpleLog("checking for firmware updates...");
        checkFirmwareCompatibility(true);
    });
}

void TQ60MainGUI::download(wxCommandEvent& /*event*/) {
    // Task::Download makes a close during the download ask first.
    checkComm([this] { downloadBody(); }, Task::Download);
}

std::optional<std::string> TQ60MainGUI::chooseDownloadFile(const orva::DeviceInfo& info) {
    // The proposal combines the serial number, the current time and the ending last used.
    const std::string proposed =
        proposedDownloadName(info.sn, std::time(nullptr), lastDownloadEnding(identity().title));
    // The chooser returns a typed name as it is: the file type chosen in it
    // may give the ending; the replace question is about the file written.
    const auto [path, typeIndex] =
        orva::asksavefilenamewc(downloadStartFolder(identity().title), downloadFileTypes(), "Save file as", proposed,
                                [&proposed](const std::string& answer, std::optional<int> type) {
                                    // Maps the typed name and chosen type to the path actually
                                    // written, so the replace question is about that file.
                                    return chosenDownloadFile(answer, type, proposed).path;
                                });
    // An empty path means the chooser was cancelled.
    if (path.empty()) return std::nullopt;
    return path;
}

void TQ60MainGUI::downloadBody() {
    DownloadRequest request;
    request.timeFormat = pref(prefs::timeFormat);
    request.includeHeaders = pref(prefs::includeHeaders);
    request.status = statusLine();
    request.chooseFile = [this](const orva::DeviceInfo& info) { return chooseDownloadFile(info); };
    const DownloadOutcome outcome = tq60::download(*comm, request);
    std::error_code ec;
    // The folder is remembered only when the file was really written.
    if (!outcome.path.empty() && std::filesystem::exists(outcome.path, ec)) {
        rememberDownloadFolder(identity().title, outcome.path);
    }
    // The download's last box offers its records in the data viewer and its
    // file in the file manager.
    const std::vector<orva::BoxAction> actions = downloadActions(outcome);
    for (size_t i = 0; i < outcome.notices.size(); ++i) {
        // The actions go on the last box. When erase is offered they go on the erase question
        // instead: with two notices and no offer, the second notice gets them; with an offer, both
        // notices are plain.
        const bool last = i + 1 == outcome.notices.size() && !outcome.erase.offered;
        if (last) show(outcome.notices[i], actions);
        else show(outcome.notices[i]);
    }
    // The erase runs inside the same open connection, before the gate closes.
    if (outcome.erase.offered && ask(outcome.erase.question, actions)) doErase();
}

void TQ60MainGUI::OnPreferencesMenu(wxCommandEvent& /*event*/) {
    PreferencesGUI dialog(this, prefs);
    // The dialog's result replaces the preferences in memory before saving, so they apply even if
    // saving fails.
    prefs = dialog.result();
    storePrefs();  // tells the user when it fails; the new values apply all the same
    handleUpdatePrefs();
}

int TQ60MainGUI::linkRetries() const {
    // A positive seam count wins; 0 keeps the preference.
    return seams_.commandRetries > 0 ? seams_.commandRetries : static_cast<int>(pref(prefs::commandRetries));
}

void TQ60MainGUI::handleUpdatePrefs() {
    // An open connection adopts the new baud limit and retry count for the rest of its command.
    if (comm) {
        comm->maxbaud = static_cast<int>(pref(prefs::maxBaud));
        comm->numRetries = linkRetries();
    }
    // Only release mode redirects the log streams; a failure there keeps the old streams.
    if (!orva::releaseMode()) return;
    simpleLog("set logfile...");
    try {
        orva::updateLogFileIO(pref(prefs::detailedLog), identity().title);
    } catch (const std::exception& e) {
        simpleLog(std::string("the log streams stay as they were: ") + e.what());
    }
}

void TQ60MainGUI::OnEraseData(wxCommandEvent& /*event*/) {
    checkComm([this] {
        // The confirmation shows the instrument's record count. No task is passed, so a close
        // during an erase stops it without asking.
        if (ask(confirmEraseQuestion(comm->getNumRecords()))) doErase();
    });
}

void TQ60MainGUI::doErase() {
    // An erase cannot be cancelled.
    cancelbtn->Disable();
    show(eraseRecords(*comm, statusLine()).notice);
}

void TQ60MainGUI::OnSetTime(wxCommandEvent& /*event*/) {
    checkComm([this] { doSetTime(); });
}

std::string TQ60MainGUI::doSetTime() {
    simpleLog("doSetTime");
    const ClockOutcome clock = setClock(*comm);
    show(clock.notice);
    // Returned for the information dialog's clock row.
    return clock.clockText;
}

void TQ60MainGUI::OnOpenRecordFile(wxCommandEvent& /*event*/) {
    // Needs no device, so it bypasses the gate.
    DataViewer::chooseAndOpen(this, pref(prefs::timeFormat));
}

void TQ60MainGUI::OnViewInformation(wxCommandEvent& /*event*/) {
    checkComm([this] {
        // The status is read before the dialog opens, using the same connection that the dialog's
        // Update Time then uses.
        orva::DeviceInfo info = readStatus(*comm, statusLine());
        // Update Time runs inside the dialog's modal loop: a failure there is
        // shown and the dialog stays open, the clock row unchanged.
        TQInfoGUI dialog(this, std::move(info), [this]() -> std::optional<std::string> {
            try {
                return doSetTime();
            } catch (...) {
                reportFailure(std::current_exception());
                return std::nullopt;
            }
        });
    });
}

void TQ60MainGUI::OnClose(wxCloseEvent& event) {
    // A viewer that is exporting: the viewer goes with this window.
    DataViewer* exporting = nullptr;
    // Only the last exporting viewer found is kept.
    for (wxWindow* child : GetChildren()) {
        auto* viewer = dynamic_cast<DataViewer*>(child);
        if (viewer && viewer->exporting()) exporting = viewer;
    }
    // Only a vetoable close is refused here. Close(true) from finishComm or stopExport cannot be
    // vetoed, so it passes on.
    if (event.CanVeto() && (askingToClose_ || closeWhenIdle_)) {
        // Already asking, or already stopping what runs.
        event.Veto();
        return;
    }
    // The running command's task comes first; an exporting viewer counts as Export only when the
    // gate is free.
    const std::optional<Task> task = comm_lock.isTaken() ? task_
                                     : exporting         ? std::optional(Task::Export)
                                                         : std::nullopt;
    if (task && event.CanVeto()) {
        askingToClose_ = true;
        // An export with the gate free uses the viewer's own question; anything else uses the
        // stop-and-close question.
        const bool stop = *task == Task::Export && !comm_lock.isTaken() ? exporting->askToStopExport(this, true)
                                                                        : ask(stopAndCloseQuestion(*task, true));
        askingToClose_ = false;
        if (!stop) {
            simpleLog("close asked while a task runs; the user let it go on");
            event.Veto();
            return;
        }
        // The task may have ended while the question was open.
        if (!comm_lock.isTaken() && !(exporting && exporting->exporting())) {
            Destroy();
            return;
        }
    }
    // Stops the export and closes again from its callback; closeWhenIdle_ makes further close
    // requests wait meanwhile.
    if (exporting && event.CanVeto() && !comm_lock.isTaken()) {
        simpleLog("close requested while a viewer exports; closing when it ends");
        closeWhenIdle_ = true;
        exporting->stopExport([this] { Close(true); });
        event.Veto();
        return;
    }
    if (comm_lock.isTaken()) {
        // The running command still uses the window and the port: ask it to
        // stop and close once the gate has finished.
        simpleLog("close requested while a device command runs; closing when it ends");
        // Setting `cancelled` makes the command's checkCancel hook report a cancel, and finishComm
        // then closes the window.
        cancelled = true;
        closeWhenIdle_ = true;
        if (event.CanVeto()) {
            event.Veto();
            return;
        }
    }
    Destroy();
}

}  // namespace tq60
