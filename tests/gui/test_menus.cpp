// The main window's menu bar with real input: shortcuts, items chosen with the
// mouse and by mnemonic, a gated item during a download, and a screenshot of
// each open menu.
#include "MainWindowFixture.h"
#include "UiScript.h"

#include "About.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/html/helpctrl.h>

#include <filesystem>

namespace {

// The maker's server is a closed port on this machine: the update checks fail at once.
const bool kServerSet = ::setenv("TQ60_SERVER_URL", "http://127.0.0.1:9", 1) == 0;

using tq60test::MainWindowTest;
using tq60test::settle;
using tq60test::yieldUntil;

// The middle of a GTK widget on the screen.
std::optional<wxPoint> screenCentre(GtkWidget* widget) {
    if (!widget || !gtk_widget_get_mapped(widget)) return std::nullopt;
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return std::nullopt;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return wxPoint(x + a.x + a.width / 2, y + a.y + a.height / 2);
}

// A rectangle of the X screen as it is now (open menus included), saved as PNG.
bool saveRootShot(const wxRect& r, const wxString& file) {
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.x, r.y, r.width, r.height);
    if (!pixbuf) return false;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, file.utf8_str(), "png", &error, nullptr);
    if (error) g_error_free(error);
    g_object_unref(pixbuf);
    return saved;
}

// The title of menu `index` on the menu bar.
GtkWidget* menuTitle(wxMenuBar* bar, size_t index) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(bar->GetHandle()));
    GtkWidget* title = static_cast<GtkWidget*>(g_list_nth_data(children, static_cast<guint>(index)));
    g_list_free(children);
    return title;
}

class MenuBarTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        win->Raise();
        settle(0.2);
    }

    // Clicks a menu's title and then one of its items, as a user does with the mouse.
    void chooseWithMouse(size_t menu, const wxString& item) {
        wxMenuBar* bar = win->mainmenu;
        const int id = bar->GetMenu(menu)->FindItem(item);
        ASSERT_NE(id, wxNOT_FOUND) << item;
        wxMenuItem* entry = bar->GetMenu(menu)->FindItem(id);
        wxUIActionSimulator ui;
        auto title = screenCentre(menuTitle(bar, menu));
        ASSERT_TRUE(title);
        ui.MouseMove(*title);
        settle(0.1);
        ui.MouseClick();
        ASSERT_TRUE(yieldUntil([&] { return screenCentre(entry->GetMenuItem()).has_value(); })) << "menu did not open";
        settle(0.2);
        ui.MouseMove(*screenCentre(entry->GetMenuItem()));
        settle(0.1);
        ui.MouseClick();
    }
};

// Everything a menu item can start: the commands of the window, a modal dialog
// it opens (closed again with Escape), a message box (recorded).
TEST_F(MenuBarTest, FourMenusFiveSeparatorsAllEnabled) {
    wxMenuBar* bar = win->mainmenu;
    ASSERT_EQ(bar->GetMenuCount(), 4u);
    const char* titles[] = {"&File", "&Edit", "&Actions", "&Help"};
    int separators = 0;
    for (size_t m = 0; m < 4; ++m) {
        EXPECT_EQ(bar->GetMenuLabel(m), titles[m]);
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            if (item->IsSeparator()) {
                ++separators;
                continue;
            }
            EXPECT_TRUE(item->IsEnabled()) << item->GetItemLabelText();
        }
    }
    EXPECT_EQ(separators, 5);  // Find the TQ-60 has one of its own
    EXPECT_EQ(log.count("Menu Error"), 0);
}

TEST_F(MenuBarTest, ShortcutsStartTheirCommands) {
    // Ctrl+S: a download, exactly as the Download button starts it (the file chooser is cancelled).
    wxUIActionSimulator ui;
    ui.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(yieldUntil([&] { return chooserRequests.size() == 1 && idle(); }, 20));
    const std::vector<std::string> byKey = messages();
    shown.clear();
    clickButton(win->downloadbtn);
    ASSERT_TRUE(yieldUntil([&] { return chooserRequests.size() == 2 && idle(); }, 20));
    EXPECT_EQ(messages(), byKey);

    // Ctrl+T: the clock is set.
    sim->setDeviceSeconds(0);
    ui.Char('t', wxMOD_CONTROL);
    ASSERT_TRUE(yieldUntil([&] { return !titles().empty() && titles().back() == "Update Date/Time" && idle(); }, 20));
    EXPECT_GT(sim->deviceSeconds(), 800000000);

    // F1: the help book.
    ui.Char(WXK_F1);
    ASSERT_TRUE(yieldUntil([&] { return win->help != nullptr && win->help->GetFrame() != nullptr; }, 10));
    win->help->GetFrame()->Close(true);
    settle(0.3);
    win->Raise();
    settle(0.3);

    // Ctrl+Q: the window closes.
    ui.Char('q', wxMOD_CONTROL);
    ASSERT_TRUE(yieldUntil([&] { return wxTopLevelWindows.Find(win) == nullptr || win->IsBeingDeleted(); }, 10));
    settle(0.3);
    win = nullptr;  // gone
}

