// Message boxes, questions, file choosers and the button dialog base, with
// real dialogs under Xvfb where a user would close them.
#include "WxTestEnv.h"

#include "Browser.h"
#include "ButtonDialog.h"
#include "FileDialog.h"
#include "Screenshot.h"
#include "SimpleMessage.h"
#include "TestMode.h"
#include "UiScript.h"
#include "XClipboard.h"
#include "orvaLogging.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

namespace {

class TestFrame : public wxFrame, public orva::TestMode {
public:
    TestFrame() : wxFrame(nullptr, wxID_ANY, "parent") {}
};

// The modal dialog that is showing now, if any.
wxDialog* showingDialog() {
    // Walks every top-level window and returns the first one that is a wxDialog inside a modal
    // loop. Frames fail the dynamic_cast and are skipped. If two modal dialogs were up, the
    // earlier one in the list wins.
    for (wxWindow* w : wxTopLevelWindows) {
        auto* d = dynamic_cast<wxDialog*>(w);
        if (d && d->IsModal()) return d;
    }
    // Null when no modal dialog is up; whenDialogShows then keeps polling.
    return nullptr;
}

// Runs `act` on the modal dialog once it shows (from inside its modal loop).
void whenDialogShows(std::function<void(wxDialog*)> act) {
    // The poll holds itself only weakly (a strong hold would be a cycle that
    // is never freed); the queued call keeps it alive until it runs.
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [act, self] {
        // Acts only when the modal dialog is also shown on screen, so act never runs against a
        // dialog that is modal but not yet visible. In every other case the poll requeues itself.
        if (wxDialog* d = showingDialog(); d && d->IsShownOnScreen()) {
            act(d);
        } else if (auto again = self.lock()) {
            // Each retry goes through CallAfter, so the poll runs once per pass of whatever event
            // loop is pumping, including the dialog's own modal loop. The locked copy keeps the
            // function alive until that next call.
            wxTheApp->CallAfter([again] { (*again)(); });
        }
    };
    // The first attempt is queued rather than run now because the caller opens the dialog right
    // after this returns. The queued call only runs once that dialog's modal loop starts handling
    // events.
    wxTheApp->CallAfter([poll] { (*poll)(); });
}

// A real mouse click in the middle of a window.
void click(wxWindow* w) {
    // Moves the real pointer to the window's centre. For example, an 80×30 button at screen
    // (100,200) is hit at (140,215).
    wxUIActionSimulator sim;
    sim.MouseMove(w->GetScreenPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2));
    // Lets the pointer move be processed before the button press and release are sent.
    wxYield();
    sim.MouseClick();
}

}  // namespace

// With testing set, each of the five boxes is recorded in call order instead of shown. Unanswered,
// showmessage gives no value and askyesno gives false.
TEST(TestMode, BoxesOverATestingParentAreRecordedNotShown) {
    TestFrame parent;
    parent.testing = true;
    orva::LogCapture log;
    EXPECT_FALSE(orva::showmessage("T", "m", wxOK, &parent).has_value());
    orva::showinfo("Info", "i", &parent);
    orva::showwarning("Warn", "w", &parent);
    orva::showerror("Err", "e", &parent);
    EXPECT_FALSE(orva::askyesno("Q", "yes?", &parent));
    ASSERT_EQ(parent.recordedBoxes.size(), 5u);
    EXPECT_EQ(parent.recordedBoxes[1].title, "Info");
    EXPECT_EQ(parent.recordedBoxes[1].style & wxICON_INFORMATION, wxICON_INFORMATION);
    EXPECT_EQ(parent.recordedBoxes[2].style & wxICON_WARNING, wxICON_WARNING);
    EXPECT_EQ(parent.recordedBoxes[3].style & wxICON_ERROR, wxICON_ERROR);
    EXPECT_EQ(parent.recordedBoxes[4].style & wxYES_NO, wxYES_NO);
    // The error box is also written to the log, with title and message joined by a space.
    EXPECT_TRUE(log.contains("Show Message: Err e"));

    // A scripted answer reaches the caller.
    parent.answerBox = [](const orva::RecordedBox&) { return std::optional<int>(wxID_YES); };
    EXPECT_TRUE(orva::askyesno("Q", "yes?", &parent));
    parent.answerText = [](const orva::RecordedBox&) { return std::optional<std::string>(std::string(150, 'x')); };
    // A 150-character scripted answer comes back as 100 characters, so asktext cuts its answer to
    // that length.
    EXPECT_EQ(orva::asktext("T", "text?", &parent)->size(), 100u);
}

