// Base of an instrument utility's main window.
//
// Construction runs in a fixed order: preferences over the window's defaults,
// the frame, its icon from the asset store, the start of the quiet update
// check (its lookup runs in the background and never holds the window back),
// the menu bar and the content through the hooks, centring, and the
// "BringToFront" subscription. The frame stays hidden; the application shows it.
//
// Because C++ does not dispatch virtual calls from a base constructor, a
// subclass calls construct() at the end of its own constructor.
#pragma once

#include "Background.h"
#include "FeedbackScript.h"
#include "GenVersion.h"
#include "MenuRows.h"
#include "Preferences.h"
#include "PrefsMap.h"
#include "PrefsSchema.h"
#include "PubSub.h"
#include "TestMode.h"
#include "UserNotice.h"
#include "Version.h"

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/statusbr.h>

class wxGauge;
class wxHtmlHelpController;
class wxPanel;
class wxBoxSizer;
class wxAboutDialogInfo;

namespace orva {

class AboutDialog;

// Identity of an application (read by the frame and its dialogs).
struct AppIdentity {
    std::string title;       // window title, key of the preferences and the data folder
    std::string short_name;  // version lookups, feedback
    std::string long_name;
    std::string icon_name;                 // window icon asset; empty: no icon
    std::string helpfile;                  // help book asset
    std::string big_logo;                  // About logo asset
    std::string AppId;                     // a GUID
    std::vector<int> version{-1, -1, -1};  // the application's version record
};

class MainGUI : public wxFrame, public TestMode {
public:
    MainGUI(AppIdentity identity, wxWindow* parent = nullptr, wxWindowID id = wxID_ANY,
            const wxString& title = wxEmptyString, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE,
            std::shared_ptr<void> defaults = nullptr, const std::string& asset_loc = "");
    ~MainGUI() override;

    const AppIdentity& identity() const { return identity_; }
    const std::vector<int>& utilityVersion() const { return identity_.version; }
    std::string utilityVersionStr() const { return versionString(identity_.version); }

    // --- hooks ---
    virtual PrefsMap getDefaultPrefs();
    virtual MenuData getMenuText() = 0;
    virtual void CreateStatusBar();
    virtual wxPanel* createButtonPanel(wxPanel* mainPanel);
    virtual void OnAddWidgets(wxPanel* panel, wxBoxSizer* sizer) = 0;
    virtual void InitWindows() {}
    virtual void OnInit();
    // The stored preferences for `title` laid over `defaults`, and a notice
    // for the user when the stored file could not be used (the frame shows it
    // once in a warning box, after it has appeared).
    virtual PrefsLoadResult loadPrefs(const std::string& title, PrefsMap defaults);
    // Opens an address in the user's web browser, through the opener of
    // Browser.h (tests install their own there).
    void openInBrowser(const std::string& url);
    // Shows a notice over the frame; true when it was a question answered Yes.
    bool tell(const UserNotice& notice);
    // Runs `work` on a worker thread while this thread serves the window's
    // events, and returns its result: for network requests from a handler.
    template <class Work>
    static auto runServingEvents(Work work) {
        return runBlockingWithYield(std::move(work), [] { serveEvents(); });
    }

    // --- handlers ---
    void OnQuit(wxCommandEvent& event);
    // Compares the running version with the latest published one. Asked from
    // the menu (with an event), it waits for the answer while the window keeps
    // serving events and always says what it found. Without an event (the
    // quiet check at start) the lookup runs in the background and the user
    // hears only of a newer version, once the answer has come.
    void OnCheckSoftwareUpdates(wxCommandEvent* event = nullptr);
    void OnMissingMenu();
    void BringToFront(const Message& msg);
    // Opens the help book at its introduction page.
    void OnHelp(wxCommandEvent* event = nullptr);
    // Shows AboutWindow, centred on the frame, without a modal loop.
    void OnAbout(wxCommandEvent& event);
    // Shows the platform's standard About box instead.
    void OnAboutSimple(wxCommandEvent& event);
    // Runs the feedback form and tells the user whether the feedback arrived.
    void OnFeedback(wxCommandEvent& event);

