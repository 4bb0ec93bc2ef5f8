// Base of an instrument utility's main window.
//
// Construction runs in a fixed order: preferences over the window's defaults,
// the frame, its icon from the asset store, the quiet update check, the menu
// bar and the content through the hooks, centring, and the "BringToFront"
// subscription. The frame stays hidden; the application shows it.
//
// Because C++ does not dispatch virtual calls from a base constructor, a
// subclass calls construct() at the end of its own constructor.
#pragma once

#include "FeedbackScript.h"
#include "MenuRows.h"
#include "Preferences.h"
#include "PrefsMap.h"
#include "PubSub.h"
#include "TestMode.h"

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
    std::string icon_name;   // window icon asset; empty: no icon
    std::string helpfile;    // help book asset
    std::string big_logo;    // About logo asset
    std::string AppId;       // a GUID
    std::vector<int> version{-1, -1, -1};  // the application's version record
};

// Version lists: element by element, a leading part is the smaller.
bool versionLess(const std::vector<int>& a, const std::vector<int>& b);
std::string versionString(const std::vector<int>& version);  // joined with "."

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
    // The latest published version of this utility and where to get it; a
    // failed lookup gives {0, 0, 0}.
    virtual std::pair<std::vector<int>, std::string> getLatestUtilityVersion();
    // Opens an address in the user's web browser.
    virtual void openInBrowser(const std::string& url);

    // --- handlers ---
    void OnQuit(wxCommandEvent& event);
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
    // Saves `prefs` for this application; when that fails, an error box tells
    // the user why and the result is false.
    bool storePrefs();

    PrefsMap prefs;
    PrefsMap defaultPrefs;  // what getDefaultPrefs() gave at construction
    std::string asset_loc;
    std::shared_ptr<void> defaults;
    wxIcon defaultIcon;  // IsOk() only when icon_name is not empty
    wxMenuBar* mainmenu = nullptr;
    wxPanel* mainPanel = nullptr;
    wxPanel* buttonPanel = nullptr;
    AboutDialog* AboutWindow = nullptr;
    std::unique_ptr<wxHtmlHelpController> help;  // made by the latest OnHelp
    // Base address of the maker's server that feedback goes to (the maker's
    // setting; tests point it at their own server).
    std::string serverUrl;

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

    AppIdentity identity_;
    wxWindow* parent_;
    wxWindowID id_;
    wxPoint pos_;
    wxSize size_;
    long style_;
    Subscription bringToFront_;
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