TEST(TestMode, BoxesWithoutParentGoToTheTopWindow) {
    TestFrame top;
    // Boxes given no parent fall back to the top window. The recorded entry keeps a null parent
    // rather than the frame.
    wxTheApp->SetTopWindow(&top);
    top.testing = true;
    orva::showerror("Communications Error", "lost");
    EXPECT_FALSE(orva::askyesno("Q", "yes?"));
    ASSERT_EQ(top.recordedBoxes.size(), 2u);
    EXPECT_EQ(top.recordedBoxes[0].title, "Communications Error");
    EXPECT_EQ(top.recordedBoxes[0].parent, nullptr);
    // A box over another window that is not in test mode is shown.
    TestFrame other;
    // Queued before showmessage so the poll finds the real box once its modal loop runs and closes
    // it with OK, which showmessage then returns.
    whenDialogShows([](wxDialog* d) { d->EndModal(wxID_OK); });
    EXPECT_EQ(orva::showmessage("T", "m", wxOK, &other), std::optional<int>(wxID_OK));
    // Out of test mode the top window lets parent-less boxes show.
    top.testing = false;
    whenDialogShows([](wxDialog* d) {
        EXPECT_EQ(d->GetTitle(), "Shown");
        d->EndModal(wxID_OK);
    });
    EXPECT_EQ(orva::showmessage("Shown", "m", wxOK), std::optional<int>(wxID_OK));
    // Still two, because the box that was shown was not recorded.
    EXPECT_EQ(top.recordedBoxes.size(), 2u);
    // Cleared so later tests do not find this test's frame, which is destroyed at scope end, as
    // the top window.
    wxTheApp->SetTopWindow(nullptr);
}

// On real boxes askyesno is true only for wxID_YES. Both No and Cancel (close box or Escape) give
// false.
TEST(MessageBox, RealBoxReturnsTheButtonThatClosedIt) {
    whenDialogShows([](wxDialog* d) {
        EXPECT_EQ(d->GetTitle(), "Question");
        d->EndModal(wxID_YES);
    });
    EXPECT_TRUE(orva::askyesno("Question", "Really?"));
    whenDialogShows([](wxDialog* d) { d->EndModal(wxID_NO); });
    EXPECT_FALSE(orva::askyesno("Question", "Really?"));
    whenDialogShows([](wxDialog* d) { d->EndModal(wxID_CANCEL); });  // close box / Escape
    EXPECT_FALSE(orva::askyesno("Question", "Really?"));
    // A parent without test mode shows the box.
    TestFrame parent;
    whenDialogShows([](wxDialog* d) { d->EndModal(wxID_OK); });
    EXPECT_EQ(orva::showmessage("T", "m", wxOK, &parent), std::optional<int>(wxID_OK));
    // The box was shown rather than recorded, since this parent's testing was never set.
    EXPECT_TRUE(parent.recordedBoxes.empty());
}