    // The frame's own submitter: the form's values form-encoded, without a
    // name or files, to the feedback script; true only when the script
    // answered "Script Completed". The window repaints while it waits.
    bool contactOrvane(const FeedbackValues& values);
    // Posts (`type` "POST") or requests (`type` "GET") the form-encoded
    // `args` at `server` + `name`; any other type makes no request. Nothing
    // when the request failed (logged).
    std::optional<std::string> callScript(const std::string& server, const std::string& name,
                                          const std::vector<FormField>& args, const std::string& type = "POST");
    // The log files that feedback carries: "default.log" of the data folder,
    // and the error file that takes the output after a change of the
    // preferences, when it exists.
    std::vector<std::string> feedbackLogPaths() const;

    // Creates the About window (a further call replaces the kept one); a
    // subclass calls it from InitWindows.
    void createAboutWindow(const std::string& title);
    // What the standard About box shows.
    wxAboutDialogInfo aboutSimpleInfo() const;

    // --- preferences ---
    // A value of `prefs`, or of `defaultPrefs` when the loaded section lacks
    // the key or holds something of another kind there.
    bool boolPref(const std::string& section, const std::string& key) const;
    long long intPref(const std::string& section, const std::string& key) const;
    std::string textPref(const std::string& section, const std::string& key) const;
    // The value in force of a preference of the program's schema.
    template <typename T>
    T pref(const Pref<T>& p) const {
        return p.of(prefs);
    }
    // Saves `prefs` for this application; when that fails, an error box tells
    // the user why and the result is false.
    bool storePrefs();

    PrefsMap prefs;
    PrefsMap defaultPrefs;  // what getDefaultPrefs() gave at construction
    // The maker's server: version lookups, the download page, feedback.
    // maker().serverUrl unless a subclass (or a test) sets another before
    // construct().
    std::string serverUrl;
    // Finds the latest published version of this utility ({0, 0, 0}: none).
    // It runs off the GUI thread, so it must not touch the window. Empty: the
    // version finder on `serverUrl`.
    std::function<LatestVersion()> latestUtilityVersion;
    std::string asset_loc;
    std::shared_ptr<void> defaults;
    wxIcon defaultIcon;  // IsOk() only when icon_name is not empty
    wxMenuBar* mainmenu = nullptr;
    wxPanel* mainPanel = nullptr;
    wxPanel* buttonPanel = nullptr;
    AboutDialog* AboutWindow = nullptr;
    std::unique_ptr<wxHtmlHelpController> help;  // made by the latest OnHelp

protected:
    // Builds the frame: preferences, frame, icon, the quiet update check, then
    // OnInit (menus, content, windows) and centring. A subclass calls it at the
    // end of its constructor.
    void construct();
    void createMenus();
    // The help book's file: one copy of the stored book per process.
    std::string helpBookPath();

private:
    // Shows the notice of loadPrefs once, after the frame first appears.
    void tellAboutPrefs(std::string notice);
    // Serves pending events of the window system once.
    static void serveEvents();
    // latestUtilityVersion, or the version finder on serverUrl.
    std::function<LatestVersion()> utilityLookup() const;
    // What the user hears of a software-update lookup's answer.
    void answerUpdateCheck(const LatestVersion& latest, bool asked);

    AppIdentity identity_;
    wxWindow* parent_;
    wxWindowID id_;
    wxPoint pos_;
    wxSize size_;
    long style_;
    Subscription bringToFront_;
    bool updateCheckRunning_ = false;  // the menu's check is waiting for its answer
    // Expires with the frame: an answer that comes later is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::future<void> quietUpdateCheck_;  // the start-up lookup; waited for when the frame goes
};

// A status bar with a progress gauge in its second field.
class ProgressStatusBar : public wxStatusBar {
public:
    explicit ProgressStatusBar(wxWindow* parent);
    void Reposition();
    void OnSize(wxSizeEvent& evt);
    void OnIdle(wxIdleEvent& evt);

    wxGauge* progressbar = nullptr;
    bool sizeChanged = false;
};

}  // namespace orva
