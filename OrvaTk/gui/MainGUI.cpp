#include "MainGUI.h"

#include "About.h"
#include "AssetManager.h"
#include "Background.h"
#include "Browser.h"
#include "DataDir.h"
#include "Feedback.h"
#include "FramePrefs.h"
#include "HelpBook.h"
#include "MakerInfo.h"
#include "SimpleMessage.h"
#include "SystemInfo.h"
#include "TextUtil.h"
#include "UpdateCheck.h"
#include "orvaLogging.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include <wx/aboutdlg.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/html/helpctrl.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace orva {

namespace {

// The image of an icon file at the desired size: the one with an alpha channel
// when the file holds several of that size, else the first; without any of
// that size, the largest scaled down.
wxIcon loadIcon(const std::string& path, int size) {
    const wxString file = wxString::FromUTF8(path);
    int count = wxImage::GetImageCount(file, wxBITMAP_TYPE_ICO);
    wxImage chosen, largest;
    for (int i = 0; i < count; ++i) {
        wxImage image(file, wxBITMAP_TYPE_ICO, i);
        if (!image.IsOk()) continue;
        if (image.GetWidth() == size && image.GetHeight() == size && (!chosen.IsOk() || image.HasAlpha())) {
            if (!chosen.IsOk() || !chosen.HasAlpha()) chosen = image;
        }
        if (!largest.IsOk() || image.GetWidth() > largest.GetWidth()) largest = image;
    }
    if (!chosen.IsOk() && largest.IsOk()) chosen = largest.Scale(size, size, wxIMAGE_QUALITY_HIGH);
    wxIcon icon;
    if (chosen.IsOk()) icon.CopyFromBitmap(wxBitmap(chosen));
    return icon;
}

}  // namespace

MainGUI::MainGUI(AppIdentity identity, wxWindow* parent, wxWindowID id, const wxString& /*title: the identity's*/,
                 const wxPoint& pos, const wxSize& size, long style, std::shared_ptr<void> defaults_,
                 const std::string& asset_loc_)
    : serverUrl(maker().serverUrl),
      asset_loc(asset_loc_),
      defaults(std::move(defaults_)),
      identity_(std::move(identity)),
      parent_(parent),
      id_(id),
      pos_(pos),
      size_(size),
      style_(style) {}

MainGUI::~MainGUI() {
    // A background lookup still running delivers nowhere; it ends within its
    // time bound and must not outlive what it was handed.
    alive_.reset();
    if (quietUpdateCheck_.valid()) quietUpdateCheck_.wait();
}

void MainGUI::construct() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // Preferences over this window's defaults.
    defaultPrefs = getDefaultPrefs();
    PrefsLoadResult loaded = loadPrefs(identity_.title, defaultPrefs);
    prefs = std::move(loaded.prefs);
    // The frame is always titled by the identity.
    wxFrame::Create(parent_, id_, wxString::FromUTF8(identity_.title), pos_, size_, style_);
    if (!identity_.icon_name.empty()) {
        try {
            std::string path = getResource(asset_loc, identity_.icon_name);
            wxIcon icon = loadIcon(path, 16);
            if (icon.IsOk()) {
                defaultIcon = icon;
                // The frame also gets the larger images, so that the task bar
                // and the window switcher, and the title bar on a display at
                // 150 %, show a drawn image rather than a stretched 16-pixel one.
                wxIconBundle icons(defaultIcon);
                for (int larger : {24, 32, 48, 256}) icons.AddIcon(loadIcon(path, larger));
                SetIcons(icons);
            } else {
                logLine("could not load the window icon from " + path);
            }
        } catch (const std::exception& e) {
            logLine(std::string("could not load the window icon: ") + e.what());
        }
    }
    Hide();
    if (!loaded.notice.empty()) tellAboutPrefs(std::move(loaded.notice));
    // The quiet update check: it speaks only when a newer version is out.
    if (boolPref(framePrefs::checkUpdates.section(), framePrefs::checkUpdates.key())) {
        OnCheckSoftwareUpdates(nullptr);
    }
    OnInit();
    Centre();
    bringToFront_ = subscribe("BringToFront", [this](const Message& m) { BringToFront(m); });
}

PrefsMap MainGUI::getDefaultPrefs() {
    PrefsSchema schema;
    schema.add(framePrefs::checkUpdates);
    schema.add(framePrefs::detailedLog);
    return schema.defaults();
}

PrefsLoadResult MainGUI::loadPrefs(const std::string& title, PrefsMap defaultPrefs_) {
    return loadPrefsChecked(title, std::move(defaultPrefs_));
}