// Escape, Return and the close box on real boxes, as the message-box layer
// decides them for every box: Escape and the close box change nothing, and
// Return answers Yes only where Yes is harmless.
TEST(MessageBox, KeysAndTheCloseBoxGiveTheSafeAnswer) {
    enum class Way { Escape, Return, CloseBox };
    struct Case {
        const char* what;
        long style;
        Way way;
        int expected;
    };
    // questionStyle turns what Yes does into a box style. The cases expect Return to answer Yes
    // only for the harmless style.
    const long harmless = orva::questionStyle(orva::YesDoes::Harmless);
    const long destroys = orva::questionStyle(orva::YesDoes::Destroys);
    const Case cases[] = {
        {"yes/no, Escape", harmless, Way::Escape, wxID_NO},
        {"yes/no, close box", harmless, Way::CloseBox, wxID_NO},
        {"yes/no, Return", harmless, Way::Return, wxID_YES},
        {"destructive yes/no, Escape", destroys, Way::Escape, wxID_NO},
        {"destructive yes/no, close box", destroys, Way::CloseBox, wxID_NO},
        {"destructive yes/no, Return", destroys, Way::Return, wxID_NO},
        {"opens a page, Return", orva::questionStyle(orva::YesDoes::OpensPage), Way::Return, wxID_NO},
        {"yes/no/cancel, Escape", wxYES_NO | wxCANCEL, Way::Escape, wxID_CANCEL},
        {"OK/Cancel, close box", wxOK | wxCANCEL, Way::CloseBox, wxID_CANCEL},
        {"OK, Escape", wxOK | wxICON_ERROR, Way::Escape, wxID_OK},
    };
    // For each case a UiScript drives the real box: it waits for a modal dialog with the title,
    // pauses, focuses it, pauses, then sends the key or the close box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case text goes into the title so modalDialog finds this case's box and not one left
        // from an earlier case.
        const std::string title = std::string("Box ") + c.what;
        std::vector<tq60test::UiScript::Step> steps;
        // The steps capture title by reference; it outlives them because script is destroyed at
        // the end of the same iteration.
        steps.push_back([&] { return tq60test::modalDialog(title) != nullptr; });
        steps.push_back(tq60test::pause(0.2));
        steps.push_back([&] { return tq60test::focusWindow(title); });
        steps.push_back(tq60test::pause(0.1));
        if (c.way == Way::CloseBox) {
            steps.push_back([&] { return tq60test::sendCloseBox(title); });
        } else {
            tq60test::addKey(steps, c.way == Way::Escape ? WXK_ESCAPE : WXK_RETURN);
        }
        // The script is built before showmessage because that call blocks in the box's modal loop
        // until the box is closed.
        tq60test::UiScript script(std::move(steps), 10);
        EXPECT_EQ(orva::showmessage(title, "Which answer?", c.style), std::optional<int>(c.expected));
        // Confirms every step ran, so the answer came from the key or close box being tested.
        EXPECT_TRUE(script.finished());
    }
    // askyesno is true only for Yes: Return on a destructive question is not.
    std::vector<tq60test::UiScript::Step> steps;
    steps.push_back([] { return tq60test::modalDialog("Replace?") != nullptr; });
    steps.push_back(tq60test::pause(0.2));
    steps.push_back([] { return tq60test::focusWindow("Replace?"); });
    tq60test::addKey(steps, WXK_RETURN);
    tq60test::UiScript script(std::move(steps), 10);
    // A Replaces question gives No on Return, so askyesno reports false.
    EXPECT_FALSE(orva::askyesno("Replace?", "Replace it?", nullptr, orva::YesDoes::Replaces));
}

