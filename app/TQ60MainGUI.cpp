#include "TQ60MainGUI.h"

#include "AssetManager.h"
#include "GenOutputTable.h"
#include "ChoiceOpening.h"
#include "PortScan.h"
#include "ReportedError.h"
#include "SimpleMessage.h"
#include "TQInfoGUI.h"
#include "orvaLogging.h"
#include "orvasecond.h"
#include "version.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <ctime>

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

using orva::prefBool;
using orva::prefInt;

void simpleLog(const std::string& msg) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // asctime form, in the POSIX locale: "Wed Apr  7 10:49:57 2010"
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    orva::logLine(orva::strprintf("%s %s %2d %02d:%02d:%02d %d: %s", days[local.tm_wday], months[local.tm_mon],
                                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900,
                                  msg.c_str()));
}

namespace {

// The box for a connection lost during a command (no parent window).
void showLostConnection() { orva::showerror("Communications error", "The utility lost connection with the TQ-60"); }

}  // namespace

int portIndexFromEntry(const std::string& entry) {
    size_t at = entry.find("COM");
    if (at != std::string::npos) {
        std::string digits = entry.substr(at + 3, entry.find(' ', at) - (at + 3));
        bool numeric = !digits.empty() && digits.size() < 9;
        for (char c : digits) numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
        if (numeric) return std::stoi(digits) - 1;
    }
    throw std::runtime_error("The selected port \"" + entry + "\" has no port number.");
}

const char* const TQ60MainGUI::textInfo =
    "\u2022 Download measurement data to your computer.\n"
    "\u2022 Erase data stored in the TQ-60.\n"
    "\u2022 Set the date and time.\n"
    "\u2022 Retrieve status information.";

orva::AppIdentity TQ60MainGUI::appIdentity() {
    orva::AppIdentity id;
    id.title = "TQ-60 Utility";
    id.short_name = "TQ60";
    id.long_name = "TQ60Utility";
    id.icon_name = "tq60.ico";
    id.helpfile = "tq60.htb";
    id.big_logo = "TQ60Logo.png";
    id.AppId = "{6C1E2F0A-93B4-4D57-A8E2-5F0B7C3D9A61}";
    id.version = tq60::utilityVersion();
    return id;
}

TQ60MainGUI::TQ60MainGUI(CommSeams seams) : orva::MainGUI(appIdentity()), seams_(std::move(seams)) {
    construct();
    Bind(wxEVT_CLOSE_WINDOW, &TQ60MainGUI::OnClose, this);
}

TQ60MainGUI::~TQ60MainGUI() = default;

orva::PrefsMap TQ60MainGUI::getDefaultPrefs() {
    using orva::PrefsSection;
    return orva::PrefsMap{
        {"Communications", PrefsSection{{"command_retries", 3LL}, {"max_baud", 115200LL}}},
        {"Data File", PrefsSection{{"include_headers", true},
                                   {"time_format", std::string("Use Windows Regional and Language Options")}}},
        {"Application", PrefsSection{{"check_updates", true}, {"clock_sync", true}, {"detailed_log", false}}},
    };
}

orva::MenuData TQ60MainGUI::getMenuText() {
    // The File and Actions menus and the update check; the full menu tree
    // (Edit, Help book, About, feedback) comes with those commands.
    return orva::MenuData{
        {{"&File"}, {}},
        {{"&Download Data\tCtrl+S", ""}, [this](wxCommandEvent& e) { download(e); }},
        {{"&Erase Data...", ""}, [this](wxCommandEvent& e) { OnEraseData(e); }},
        {{}, {}},
        {{"E&xit\tCtrl+Q", ""}, [this](wxCommandEvent& e) { OnQuit(e); }},
        {{"&Actions"}, {}},
        {{"Set Date/&Time...\tCtrl+T", ""}, [this](wxCommandEvent& e) { OnSetTime(e); }},
        {{}, {}},
        {{"View &Information", ""}, [this](wxCommandEvent& e) { OnViewInformation(e); }},
        {{"&Help"}, {}},
        {{"Check for Software &Updates", ""}, [this](wxCommandEvent& e) { OnCheckSoftwareUpdates(&e); }},
    };
}

void TQ60MainGUI::InitWindows() {
    simpleLog("About window not available in this version; none created");
}

std::vector<std::string> TQ60MainGUI::listPorts() const {
    return seams_.portList ? seams_.portList() : orva::portList();
}