void MainGUI::tellAboutPrefs(std::string notice) {
    // Not from inside construction: the box would come before the window it
    // is about, and before the event loop runs.
    auto pending = std::make_shared<bool>(true);
    Bind(wxEVT_SHOW, [this, pending, notice](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() || !*pending) return;
        *pending = false;
        CallAfter([this, notice] { showwarning("Preferences", notice, this); });
    });
}

bool MainGUI::boolPref(const std::string& section, const std::string& key) const {
    return prefBool(prefs, defaultPrefs, section, key);
}

long long MainGUI::intPref(const std::string& section, const std::string& key) const {
    return prefInt(prefs, defaultPrefs, section, key);
}

std::string MainGUI::textPref(const std::string& section, const std::string& key) const {
    return prefText(prefs, defaultPrefs, section, key);
}

bool MainGUI::storePrefs() {
    auto failure = savePrefsForUser(prefs, identity_.title);
    if (failure) showerror("Preferences", *failure, this);
    return !failure;
}

void MainGUI::openInBrowser(const std::string& url) { orva::openInBrowser(url); }

bool MainGUI::tell(const UserNotice& notice) {
    switch (notice.kind) {
    case NoticeKind::None: return false;
    case NoticeKind::Information: showinfo(notice.title, notice.text, this); return false;
    case NoticeKind::Warning: showwarning(notice.title, notice.text, this); return false;
    case NoticeKind::YesNo: return askyesno(notice.title, notice.text, this, notice.yesDoes);
    }
    return false;
}

void MainGUI::serveEvents() {
    if (wxTheApp) wxTheApp->Yield(true);
}

void MainGUI::CreateStatusBar() { wxFrame::CreateStatusBar(1); }

wxPanel* MainGUI::createButtonPanel(wxPanel* /*mainPanel*/) { return nullptr; }

void MainGUI::OnInit() {
    createMenus();
    CreateStatusBar();
    mainPanel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    mainPanel->SetSizer(sizer);
    buttonPanel = createButtonPanel(mainPanel);
    if (buttonPanel) sizer->Add(buttonPanel, 0, wxEXPAND);
    OnAddWidgets(mainPanel, sizer);
    InitWindows();
    sizer->Layout();
}

void MainGUI::createMenus() {
    mainmenu = new wxMenuBar();
    wxMenu* current = nullptr;
    std::vector<wxMenu*> openedFrom;  // the menu each open submenu was opened in
    for (const MenuRow& row : getMenuText()) {
        const auto& c = row.cells;
        if (row.closesSubmenu) {
            if (!openedFrom.empty()) {
                current = openedFrom.back();
                openedFrom.pop_back();
            }
            continue;
        }
        if (c.empty()) {
            if (current) current->AppendSeparator();
            continue;
        }
        if (c.size() == 1) {
            current = new wxMenu();
            openedFrom.clear();
            mainmenu->Append(current, wxString::FromUTF8(c[0]));
            continue;
        }
        if (!current) {
            logLine("Menu Error: item '" + c[0] + "' outside any menu");
            continue;
        }
        wxMenuItem* item = nullptr;
        const std::string& last = c.back();
        if (last == "cascade") {
            auto* sub = new wxMenu();
            item = current->AppendSubMenu(sub, wxString::FromUTF8(c[0]));
            openedFrom.push_back(current);
            current = sub;
        } else {
            item = current->Append(wxWindow::NewControlId(), wxString::FromUTF8(c[0]), wxString::FromUTF8(c[1]));
            if (last == "end" && !openedFrom.empty()) {
                current = openedFrom.back();
                openedFrom.pop_back();
            }
        }
        if (row.handler) {
            auto handler = row.handler;
            Bind(
                wxEVT_MENU, [handler](wxCommandEvent& e) { handler(e); }, item->GetId());
        }
        if (row.missing) item->Enable(false);
    }
    SetMenuBar(mainmenu);
}

void MainGUI::OnQuit(wxCommandEvent& /*event*/) {
    // Through the close event, so that a window busy with a command can put
    // its closing off until the command has ended; otherwise it is destroyed.
    Close();
}