// The standard icons: a question where Yes can be taken back, a warning where
// it erases or replaces something.
TEST(MessageBox, QuestionsCarryTheQuestionOrTheWarningIcon) {
    const std::pair<orva::YesDoes, long> cases[] = {
        {orva::YesDoes::Harmless, wxICON_QUESTION},      {orva::YesDoes::OpensPage, wxICON_QUESTION},
        {orva::YesDoes::ClosesUtility, wxICON_QUESTION}, {orva::YesDoes::Destroys, wxICON_WARNING},
        {orva::YesDoes::Replaces, wxICON_WARNING},
    };
    for (const auto& [yesDoes, icon] : cases) {
        const long style = orva::questionStyle(yesDoes);
        // All four icon bits are masked so exactly one icon is expected. For example, Destroys
        // must carry the warning icon and no question icon.
        EXPECT_EQ(style & (wxICON_QUESTION | wxICON_WARNING | wxICON_INFORMATION | wxICON_ERROR), icon);
        // wxNO_DEFAULT is expected on every kind except Harmless, which is why Return answers No
        // on those.
        EXPECT_EQ((style & wxNO_DEFAULT) != 0, yesDoes != orva::YesDoes::Harmless);
    }
    // The erase question as the user sees it.
    std::vector<tq60test::UiScript::Step> steps{
        [] { return tq60test::modalDialog("Confirm Erase") != nullptr; }, tq60test::pause(0.3),
        [] {
            // Saves a picture of the box as shown. The step returns true so the script moves on to
            // Escape.
            EXPECT_TRUE(tq60test::saveWindowShot(tq60test::modalDialog("Confirm Erase"), "erase_question.png"));
            return true;
        }};
    tq60test::addKey(steps, WXK_ESCAPE);
    tq60test::UiScript script(std::move(steps), 10);
    // Escape on the erase question gives false.
    EXPECT_FALSE(orva::askyesno("Confirm Erase", "Are you sure you want to erase the data on the device?", nullptr,
                                orva::YesDoes::Destroys));
    EXPECT_TRUE(script.finished());
}

// An address or folder that cannot be opened is given in a box, selected,
// for the user to copy: Ctrl+C or the Copy button puts it on the clipboard.
TEST(CannotOpen, TheAddressOrThePathIsGivenToCopy) {
    // A browser opener that always fails forces openInBrowser into its fallback box. The previous
    // opener is kept to be restored after the loop.
    orva::BrowserOpener previous = orva::setBrowserOpener([](const std::string&) { return false; });
    struct Case {
        const char* url;
        const char* title;
        const char* copyable;
        bool copyButton;  // else Ctrl+C
        const char* shot;
    };
    // A page address is offered to copy as it stands. A file URL is offered as a local path with
    // %20 turned into a space and %23 into '#'.
    const Case cases[] = {
        {"https://orvane.example/download?x=1", "Cannot Open Page", "https://orvane.example/download?x=1", false,
         "cannot_open_page.png"},
        {"file:///tmp/TQ-60%20data/field%231", "Cannot Open Folder", "/tmp/TQ-60 data/field#1", true,
         "cannot_open_folder.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string title = c.title;
        std::vector<tq60test::UiScript::Step> steps;
        steps.push_back([&] { return tq60test::modalDialog(title) != nullptr; });
        steps.push_back(tq60test::pause(0.3));
        steps.push_back([&] { return tq60test::focusWindow(title); });
        steps.push_back(tq60test::pause(0.2));
        // Checks that focus sits in a read-only text field holding the whole copyable text, fully
        // selected.
        steps.push_back([&] {
            wxDialog* d = tq60test::modalDialog(title);
            auto* field = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
            EXPECT_TRUE(field != nullptr);
            if (field) {
                EXPECT_EQ(std::string(field->GetValue().utf8_str()), c.copyable);
                EXPECT_EQ(field->GetStringSelection(), field->GetValue());  // all of it selected
                EXPECT_FALSE(field->IsEditable());
            }
            EXPECT_TRUE(tq60test::saveWindowShot(d, c.shot));
            return true;
        });
        if (c.copyButton) {
            // The Copy button is looked up by wxID_COPY only when this step runs, since the dialog
            // does not exist while the steps are built.
            tq60test::addClick(steps, [&]() -> wxWindow* {
                wxDialog* d = tq60test::modalDialog(title);
                return d ? d->FindWindow(wxID_COPY) : nullptr;
            });
            // The box is closed with Escape after the Copy click, and with Return after Ctrl+C.
            tq60test::addKey(steps, WXK_ESCAPE);
        } else {
            tq60test::addKey(steps, 'C', wxMOD_CONTROL);
            tq60test::addKey(steps, WXK_RETURN);
        }
        // The last step waits until the box has closed.
        steps.push_back([&] { return tq60test::modalDialog(title) == nullptr; });
        tq60test::UiScript script(std::move(steps), 15);
        EXPECT_FALSE(orva::openInBrowser(c.url));
        // The script has to finish before the clipboard is read, so events are pumped until it
        // does.
        EXPECT_TRUE(tq60test::yieldUntil([&] { return script.finished(); }));
        EXPECT_EQ(tq60test::readClipboard(), std::optional<std::string>(c.copyable));
    }
    // Puts back the opener that was active before this test.
    orva::setBrowserOpener(std::move(previous));
}

// asktext shows its preset and cuts a 150-character answer to 100. Cancel gives no value even
// after typing. askpassword shows an empty field and ignores the default it is given.
TEST(TextQuestions, AnswerIsCutAndCancelGivesNull) {
    whenDialogShows([](wxDialog* d) {
        auto* t = dynamic_cast<wxTextEntryDialog*>(d);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetValue(), "preset");
        t->SetValue(wxString(150, 'a'));
        t->EndModal(wxID_OK);
    });
    auto answer = orva::asktext("Name", "Your name?", nullptr, "preset");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::string(100, 'a'));

    whenDialogShows([](wxDialog* d) {
        dynamic_cast<wxTextEntryDialog*>(d)->SetValue("typed");
        d->EndModal(wxID_CANCEL);
    });
    EXPECT_FALSE(orva::asktext("Name").has_value());

    whenDialogShows([](wxDialog* d) {
        auto* t = dynamic_cast<wxTextEntryDialog*>(d);
        EXPECT_EQ(t->GetValue(), "");  // the default value is not used
        t->SetValue("secret");
        t->EndModal(wxID_OK);
    });
    EXPECT_EQ(orva::askpassword("Password", "What is your password?", nullptr, std::string("old")),
              std::optional<std::string>("secret"));
}