void TQ60MainGUI::OnAddWidgets(wxPanel* panel_, wxBoxSizer* sizer) {
    panel = panel_;
    comm_lock.release();

    auto* titleRow = new wxBoxSizer(wxHORIZONTAL);
    wxBitmap logo;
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

    portCH = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxSize(250, -1));
    for (const auto& entry : listPorts()) portCH->Append(wxString::FromUTF8(entry));
    if (portCH->GetCount() > 0) portCH->SetSelection(0);
    orva::onChoiceOpening(portCH, [this] { refreshPorts(); });
    sizer->Add(portCH, 0, wxLEFT | wxRIGHT, 5);

    statusText = new wxStaticText(panel, wxID_ANY, "Status: Ready", wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    // Wide enough for a download's progress line, so that it is not cut.
    const wxString longest = "Status:  59 seconds remaining - 9999 of 9999 entries";
    statusText->SetMinSize(wxSize(statusText->GetTextExtent(longest).x, -1));
    sizer->Add(statusText, 0, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 5);

    progressbar = new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, wxSize(250, 25));
    sizer->Add(progressbar, 0, wxLEFT | wxRIGHT, 5);

    addFrameButtons(panel, sizer);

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
    cancelbtn->Disable();
    for (wxButton* b : {erasebtn, cancelbtn, downloadbtn}) row->Add(b, 0, wxALL, 5);
    sizer->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
}

void TQ60MainGUI::updateStatus(double percent, const std::string& message) {
    simpleLog(message);
    statusText->SetLabel(wxString::FromUTF8("Status:  " + message));
    int value = static_cast<int>(percent);
    if (value < 0) value = 0;
    if (value > progressbar->GetRange()) value = progressbar->GetRange();
    progressbar->SetValue(value);
    // The command holds the GUI thread between yields: paint now.
    progressbar->Refresh();
    progressbar->Update();
    Refresh();
    Update();
    if (onStatus) onStatus(value, message);
}

void TQ60MainGUI::progressBarCallback(double percent, double eta, std::pair<int, int> ratio) {
    double gauge = 0.9 * percent + 5 + 5;
    long r = std::lround(eta);  // halves away from zero
    std::string message;
    if (r > 60) {
        message = orva::strprintf("%ld minutes remaining - %d of %d entries", r / 60, ratio.first, ratio.second);
    } else {
        message = orva::strprintf("%ld seconds remaining - %d of %d entries", r, ratio.first, ratio.second);
    }
    updateStatus(gauge, message);
}

void TQ60MainGUI::cancel(wxCommandEvent& /*event*/) {
    simpleLog("User clicked cancel!");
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
    int index = selected.empty() ? wxNOT_FOUND : portCH->FindString(selected, true);
    portCH->SetSelection(index);
}

bool TQ60MainGUI::checkComm(const std::function<void()>& command) {
    simpleLog("started checkComm");
    if (!comm_lock.tryAcquire()) {
        simpleLog("Sorry, locked!");
        return false;
    }
    simpleLog("Attempting comm init!!!!!");
    cancelled = false;
    cancelbtn->Enable();
    downloadbtn->Disable();
    erasebtn->Disable();

    bool ran = false;
    bool opened = false;
    std::exception_ptr failure;
    try {
        opened = initComm();
        if (opened) {
            command();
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
        comm->close();
    } catch (const std::exception& e) {
        simpleLog(std::string("closing the port failed: ") + e.what());
    }
    comm.reset();
}

void TQ60MainGUI::reportFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const orva::ReportedError& e) {
        simpleLog(std::string("command ended with a failure already shown: ") + e.what());
    } catch (const orva::CancelError&) {
        simpleLog("command cancelled");
    } catch (const orva::TransportError& e) {
        simpleLog(std::string("command failed (TransportError): ") + e.what());
        showLostConnection();
    } catch (const orva::PortError& e) {
        simpleLog(std::string("command failed (PortError): ") + e.what());
        showLostConnection();
    } catch (const std::exception& e) {
        simpleLog(std::string("command failed: ") + e.what());
        orva::showerror("Error", e.what(), this);
    } catch (...) {
        simpleLog("command failed with an unknown failure");
        orva::showerror("Error", "The command failed.", this);
    }
}