void MainGUI::OnCheckSoftwareUpdates(wxCommandEvent* event) {
    if (!event) {
        if (quietUpdateCheck_.valid() &&
            quietUpdateCheck_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            logLine("a quiet software update check is already running");
            return;
        }
        // The answer comes back to the GUI thread through the application,
        // which outlives the frame; a frame gone by then is not asked.
        std::weak_ptr<bool> alive = alive_;
        auto lookup = [lookup = utilityLookup()]() -> LatestVersion {
            try {
                return lookup();
            } catch (const std::exception& e) {
                logLine(std::string("software update check failed: ") + e.what());
                return {versionNotFound(), ""};
            }
        };
        quietUpdateCheck_ = runAsync(std::move(lookup), [this, alive](LatestVersion latest) {
            if (!wxTheApp) return;
            wxTheApp->CallAfter([this, alive, latest = std::move(latest)] {
                if (alive.lock()) answerUpdateCheck(latest, false);
            });
        });
        return;
    }
    // A second choice of the menu entry while the first waits (events are
    // served meanwhile) would ask twice.
    if (updateCheckRunning_) {
        logLine("a software update check is already running");
        return;
    }
    updateCheckRunning_ = true;
    LatestVersion latest;
    try {
        latest = runServingEvents(utilityLookup());
    } catch (const std::exception& e) {
        logLine(std::string("software update check failed: ") + e.what());
        latest = {versionNotFound(), ""};
    }
    updateCheckRunning_ = false;
    answerUpdateCheck(latest, true);
}

std::function<LatestVersion()> MainGUI::utilityLookup() const {
    if (latestUtilityVersion) return latestUtilityVersion;
    return
        [shortName = identity_.short_name, server = serverUrl] { return getLatestUtilityVersion(shortName, server); };
}

void MainGUI::answerUpdateCheck(const LatestVersion& latest, bool asked) {
    logLine("software update check: running " + utilityVersionStr() + ", published " + versionString(latest.version) +
            (asked ? "" : " (quiet)"));
    const UserNotice notice = softwareUpdateNotice(utilityVersion(), latest, asked, serverUrl);
    if (tell(notice)) {
        // The frame goes first: the installer replaces this program.
        wxCommandEvent quit;
        OnQuit(quit);
        openInBrowser(notice.yesOpens);
    }
}

void MainGUI::OnMissingMenu() { logLine("not yet implemented..."); }

void MainGUI::createAboutWindow(const std::string& title) {
    if (AboutWindow) AboutWindow->Destroy();
    AboutWindow = new AboutDialog(this, wxString::FromUTF8(title));
}

void MainGUI::OnAbout(wxCommandEvent& /*event*/) {
    if (!AboutWindow) {
        logLine("no About window to show");
        return;
    }
    AboutWindow->CentreOnParent();
    AboutWindow->Show();
    AboutWindow->Raise();
}

wxAboutDialogInfo MainGUI::aboutSimpleInfo() const {
    const MakerInfo& m = maker();
    wxAboutDialogInfo info;
    info.SetName(wxString::FromUTF8(identity_.title));
    info.SetVersion(wxString::FromUTF8(utilityVersionStr()));
    info.SetCopyright(wxString::FromUTF8(m.rightsNotice));
    info.SetWebSite(wxString::FromUTF8(m.webAddress), wxString::FromUTF8(m.name));
    return info;
}

void MainGUI::OnAboutSimple(wxCommandEvent& /*event*/) { wxAboutBox(aboutSimpleInfo(), this); }

std::vector<std::string> MainGUI::feedbackLogPaths() const {
    std::vector<std::string> paths{defaultLogPath(identity_.title)};
    try {
        const std::string errorFile = getLogFilePath(identity_.title);
        std::error_code ec;
        if (std::filesystem::is_regular_file(errorFile, ec)) paths.push_back(errorFile);
    } catch (const std::exception& e) {
        logLine(std::string("Feedback: no error file to send: ") + e.what());
    }
    return paths;
}

void MainGUI::OnFeedback(wxCommandEvent& /*event*/) {
    const FeedbackContact last{pref(framePrefs::feedbackName), pref(framePrefs::feedbackEmail),
                               pref(framePrefs::feedbackTelephone)};
    FeedbackDialog dialog(this, identity_.title + " v" + utilityVersionStr(), feedbackLogPaths(), last);
    const int result = dialog.ShowModal();
    if (result == kFeedbackSent || result == kFeedbackFailed) {
        // Remembered for the next form, whether or not this one arrived.
        const FeedbackValues v = dialog.GetValues();
        const FeedbackContact now{trim(v.name), trim(v.email), trim(v.telephone)};
        if (now.name != last.name || now.email != last.email || now.telephone != last.telephone) {
            prefs[framePrefs::feedbackName.section()][framePrefs::feedbackName.key()] = now.name;
            prefs[framePrefs::feedbackEmail.section()][framePrefs::feedbackEmail.key()] = now.email;
            prefs[framePrefs::feedbackTelephone.section()][framePrefs::feedbackTelephone.key()] = now.telephone;
            storePrefs();
        }
    }
    if (result == kFeedbackSent) {
        showinfo("Success", "Thank you for sending feedback to Orvane Devices.", this);
    } else if (result == kFeedbackFailed && dialog.stoppedByUser()) {
        // The user stopped it: nothing is wrong with the connection.
        showinfo("Feedback Not Sent", "Sending was cancelled, so your feedback was not sent.", this);
    } else if (result == kFeedbackFailed && dialog.refusedAsTooLarge()) {
        // The connection works: blaming it would send the user the wrong way.
        showerror("Error",
                  "The server refused your feedback because it is too large, so it was not sent.\nRemove the "
                  "attached file or attach a smaller one, and try again.",
                  this);
    } else if (result == kFeedbackFailed) {
        showerror("Error",
                  "There was an error sending your feedback.\nPlease check your internet connection and try again.",
                  this);
    }
}