TEST(FileChoosers, WildcardsAndResultsThroughTheHook) {
    const orva::FileTypeList download{
        {"Excel", ".xls"}, {"Tab Delimited Text", ".txt"}, {"CSV (Comma Delimited)", ".csv"}};
    // Each (name, ending) pair becomes "name (*ending)|*ending", and pairs are joined by "| ",
    // with a space after the pipe. An empty list gives an empty string.
    EXPECT_EQ(orva::convertToString(download),
              "Excel (*.xls)|*.xls| Tab Delimited Text (*.txt)|*.txt| CSV (Comma Delimited) (*.csv)|*.csv");
    EXPECT_EQ(orva::convertToString({}), "");

    std::vector<orva::FileChooserRequest> seen;
    orva::FileChooserAnswer next{"/tmp/out.xls", 0};
    // The hook stands in for the real chooser: it records each request and returns next. next is
    // captured by reference, so changing it changes later answers.
    orva::setFileChooserHook([&](const orva::FileChooserRequest& r) {
        seen.push_back(r);
        return next;
    });
    orva::LogCapture log;
    EXPECT_EQ(orva::askopenfilename("/data", download), "/tmp/out.xls");
    EXPECT_TRUE(log.contains("new filetypes: Excel (*.xls)"));
    EXPECT_EQ(seen.back().prompt, "Choose a file");
    EXPECT_EQ(seen.back().mode, orva::FileChooserRequest::Mode::Open);

    // A ready wildcard string reaches the chooser unchanged; the path is not touched.
    next = {"/tmp/noext", 2};
    // The wc form passes a ready wildcard string through unchanged and returns both the path and
    // the chosen filter index.
    auto [path, index] = orva::asksavefilenamewc("", std::string("All|*|Text|*.txt"), "Save file as", "d.csv");
    EXPECT_EQ(seen.back().wildcard, "All|*|Text|*.txt");
    EXPECT_EQ(seen.back().defaultFile, "d.csv");
    EXPECT_EQ(seen.back().mode, orva::FileChooserRequest::Mode::Save);
    EXPECT_EQ(path, "/tmp/noext");
    EXPECT_EQ(index, std::optional<int>(2));

    // Cancel is modelled as an empty path with no index. asksavefilename then returns "" and the
    // wc form returns ("", no index).
    next = {"", std::nullopt};
    EXPECT_EQ(orva::asksavefilename("", download), "");
    EXPECT_EQ(seen.back().prompt, "Save file as");
    auto cancelled = orva::asksavefilenamewc("", download);
    EXPECT_EQ(cancelled.first, "");
    EXPECT_FALSE(cancelled.second.has_value());
    // An empty hook removes this one so later tests reach the real chooser.
    orva::setFileChooserHook({});
}