TEST_F(MenuBarTest, PreferencesByShortcutAndByMnemonic) {
    // Notes that the dialog came, then closes it with Escape.
    bool opened = false;
    const tq60test::UiScript::Step closePreferences = [&opened] {
        wxDialog* d = tq60test::modalDialog("TQ-60 Utility Preferences");
        if (!d) return false;
        opened = true;
        wxUIActionSimulator().Char(WXK_ESCAPE);
        return true;
    };
    tq60test::UiScript script({closePreferences});
    wxUIActionSimulator().Char('k', wxMOD_CONTROL);
    ASSERT_TRUE(yieldUntil([&] { return script.finished(); }, 15));
    EXPECT_TRUE(opened);
    settle(0.3);

    // Alt+E, then P: the same dialog through the mnemonics.
    opened = false;
    tq60test::UiScript again({closePreferences});
    win->Raise();
    settle(0.2);
    wxUIActionSimulator ui;
    ui.Char('e', wxMOD_ALT);
    settle(0.3);
    ui.Char('p');
    ASSERT_TRUE(yieldUntil([&] { return again.finished(); }, 15));
    EXPECT_TRUE(opened);
}

TEST_F(MenuBarTest, EveryItemChosenWithTheMouseReachesItsHandler) {
    // Modal windows that items open are closed again as they come.
    std::vector<std::string> dialogs;
    auto closer = std::make_unique<tq60test::UiScript>(
        std::vector<tq60test::UiScript::Step>{[&] {
            for (const char* title : {"TQ-60 Utility Preferences", "TQ-60 Information", "Send Feedback to Orvane"}) {
                if (wxDialog* d = tq60test::modalDialog(title)) {
                    dialogs.push_back(title);
                    d->EndModal(wxID_CANCEL);
                }
            }
            return false;  // keeps watching
        }},
        600);

    auto boxesAfter = [&](size_t before) { return win->recordedBoxes.size() > before; };

    chooseWithMouse(0, "Download Data...");
    ASSERT_TRUE(yieldUntil([&] { return chooserRequests.size() == 1 && idle(); }, 20));

    // The data viewer's file chooser (cancelled: no viewer opens).
    chooseWithMouse(0, "Open Record File...");
    ASSERT_TRUE(yieldUntil([&] { return chooserRequests.size() == 2 && idle(); }, 20));
    EXPECT_EQ(chooserRequests.back().mode, orva::FileChooserRequest::Mode::Open);

    size_t boxes = win->recordedBoxes.size();
    chooseWithMouse(0, "Erase Data...");
    ASSERT_TRUE(yieldUntil([&] { return boxesAfter(boxes) && idle(); }, 20));
    EXPECT_EQ(titles().back(), "Confirm Erase");  // answered No: nothing erased
    EXPECT_FALSE(sim->records().empty());

    chooseWithMouse(1, "Preferences...");
    ASSERT_TRUE(yieldUntil([&] { return dialogs.size() == 1; }, 15));
    EXPECT_EQ(dialogs.back(), "TQ-60 Utility Preferences");

    boxes = win->recordedBoxes.size();
    chooseWithMouse(2, "Set Date/Time");
    ASSERT_TRUE(yieldUntil([&] { return boxesAfter(boxes) && idle(); }, 20));
    EXPECT_EQ(titles().back(), "Update Date/Time");

    chooseWithMouse(2, "View Information...");
    ASSERT_TRUE(yieldUntil([&] { return dialogs.size() == 2 && idle(); }, 20));
    EXPECT_EQ(dialogs.back(), "TQ-60 Information");

    chooseWithMouse(3, "Help...");
    ASSERT_TRUE(yieldUntil([&] { return win->help != nullptr && win->help->GetFrame() != nullptr; }, 10));
    win->help->GetFrame()->Close(true);
    settle(0.3);
    win->Raise();
    settle(0.3);

    chooseWithMouse(3, "Send Feedback to Orvane...");
    ASSERT_TRUE(yieldUntil([&] { return dialogs.size() == 3; }, 15));
    EXPECT_EQ(dialogs.back(), "Send Feedback to Orvane");

    boxes = win->recordedBoxes.size();
    chooseWithMouse(3, "Check for Software Updates");
    ASSERT_TRUE(yieldUntil([&] { return boxesAfter(boxes); }, 15));
    EXPECT_EQ(titles().back(), "Software Status");

    boxes = win->recordedBoxes.size();
    chooseWithMouse(3, "Check for Firmware Updates");
    ASSERT_TRUE(yieldUntil([&] { return boxesAfter(boxes) && idle(); }, 20));
    EXPECT_EQ(titles().back(), "Firmware Status");

    chooseWithMouse(3, "About TQ-60 Utility");
    ASSERT_TRUE(yieldUntil([&] { return win->AboutWindow && win->AboutWindow->IsShownOnScreen(); }, 10));
    win->AboutWindow->Close();
    settle(0.3);

    chooseWithMouse(0, "Exit");
    ASSERT_TRUE(yieldUntil([&] { return wxTopLevelWindows.Find(win) == nullptr || win->IsBeingDeleted(); }, 10));
    settle(0.3);
    win = nullptr;
    closer.reset();
}

