// The utility's main window: logo and title, the port choice, the status line,
// the gauge and the Erase, Cancel and Download buttons, and the comm gate
// through which every command that talks to the TQ-60 runs.
#pragma once

#include "ActionMessage.h"
#include "Download.h"
#include "MainGUI.h"
#include "Notice.h"
#include "OrvaMenu.h"
#include "SerialComm.h"
#include "StopQuestion.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class wxButton;
class wxChoice;
class wxGauge;
class wxStaticText;

namespace tq60 {

// Writes one log line "<asctime>: <msg>".
void simpleLog(const std::string& msg);

// The comm gate's lock: taken without waiting, released by finishComm.
class CommLock {
public:
    bool tryAcquire() {
        if (taken_) return false;
        taken_ = true;
        return true;
    }
    void release() { taken_ = false; }
    bool isTaken() const { return taken_; }

private:
    bool taken_ = false;
};

// Where the window gets its ports from; tests and the demo put their own here.
struct CommSeams {
    // Entries of the port choice; absent: the computer's serial ports.
    std::function<std::vector<std::string>()> portList;
    // The hooks every device connection of the window starts from (a port
    // opener, say); the window adds its yield, cancel check and progress.
    orva::LinkHooks link;
    // The maker's server for the version lookups and the download pages;
    // empty: maker().serverUrl.
    std::string serverUrl;
    // The USB serial number of a port choice entry's adapter ("" for none);
    // absent: what the system reports.
    std::function<std::string(const std::string& entry)> usbSerialOf;
    // Attempts of each exchange in place of the preference command_retries,
    // which offers 3 to 10 (tests: 1, so that a failure shows at once); 0:
    // the preference.
    int commandRetries = 0;
};

class TQ60MainGUI : public orva::MainGUI {
public:
    explicit TQ60MainGUI(CommSeams seams = {});
    ~TQ60MainGUI() override;

    static orva::AppIdentity appIdentity();
    static const char* const textInfo;

    // --- frame hooks ---
    orva::PrefsMap getDefaultPrefs() override;
    orva::MenuData getMenuText() override;
    void CreateStatusBar() override {}  // the status line is part of the content
    void OnAddWidgets(wxPanel* panel, wxBoxSizer* sizer) override;
    void InitWindows() override;

    // --- status ---
    void updateStatus(double percent, const std::string& message);
    void progressBarCallback(double percent, double eta, std::pair<int, int> ratio);

    // --- cancel and port choice ---
    void cancel(wxCommandEvent& event);
    bool checkCancel() const { return cancelled; }
    // The click handler of the port choice, kept for the window's API: the
    // choice refreshes through onChoiceOpening, since wxGTK delivers no mouse
    // press for a choice.
    void OnCommChoice(wxMouseEvent& event);
    // Fills the port choice afresh, keeping the selected text if it is still there.
    void refreshPorts();

    // --- the comm gate ---
    // Runs `command` with an open device connection; false when the gate refused
    // or the connection could not be opened, or the command failed. A `task`
    // is what closing the window asks about while it runs.
    bool checkComm(const std::function<void()>& command, std::optional<Task> task = std::nullopt);
    bool initComm();
    void finishComm();
    // The firmware compatibility check of an open connection: true when the
    // instrument may be used. Always looks the latest firmware up first (off
    // the GUI thread, which serves events meanwhile); reports only problems,
    // or with `verbose` also on newer firmware, over the window.
    virtual bool checkFirmwareCompatibility(bool verbose = false);

    // --- gated commands ---
    // Download every stored record into a file the user chooses, then offer
    // to erase the instrument.
    void download(wxCommandEvent& event);
    // Erase the instrument's memory after a confirmation.
    void OnEraseData(wxCommandEvent& event);
    // Set the instrument's clock to the computer's local time.
    void OnSetTime(wxCommandEvent& event);
    // Show the instrument's status in the information dialog.
    void OnViewInformation(wxCommandEvent& event);
    // Report on the instrument's firmware and whether newer firmware is published.
    void OnFirmwareUpdates(wxCommandEvent& event);
    // Ask every listed port, off the GUI thread, whether a TQ-60 answers
    // there; select the port that answers and say so. Cancel stops it.
    void OnFindInstrument(wxCommandEvent& event);
    // Show a record file chosen by the user in the data viewer.
    void OnOpenRecordFile(wxCommandEvent& event);