TEST(FileChoosers, TheNameFollowsTheTypeAndTheReplaceQuestionNamesTheFile) {
    const std::string download =
        "Excel (*.xls)|*.xls| Tab Delimited Text (*.txt)|*.txt| CSV (Comma Delimited) (*.csv)|*.csv| "
        "Excel Workbook (*.xlsx)|*.xlsx";
    const std::vector<std::string> endings{".xls", ".txt", ".csv", ".xlsx"};
    // wildcardEndings gives one ending per filter, taken from that filter's first pattern. For
    // example, "*" gives "" and "*.txt;*.TXT" gives ".txt".
    EXPECT_EQ(orva::wildcardEndings(download), endings);
    EXPECT_EQ(orva::wildcardEndings("All files (*)|*|Text|*.txt;*.TXT"), (std::vector<std::string>{"", ".txt"}));
    EXPECT_TRUE(orva::wildcardEndings("").empty());
    struct Case {
        const char* name;
        const char* ending;
        const char* expected;
    };
    const Case cases[] = {
        {"TQ60-01042 2026-12-16.xls", ".csv", "TQ60-01042 2026-12-16.csv"},
        {"records.XLS", ".txt", "records.txt"},
        {"records.xlsx", ".xls", "records.xls"},  // the whole ending, not its first letters
        {"records.xls", ".xlsx", "records.xlsx"},
        {"records", ".csv", "records"},  // no ending of a type: the chosen file adds it later
        {"notes.dat", ".csv", "notes.dat"},
        {".xls", ".csv", ".xls"},  // an ending alone is no name
    };
    // retypedName swaps the ending only when the name ends in one of the listed endings, matched
    // whole and regardless of case. Otherwise the name is returned unchanged.
    for (const Case& c : cases) EXPECT_EQ(orva::retypedName(c.name, c.ending, endings), c.expected) << c.name;
    // An empty chosen ending leaves the name as it is.
    EXPECT_EQ(orva::retypedName("a.xls", "", endings), "a.xls");

    // A control character in the path appears escaped as \x1b in the question text.
    EXPECT_EQ(orva::replaceFileText("/tmp/r\x1b.xls"),
              "The file /tmp/r\\x1b.xls already exists.\nDo you want to replace it?");
}

