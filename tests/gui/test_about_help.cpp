// The About window and the help book of the frame base under Xvfb: the About
// window reached from the Help menu with real input, closed and shown again
// centred; its images, with the maker's logo always from the program's own
// store; Help pressed twice opens the book at its introduction with one
// temporary copy of it.
#include "WxTestEnv.h"

#include "About.h"
#include "AssetManager.h"
#include "HelpBook.h"
#include "MainGUI.h"
#include "MakerInfo.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <wx/aboutdlg.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

namespace fs = std::filesystem;
using tq60test::settle;
using tq60test::yieldUntil;

namespace {

// A frame of the toolkit with the utility's identity and its Help menu.
class HelpMenuFrame : public orva::MainGUI {
public:
    explicit HelpMenuFrame(const std::string& assetLoc = "", const std::string& iconName = "tq60.ico")
        : orva::MainGUI(makeIdentity(iconName), nullptr, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                        wxDEFAULT_DIALOG_STYLE, nullptr, assetLoc) {
        construct();
    }
    static orva::AppIdentity makeIdentity(const std::string& iconName) {
        orva::AppIdentity id;
        id.title = "TQ-60 Utility";
        id.short_name = "TQ60";
        id.icon_name = iconName;
        id.helpfile = "tq60.htb";
        id.big_logo = "TQ60Logo.png";
        id.version = {1, 4};
        return id;
    }
    orva::MenuData getMenuText() override {
        return orva::MenuData{
            {{"&Help"}, {}},
            {{"Help...\tF1", ""}, [this](wxCommandEvent& e) { OnHelp(&e); }},
            {{}, {}},
            {{"&About TQ-60 Utility", ""}, [this](wxCommandEvent& e) { OnAbout(e); }},
        };
    }
    void OnAddWidgets(wxPanel* panel, wxBoxSizer* sizer) override {
        sizer->Add(new wxStaticText(panel, wxID_ANY, "The main window"), 0, wxALL, 80);
        sizer->Fit(panel);
        Fit();
    }
    void InitWindows() override { createAboutWindow("About " + identity().title); }
};

wxSize bitmapSize(wxStaticBitmap* b) { return b ? b->GetBitmap().GetSize() : wxSize(); }

wxPoint centre(const wxRect& r) { return wxPoint(r.x + r.width / 2, r.y + r.height / 2); }

bool isCentredOn(wxWindow* w, wxWindow* on) {
    const wxPoint a = centre(w->GetScreenRect()), b = centre(on->GetScreenRect());
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2;
}

// A real click on the Help menu's title, then the last item (About) with the keyboard.
void chooseAboutByHand(wxFrame* frame) {
    wxUIActionSimulator ui;
    const wxRect bar = frame->GetMenuBar()->GetScreenRect();
    ui.MouseMove(bar.x + 20, bar.y + bar.height / 2);
    settle(0.1);
    ui.MouseClick();
    settle(0.5);      // the menu opens
    ui.Char(WXK_UP);  // from the top the selection wraps to the last item
    settle(0.2);
    ui.Char(WXK_RETURN);
}

using tq60test::saveScreenshot;
using tq60test::saveWindowShot;

TEST(AboutWindow, FromTheHelpMenuClosedAndShownAgainCentred) {
    auto* frame = new HelpMenuFrame();
    ASSERT_NE(frame->AboutWindow, nullptr);
    orva::AboutDialog* about = frame->AboutWindow;
    EXPECT_FALSE(about->IsShown());  // created hidden with the frame
    frame->Move(200, 150);
    frame->Show();
    ASSERT_TRUE(yieldUntil([&] { return frame->IsShownOnScreen(); }));
    settle(0.3);

    chooseAboutByHand(frame);
    ASSERT_TRUE(yieldUntil([&] { return about->IsShownOnScreen(); })) << "About did not open from the menu";
    settle(0.5);
    EXPECT_FALSE(about->IsModal());  // the main window stays usable
    EXPECT_TRUE(isCentredOn(about, frame));
    EXPECT_EQ(about->GetTitle(), "About TQ-60 Utility");
    EXPECT_EQ(about->GetBackgroundColour(), *wxWHITE);
    ASSERT_EQ(about->GetIcons().GetIconCount(), 1u);  // the frame's icon
    EXPECT_EQ(about->GetIcons().GetIconByIndex(0).GetWidth(), 16);
    // The frame has every size a task bar or a scaled display asks for.
    for (int size : {16, 24, 32, 48, 256})
        EXPECT_EQ(frame->GetIcons().GetIcon(size, wxIconBundle::FALLBACK_NONE).GetWidth(), size);
    EXPECT_FALSE(about->HasFlag(wxRESIZE_BORDER));
    EXPECT_EQ(about->GetSize(), about->GetBestSize());  // fitted to the content

    // The layout: side image on the left, the right column from the logo down.
    EXPECT_EQ(bitmapSize(about->sideImage), wxSize(216, 337));
    EXPECT_EQ(bitmapSize(about->productLogo), wxSize(200, 100));
    EXPECT_EQ(bitmapSize(about->makerLogo), wxSize(190, 56));
    EXPECT_EQ(about->versionText->GetLabel(), "Version 1.4");
    const wxRect side = about->sideImage->GetRect(), logo = about->productLogo->GetRect();
    const wxRect version = about->versionText->GetRect(), maker = about->makerLogo->GetRect();
    EXPECT_EQ(side.x, 10);
    EXPECT_EQ(logo.x, side.GetRight() + 1 + 20);  // 10 px border of each column
    EXPECT_EQ(logo.y, 10);
    EXPECT_EQ(version.y, logo.GetBottom() + 1 + 10);
    EXPECT_EQ(maker.y, version.GetBottom() + 1 + 30);
    EXPECT_EQ(about->supportLink->GetLabel(), wxString::FromUTF8(orva::maker().supportEmail));
    EXPECT_EQ(about->supportLink->GetURL(), wxString::FromUTF8("mailto:" + orva::maker().supportEmail));
    EXPECT_EQ(about->webLink->GetURL(), wxString::FromUTF8(orva::maker().webAddress));
    std::vector<wxString> texts;
    for (wxWindow* c : about->GetChildren()) {
        if (auto* t = dynamic_cast<wxStaticText*>(c)) texts.push_back(t->GetLabel());
    }
    const orva::MakerInfo& m = orva::maker();
    EXPECT_EQ(texts, (std::vector<wxString>{"Version 1.4", wxString::FromUTF8(m.addressLine1),
                                            wxString::FromUTF8(m.addressLine2), wxString::FromUTF8(m.telephone),
                                            wxString::FromUTF8(m.rightsNotice), wxString::FromUTF8(m.rightsLine2)}));
    EXPECT_TRUE(saveWindowShot(about, "about_dialog.png"));

    // The close box hides it; About shows the same window again, centred on
    // the frame where it is now.
    about->Close();  // vetoed: the window is kept
    settle(0.2);
    EXPECT_FALSE(about->IsShown());
    EXPECT_EQ(frame->AboutWindow, about);
    frame->Move(520, 420);
    settle(0.3);
    chooseAboutByHand(frame);
    ASSERT_TRUE(yieldUntil([&] { return about->IsShownOnScreen(); }));
    settle(0.3);
    EXPECT_EQ(frame->AboutWindow, about);
    EXPECT_TRUE(isCentredOn(about, frame));
    tq60test::destroyNow(frame);
}

TEST(AboutWindow, EscapeAndItsCloseButtonHideIt) {
    auto* frame = new HelpMenuFrame();
    orva::AboutDialog* about = frame->AboutWindow;
    frame->Show();
    ASSERT_TRUE(yieldUntil([&] { return frame->IsShownOnScreen(); }));
    settle(0.3);
    ASSERT_NE(about->closeButton, nullptr);
    EXPECT_EQ(about->closeButton->GetLabelText(), "Close");

    chooseAboutByHand(frame);
    ASSERT_TRUE(yieldUntil([&] { return about->IsShownOnScreen(); }));
    settle(0.4);
    EXPECT_EQ(wxWindow::FindFocus(), about->closeButton);
    wxUIActionSimulator().Char(WXK_ESCAPE);
    EXPECT_TRUE(yieldUntil([&] { return !about->IsShown(); })) << "Escape did not close About";

    chooseAboutByHand(frame);
    ASSERT_TRUE(yieldUntil([&] { return about->IsShownOnScreen(); }));
    settle(0.4);
    EXPECT_TRUE(saveWindowShot(about, "about_dialog.png"));
    wxUIActionSimulator ui;
    const wxRect r = about->closeButton->GetScreenRect();
    ui.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    settle(0.1);
    ui.MouseClick();
    EXPECT_TRUE(yieldUntil([&] { return !about->IsShown(); })) << "Close did not close About";
    EXPECT_EQ(frame->AboutWindow, about);  // kept for the next time
    tq60test::destroyNow(frame);
}

class AssetFolder : public testsupport::TempDirTest {};

TEST_F(AssetFolder, MakersLogoAlwaysComesFromTheStore) {
    // Images of other sizes than the stored ones, so that the source shows.
    auto write = [&](const std::string& name, int w, int h) {
        wxImage image(w, h);
        image.SetRGB(wxRect(0, 0, w, h), 200, 30, 30);
        ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(path(name)), wxBITMAP_TYPE_PNG));
    };
    write("Vertical.png", 40, 60);
    write("TQ60Logo.png", 50, 20);
    write("OrvaLogo.png", 10, 10);
    auto* frame = new HelpMenuFrame(dir_.string(), "");  // no icon
    orva::AboutDialog* about = frame->AboutWindow;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(bitmapSize(about->sideImage), wxSize(40, 60));
    EXPECT_EQ(bitmapSize(about->productLogo), wxSize(50, 20));
    EXPECT_EQ(bitmapSize(about->makerLogo), wxSize(190, 56));
    EXPECT_TRUE(about->GetIcons().IsEmpty());  // the platform's default icon
    tq60test::destroyNow(frame);

    // A folder without the images: the window is laid out without them.
    fs::remove(path("Vertical.png"));
    frame = new HelpMenuFrame(dir_.string(), "");
    EXPECT_EQ(frame->AboutWindow->sideImage, nullptr);
    EXPECT_NE(frame->AboutWindow->makerLogo, nullptr);
    tq60test::destroyNow(frame);
}