    // --- bodies run inside an open connection ---
    void doErase();
    // Sets the clock, tells the user whether the instrument took it, and
    // returns the clock the instrument then reports, as display text.
    std::string doSetTime();

    // The entries of the port choice, fresh.
    std::vector<std::string> listPorts() const;

    // --- preferences ---
    // Edit, Preferences: the preferences dialog over this window with `prefs`;
    // what it gives becomes `prefs`, is saved at once and applied.
    void OnPreferencesMenu(wxCommandEvent& event);
    // Applies `prefs`: an open connection takes the new download rate and
    // retries for the rest of its command; in release mode the log streams
    // follow the log detail.
    void handleUpdatePrefs();
    // The link's attempts per exchange: command_retries, or the seam's.
    int linkRetries() const;

    std::unique_ptr<orva::SerialComm> comm;
    CommLock comm_lock;
    std::unique_ptr<orva::MenuNode> TQ60Menu;  // the menu tree behind the menu bar
    bool cancelled = false;

    wxPanel* panel = nullptr;
    wxChoice* portCH = nullptr;
    wxButton* findbtn = nullptr;  // "Find" beside the port choice
    wxStaticText* statusText = nullptr;
    wxGauge* progressbar = nullptr;
    wxButton* erasebtn = nullptr;
    wxButton* cancelbtn = nullptr;
    wxButton* downloadbtn = nullptr;

    // Called with every status shown (gauge position, message); tests watch it.
    std::function<void(int gauge, const std::string& message)> onStatus;
    // The seams the window was made with; tests change them between commands.
    CommSeams& commSeams() { return seams_; }

private:
    // The handlers the menu tree names ("maingui.download", ...).
    void registerMenuHandlers();
    void addFrameButtons(wxPanel* panel, wxBoxSizer* sizer);
    void closeLink();
    void downloadBody();
    // Shows what a failure means to the user (nothing for one already shown).
    void reportFailure(std::exception_ptr failure);
    // The core's notices as message boxes, its questions as yes/no boxes, its
    // status lines on the status line and gauge.
    void show(const Notice& notice);
    bool ask(const Question& question);
    // The same with a "View Data" button that opens the download's records
    // in the data viewer (the box stays until answered).
    void show(const Notice& notice, const std::vector<orva::BoxAction>& actions);
    bool ask(const Question& question, const std::vector<orva::BoxAction>& actions);
    orva::BoxAction viewDataAction(const DownloadOutcome& outcome);
    // The actions of the box that ends a download: View Data (records to
    // look at) and Show in Folder (a file written).
    std::vector<orva::BoxAction> downloadActions(const DownloadOutcome& outcome);
    // Keeps the selected port in the settings file, to be selected next time.
    void rememberSelectedPort();
    std::string usbSerialOf(const std::string& entry) const;
    StatusFn statusLine();
    // The file a download writes: the save-file chooser in the folder last
    // saved to, proposing a name from the instrument's serial number and the
    // date, with the ending of the chosen type for a typed name without one.
    std::optional<std::string> chooseDownloadFile(const orva::DeviceInfo& info);
    // Closing while a download or a search runs asks first (No goes on; Yes
    // stops it, and the window closes when it has ended); so does closing
    // while a data viewer exports.
    void OnClose(wxCloseEvent& event);

    CommSeams seams_;
    orva::NamedHandlers menuHandlers_;
    bool closeWhenIdle_ = false;
    std::optional<Task> task_;    // the task of the running command, if it has one
    bool askingToClose_ = false;  // the stop question is on the screen
};

}  // namespace tq60