// The save chooser asks its one question about the file the caller will
// write, only when that file exists, with No as the answer Return gives.
TEST(FileChoosers, ReplaceQuestionOnceForTheFileWritten) {
    // The process id in the folder name keeps runs in separate processes from sharing files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tq60_dialogs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The existing file is r.csv, the file that will be written, not r.xls, the name the chooser
    // returns.
    std::ofstream(dir / "r.csv") << "old";
    TestFrame top;
    wxTheApp->SetTopWindow(&top);
    top.testing = true;
    int answer = wxID_NO;
    top.answerBox = [&](const orva::RecordedBox&) { return std::optional<int>(answer); };
    // The chooser always answers r.xls with filter index 2.
    orva::setFileChooserHook([&](const orva::FileChooserRequest&) {
        return orva::FileChooserAnswer{(dir / "r.xls").string(), 2};  // the name kept, CSV chosen
    });
    // Stands for the caller's own renaming. It drops the last four characters and adds ".csv", so
    // ".../r.xls" becomes ".../r.csv". It also checks that the chosen index reaches it.
    const auto toCsv = [](const std::string& path, std::optional<int> type) {
        EXPECT_EQ(type, std::optional<int>(2));
        return path.substr(0, path.size() - 4) + ".csv";
    };
    // No: nothing chosen.
    EXPECT_EQ(orva::asksavefilenamewc("", std::string("X|*.xls|T|*.txt|C|*.csv"), "Save file as", "r.xls", toCsv).first,
              "");
    // Exactly one question, titled with the prompt, naming r.csv, with No as the default.
    ASSERT_EQ(top.recordedBoxes.size(), 1u);
    EXPECT_EQ(top.recordedBoxes[0].title, "Save file as");
    EXPECT_EQ(top.recordedBoxes[0].message, orva::replaceFileText((dir / "r.csv").string()));
    EXPECT_EQ(top.recordedBoxes[0].style & wxNO_DEFAULT, wxNO_DEFAULT);
    // Yes: the file that will be written.
    answer = wxID_YES;
    // After Yes the chooser returns the renamed file and the index.
    EXPECT_EQ(orva::asksavefilenamewc("", std::string("X|*.xls|T|*.txt|C|*.csv"), "Save file as", "r.xls", toCsv),
              std::make_pair((dir / "r.csv").string(), std::optional<int>(2)));
    // Nothing there: nothing asked.
    std::filesystem::remove(dir / "r.csv");
    EXPECT_EQ(orva::asksavefilenamewc("", std::string("X|*.xls|T|*.txt|C|*.csv"), "Save file as", "r.xls", toCsv).first,
              (dir / "r.csv").string());
    // Still two recorded boxes: one from the No answer and one from the Yes answer. The last call
    // asked nothing.
    EXPECT_EQ(top.recordedBoxes.size(), 2u);
    orva::setFileChooserHook({});
    wxTheApp->SetTopWindow(nullptr);
    // Removes the temporary folder and any file left in it.
    std::filesystem::remove_all(dir);
}

// The base dialog's title, its OK button as default item, and two spin controls with maxima 6 and
// 65534 are checked from inside its modal loop.
TEST(ButtonDialogBase, OkTakesTheFormAndCancelLeavesNull) {
    // OK by a real click on the button.
    orva::ButtonDialog okDialog;
    whenDialogShows([&](wxDialog* d) {
        EXPECT_EQ(d->GetTitle(), "Button Dialog Base");
        ASSERT_NE(okDialog.okbtn, nullptr);
        EXPECT_EQ(d->GetDefaultItem(), okDialog.okbtn);
        // Only direct children are scanned, and ctrls keeps the order in which GetChildren lists
        // them.
        auto spins = d->GetChildren();
        std::vector<wxSpinCtrl*> ctrls;
        for (wxWindow* w : spins) {
            if (auto* s = dynamic_cast<wxSpinCtrl*>(w)) ctrls.push_back(s);
        }
        ASSERT_EQ(ctrls.size(), 2u);
        EXPECT_EQ(ctrls[0]->GetMax(), 6);
        EXPECT_EQ(ctrls[1]->GetMax(), 65534);
        ctrls[0]->SetValue(4);
        ctrls[1]->SetValue(1234);
        // A real click on the OK button rather than EndModal, so the button's own handler produces
        // the result.
        click(okDialog.okbtn);
    });
    std::any result = okDialog.run();
    ASSERT_TRUE(result.has_value());
    using IntPair = std::pair<int, int>;
    // On OK, run returns the two spin values as a pair of ints.
    EXPECT_EQ(std::any_cast<IntPair>(result), IntPair(4, 1234));
    // After run the dialog window is gone but the result is kept.
    EXPECT_EQ(okDialog.dialog(), nullptr);  // the window is gone, the result stays

    orva::ButtonDialog cancelDialog;
    // A real click on Cancel leaves rval without a value.
    whenDialogShows([&](wxDialog*) { click(cancelDialog.cancelbtn); });
    cancelDialog.run();
    EXPECT_FALSE(cancelDialog.rval.has_value());
}