TEST(AboutWindow, VersionLineAndTheStandardAboutBox) {
    EXPECT_EQ(orva::versionLine({1, 4}), "Version 1.4");
    EXPECT_EQ(orva::versionLine({-1, -1, -1}), "Version unknown");
    auto* frame = new HelpMenuFrame();
    const wxAboutDialogInfo info = frame->aboutSimpleInfo();
    EXPECT_EQ(info.GetName(), "TQ-60 Utility");
    EXPECT_EQ(info.GetVersion(), "1.4");
    EXPECT_EQ(info.GetCopyright(), wxString::FromUTF8(orva::maker().rightsNotice));
    EXPECT_EQ(info.GetWebSiteURL(), wxString::FromUTF8(orva::maker().webAddress));
    EXPECT_EQ(info.GetWebSiteDescription(), wxString::FromUTF8(orva::maker().name));
    tq60test::destroyNow(frame);
}

std::vector<std::string> temporaryBooks() {
    std::vector<std::string> books;
    for (const std::string& p : orva::createdFiles()) {
        if (fs::path(p).extension() == ".htb" && fs::exists(p)) books.push_back(p);
    }
    return books;
}

TEST(HelpBook, HelpTwiceOpensTheIntroductionWithOneCopyOfTheBook) {
    ASSERT_TRUE(temporaryBooks().empty());
    auto* frame = new HelpMenuFrame();
    frame->Show();
    ASSERT_TRUE(yieldUntil([&] { return frame->IsShownOnScreen(); }));
    const int helpItem = frame->mainmenu->FindMenuItem("Help", "Help...");
    ASSERT_NE(helpItem, wxNOT_FOUND);
    auto pressHelp = [&] {
        wxCommandEvent event(wxEVT_MENU, helpItem);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    };
    auto openedPage = [&]() -> std::string {
        if (!frame->help || !frame->help->GetHelpWindow()) return "";
        return std::string(frame->help->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage().utf8_str());
    };

    pressHelp();
    ASSERT_TRUE(frame->help);
    wxHtmlHelpController* first = frame->help.get();
    ASSERT_TRUE(yieldUntil([&] { return frame->help->GetFrame() && frame->help->GetFrame()->IsShownOnScreen(); }));
    EXPECT_NE(openedPage().find("introduction.html"), std::string::npos) << openedPage();
    EXPECT_EQ(frame->help->GetFrame()->GetTitle(), "TQ-60 Utility Help: Introduction");
    // The user moves on to another page; Help again opens the book at its start.
    frame->help->Display("troubleshooting.html");
    settle(0.2);
    EXPECT_NE(openedPage().find("troubleshooting.html"), std::string::npos);

    pressHelp();
    EXPECT_NE(frame->help.get(), first);  // a new controller
    ASSERT_TRUE(yieldUntil([&] { return frame->help->GetFrame() && frame->help->GetFrame()->IsShownOnScreen(); }));
    settle(0.8);
    EXPECT_NE(openedPage().find("introduction.html"), std::string::npos) << openedPage();
    EXPECT_EQ(temporaryBooks().size(), 1u);  // one copy for the process
    wxFrame* helpFrame = frame->help->GetFrame();
    // Wide enough for the contents' titles beside a page.
    const wxRect screen = wxDisplay(static_cast<const wxWindow*>(frame)).GetClientArea();
    EXPECT_GE(helpFrame->GetSize().x, std::min(helpFrame->FromDIP(900), screen.width));
    // The contents pane shows its longest title whole.
    wxHtmlHelpWindow* helpWindow = frame->help->GetHelpWindow();
    const int longestTitle = helpWindow->GetTreeCtrl()->GetTextExtent("Looking at the Records: the Data Viewer").x;
    EXPECT_GT(helpWindow->GetSplitterWindow()->GetSashPosition(), longestTitle + helpFrame->FromDIP(40));
    EXPECT_TRUE(saveScreenshot(helpFrame->GetScreenRect(), "help_window.png"));

    // Escape closes it, and so does Ctrl+W once it is open again.
    for (const int modifiers : {wxMOD_NONE, wxMOD_CONTROL}) {
        SCOPED_TRACE(modifiers);
        if (!frame->help->GetFrame()) pressHelp();
        wxFrame* shown = frame->help->GetFrame();
        ASSERT_TRUE(yieldUntil([&] { return shown->IsShownOnScreen() && shown->IsActive(); }));
        settle(0.5);
        wxUIActionSimulator().Char(modifiers == wxMOD_NONE ? int(WXK_ESCAPE) : int('w'), modifiers);
        EXPECT_TRUE(yieldUntil([&] { return !frame->help->GetFrame(); })) << "the help window stayed open";
        settle(0.2);
    }
    pressHelp();
    ASSERT_TRUE(yieldUntil([&] { return frame->help->GetFrame() && frame->help->GetFrame()->IsShownOnScreen(); }));
    helpFrame = frame->help->GetFrame();

    // The help window goes with the frame.
    tq60test::destroyNow(frame);
    settle(0.2);
    for (wxWindow* w : wxTopLevelWindows) EXPECT_NE(w, helpFrame);
}

// The help book without the main window (the Start-menu shortcut of Windows
// starts the utility with --help-book): a window of its own at the introduction.
TEST(HelpBook, AWindowOfItsOwnAtTheIntroduction) {
    std::unique_ptr<wxHtmlHelpController> help =
        orva::showHelpBook(orva::getResource("", "tq60.htb"), "TQ-60 Utility", nullptr);
    ASSERT_TRUE(help);
    wxFrame* helpFrame = help->GetFrame();
    ASSERT_TRUE(yieldUntil([&] { return helpFrame && helpFrame->IsShownOnScreen(); }));
    settle(0.5);
    EXPECT_EQ(helpFrame->GetParent(), nullptr);
    EXPECT_EQ(helpFrame->GetTitle(), "TQ-60 Utility Help: Introduction");
    const wxString page = help->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage();
    EXPECT_TRUE(page.Contains("introduction.html")) << page;
    help.reset();
    settle(0.2);
}

}  // namespace