void TQ60MainGUI::finishComm() {
    downloadbtn->Enable();
    erasebtn->Enable();
    updateStatus(0, "Ready");
    cancelbtn->Disable();
    comm_lock.release();
    simpleLog("finished checkComm");
    if (closeWhenIdle_) {
        CallAfter([this] { Close(true); });
    }
}

bool TQ60MainGUI::initComm() {
    const std::string selected(portCH->GetStringSelection().utf8_str());
    orva::PortSpec port;
#ifdef __APPLE__
    port = selected;
#else
    if (portCH->GetSelection() == wxNOT_FOUND || selected.empty()) {
        if (!listPorts().empty()) {
            orva::showerror("Connection Error", "No COM port is selected.  Please select a COM port and try again!",
                            this);
        } else {
            orva::showerror("Connection Error", "No communications port is available!", this);
        }
        return false;
    }
    updateStatus(1, "Initializing communication...");
    port = portIndexFromEntry(selected);
#endif

    orva::LinkOptions options;
    options.port = port;
    options.timeout = 14;
    options.maxbaud = static_cast<int>(prefInt(prefs, "Communications", "max_baud", 115200));
    options.numRetries = static_cast<int>(prefInt(prefs, "Communications", "command_retries", 3));
    options.hooks = seams_.link;
    options.hooks.yield = [] { return wxTheApp && wxTheApp->Yield(true); };
    options.hooks.checkCancel = [this] { return checkCancel(); };
    options.hooks.progress = [this](double p, double eta, std::pair<int, int> r) { progressBarCallback(p, eta, r); };
    try {
        comm = std::make_unique<orva::SerialComm>(options);
    } catch (const std::exception& e) {
        simpleLog(std::string("could not open the device connection: ") + e.what());
        if (closeWhenIdle_) return false;  // the window is closing: the user asked to stop
        std::string text =
            "Could not communicate with device.\nPlease make sure your serial cable is properly connected to your "
            "TQ-60 and try again.";
#ifdef __linux__
        auto* portError = dynamic_cast<const orva::PortError*>(&e);
        if (portError && portError->kind() == orva::PortError::Kind::Permission) {
            text += "\n\nYou are not allowed to use this port. Add your user to the \"dialout\" group "
                    "(sudo usermod -aG dialout $USER), then log out and back in.";
        }
#endif
        orva::showerror("Connection Error", text);
        return false;
    }

    if (!checkFirmwareCompatibility()) {
        closeLink();
        return false;
    }
    updateStatus(2, "Setting min baud rate...");
    comm->setMinBaud();
    if (prefBool(prefs, "Application", "clock_sync")) {
        updateStatus(3, "Sync clock...");
        comm->setTime(orva::getOrvaSec());
    }
    simpleLog("comm init succeeded!");
    return true;
}

bool TQ60MainGUI::checkFirmwareCompatibility(bool /*verbose*/) {
    // The check against the latest published firmware is not part of this
    // version: every instrument that answered is accepted.
    simpleLog("firmware compatibility check not available in this version; accepting firmware '" +
              comm->firmwareStr + "' unchecked");
    return true;
}

const orva::FileTypeList TQ60MainGUI::downloadFileTypes{
    {"Excel", ".xls"}, {"Tab Delimited Text", ".txt"}, {"CSV (Comma Delimited)", ".csv"}};

void TQ60MainGUI::download(wxCommandEvent& /*event*/) {
    checkComm([this] { downloadBody(); });
}