bool MainGUI::contactOrvane(const FeedbackValues& values) {
    const std::vector<FormField> fields =
        buildFrameFeedbackFields(values, identity_.short_name + " " + utilityVersionStr(), platformDescription());
    const std::optional<std::string> answer = callScript(serverUrl, kFeedbackScript, fields, "POST");
    return answer && isScriptCompleted(*answer);
}

std::optional<std::string> MainGUI::callScript(const std::string& server, const std::string& name,
                                               const std::vector<FormField>& args, const std::string& type) {
    // Off the GUI thread; meanwhile the windows repaint, and user input waits.
    return runBlockingWithYield([&] { return orva::callScript(server, name, args, type); },
                                [] {
                                    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
                                        loop->YieldFor(wxEVT_CATEGORY_UI);
                                });
}

std::string MainGUI::helpBookPath() {
    if (!asset_loc.empty()) return getResource(asset_loc, identity_.helpfile);
    // Each stored asset handed out is a new temporary file: keep the first
    // copy of the book for every later Help.
    static std::map<std::string, std::string> extracted;
    auto it = extracted.find(identity_.helpfile);
    std::error_code ec;
    if (it != extracted.end() && std::filesystem::is_regular_file(it->second, ec)) return it->second;
    std::string path = getResource("", identity_.helpfile);
    extracted[identity_.helpfile] = path;
    return path;
}

void MainGUI::OnHelp(wxCommandEvent* /*event*/) {
    std::string book;
    try {
        book = helpBookPath();
    } catch (const std::exception& e) {
        logLine(std::string("could not open the help book: ") + e.what());
        std::error_code ec;
        showcopyable("Cannot Open Help",
                     "The help book could not be unpacked into the temporary folder:\n" + std::string(e.what()) +
                         "\nMake room in this folder, or make it writable, and try again:",
                     std::filesystem::temp_directory_path(ec).u8string(), this);
        return;
    }
    help = showHelpBook(book, identity_.title, this);
    if (!help) {
        showcopyable("Cannot Open Help",
                     "The help book could not be opened. Its file is here; open it with another help viewer or "
                     "send it to Orvane with your feedback:",
                     book, this);
    }
}

void MainGUI::BringToFront(const Message& /*msg*/) {
    // A frame on its way out, or never shown, has nothing to bring forward.
    if (IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(this)) || !IsShown()) return;
    // wxGTK's attention request serves the running event loop; before the loop
    // runs there is no task-bar entry to flash anyway.
    if (wxEventLoopBase::GetActive()) RequestUserAttention();
    if (IsIconized()) {
        Iconize(false);
    } else {
        SetFocus();
    }
}

ProgressStatusBar::ProgressStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY) {
    SetFieldsCount(2);
    progressbar = new wxGauge(this, wxID_ANY, 100);
    Bind(wxEVT_SIZE, &ProgressStatusBar::OnSize, this);
    Bind(wxEVT_IDLE, &ProgressStatusBar::OnIdle, this);
    Reposition();
}

void ProgressStatusBar::Reposition() {
    wxRect rect;
    if (GetFieldRect(1, rect)) {
        progressbar->SetSize(rect.x + 2, rect.y + 2, rect.width - 4, rect.height - 4);
    }
    sizeChanged = false;
}

void ProgressStatusBar::OnSize(wxSizeEvent& evt) {
    Reposition();
    sizeChanged = true;
    evt.Skip();
}

void ProgressStatusBar::OnIdle(wxIdleEvent& evt) {
    if (sizeChanged) Reposition();
    evt.Skip();
}

}  // namespace orva