TEST_F(MenuBarTest, GatedItemDuringADownloadDoesNothing) {
    // A memory that takes a few seconds to come over, paced at the wire's speed.
    tq60sim::SimOptions paced;
    paced.pace = true;
    useSim(paced);
    sim->generateSets(60);
    win->portCH->SetSelection(1);
    chosen = (std::filesystem::temp_directory_path() / ("tq60_menus_" + std::to_string(::getpid()) + ".csv")).string();
    answers["Erase"] = wxID_NO;

    bool pressed = false;
    onStatus = [&](const std::string& message) {
        if (pressed || message.find("seconds remaining") == std::string::npos) return;
        pressed = true;
        wxUIActionSimulator().Char('t', wxMOD_CONTROL);  // Set Date/Time, gated
    };
    clickButton(win->downloadbtn);
    ASSERT_TRUE(yieldUntil([&] { return idle(); }, 60));
    EXPECT_TRUE(pressed);
    EXPECT_GE(log.count("Sorry, locked!"), 1);
    const std::vector<std::string> boxes = titles();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Update Date/Time"), 0);
    EXPECT_TRUE(std::filesystem::exists(chosen));  // the download went on to the end
    std::filesystem::remove(chosen);
}

TEST_F(MenuBarTest, ScreenshotOfEachOpenMenu) {
    wxMenuBar* bar = win->mainmenu;
    const char* files[] = {"menu_file.png", "menu_edit.png", "menu_actions.png", "menu_help.png"};
    wxUIActionSimulator ui;
    for (size_t m = 0; m < 4; ++m) {
        wxMenuItem* last = bar->GetMenu(m)->FindItemByPosition(bar->GetMenu(m)->GetMenuItemCount() - 1);
        auto title = screenCentre(menuTitle(bar, m));
        ASSERT_TRUE(title);
        ui.MouseMove(*title);
        settle(0.1);
        ui.MouseClick();
        ASSERT_TRUE(yieldUntil([&] { return screenCentre(last->GetMenuItem()).has_value(); }));
        settle(0.4);
        // From the menu bar's top left to beyond the open menu's last item.
        const wxRect frame = win->GetScreenRect();
        GtkAllocation a;
        gtk_widget_get_allocation(last->GetMenuItem(), &a);
        const wxPoint bottom = *screenCentre(last->GetMenuItem());
        const int right = std::max(frame.GetRight(), bottom.x + a.width / 2 + 8);
        const int lower = std::max(frame.GetBottom(), bottom.y + a.height / 2 + 8);
        EXPECT_TRUE(saveRootShot(wxRect(wxPoint(frame.x, frame.y), wxPoint(right, lower)), files[m]));
        ui.Char(WXK_ESCAPE);
        settle(0.3);
    }
}

}  // namespace