void TQ60MainGUI::downloadBody() {
    updateStatus(5, "Initializing download...");
    const orva::DeviceInfo info = comm->getInfo();
    if (info.measurements == 0) {
        orva::showinfo("Download info", "No records were stored on device for download!", this);
        return;
    }
    if (checkCancel()) {
        // Cancel (or closing the window) came during the status query.
        simpleLog("download cancelled before choosing a file");
        return;
    }

    auto [path, typeIndex] = orva::asksavefilenamewc("", downloadFileTypes);
    if (path.empty()) {
        simpleLog("no file chosen; download ended");
        return;
    }
    if (!outputTypeOf(path)) {
        // The chooser returns a typed name as it is: the file type chosen in
        // it gives the ending. The chooser's overwrite question covered the
        // typed name only, so an existing file is asked about here.
        if (!typeIndex || *typeIndex < 0 || *typeIndex >= static_cast<int>(downloadFileTypes.size())) {
            throw OutputError("The file " + path + " must end in .xls, .txt or .csv.");
        }
        path += downloadFileTypes[static_cast<size_t>(*typeIndex)].second;
        std::error_code ec;
        if (std::filesystem::exists(path, ec) &&
            !orva::askyesno("Save file as", "The file " + path + " already exists.\nDo you want to replace it?",
                            this)) {
            simpleLog("existing file kept; download ended");
            return;
        }
    }

    simpleLog("performing download");
    const auto started = std::chrono::steady_clock::now();
    orva::DumpResult result = comm->getSmartDump();
    if (result.status == orva::DumpResult::Status::LostConnection) {
        showLostConnection();
        return;
    }
    if (result.status == orva::DumpResult::Status::Cancelled) {
        simpleLog("No records were found!");
        return;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    simpleLog(orva::strprintf("took %.2fs", took));

    updateStatus(99, "Writing " + path + "...");
    // Written under a temporary name and renamed when complete: when this
    // throws, the file is not there and nothing is erased.
    const ConvertResult counts =
        GenOutputTable(result.lines, path, orva::prefText(prefs, "Data File", "time_format", kTimeFormatRegional),
                       orva::prefBool(prefs, "Data File", "include_headers", true));
    updateStatus(0, "Ready");

    if (counts.converted == 0) {
        // Nothing of the instrument's memory is in the file: no erase offer.
        orva::showinfo("Invalid Records", "No valid records were found on the device!");
        return;
    }
    if (auto problem = orva::incompleteDownloadText(result)) {
        // Records are missing or may be damaged: the instrument keeps the only good copy.
        orva::showwarning("Download incomplete", *problem, this);
        return;
    }
    const int leftOut = counts.skipped + counts.unknownType;
    std::string question = "Download complete.  Would you like to erase data on the device?";
    if (leftOut > 0) {
        const int total = static_cast<int>(result.lines.size());
        orva::showinfo("Invalid Records",
                       leftOut == 1
                           ? orva::strprintf("1 of the %d records downloaded could not be read and was left out of "
                                             "the file.",
                                             total)
                           : orva::strprintf("%d of the %d records downloaded could not be read and were left out "
                                             "of the file.",
                                             leftOut, total),
                       this);
        question = leftOut == 1
                       ? std::string("Download complete, but 1 record could not be read and is not in the file; "
                                     "erasing destroys it.  Would you like to erase data on the device?")
                       : orva::strprintf("Download complete, but %d records could not be read and are not in the "
                                         "file; erasing destroys them.  Would you like to erase data on the device?",
                                         leftOut);
    }
    if (orva::askyesno("Erase", question, this, true)) doErase();
}

void TQ60MainGUI::OnEraseData(wxCommandEvent& /*event*/) {
    checkComm([this] {
        if (orva::askyesno("Confirm Erase", "Are you sure you want to erase the data on the device?", this,
                           true)) {
            doErase();
        }
    });
}

void TQ60MainGUI::doErase() {
    // An erase cannot be cancelled.
    cancelbtn->Disable();
    updateStatus(10, "Erasing...");
    const std::string reply = comm->erase();
    updateStatus(0, "Ready");
    if (!reply.empty()) {
        orva::showinfo("Erase Complete", "Done erasing data stored in TQ-60");
    } else {
        orva::showerror("Communications error", "The utility lost connection with the TQ-60.  Erase failed!");
    }
}

void TQ60MainGUI::OnSetTime(wxCommandEvent& /*event*/) {
    checkComm([this] { doSetTime(); });
}

std::string TQ60MainGUI::doSetTime() {
    simpleLog("doSetTime");
    comm->setTime(orva::getOrvaSec());
    orva::showinfo("Update Date/Time", "Date and time updated successfully!", this);
    const orva::DeviceInfo info = comm->getInfo();
    return orva::orvaToAsciiClean(static_cast<double>(info.orvatime));
}

void TQ60MainGUI::OnViewInformation(wxCommandEvent& /*event*/) {
    checkComm([this] {
        updateStatus(90, "Requesting Information...");
        orva::DeviceInfo info = comm->getInfo();
        updateStatus(0, "Displaying Information...");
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
    if (comm_lock.isTaken()) {
        // The running command still uses the window and the port: ask it to
        // stop and close once the gate has finished.
        simpleLog("close requested while a device command runs; closing when it ends");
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
