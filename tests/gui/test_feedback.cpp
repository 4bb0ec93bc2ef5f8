// The feedback form from the main window's Help menu under Xvfb with real
// input, against the real support server on loopback (and throttled or
// misbehaving servers of the test's own): what arrives in the server's
// database, the boxes the user sees, the attachment checks, and an upload that
// leaves the window responsive and stops when the form is closed.
//
// The file chooser is answered through the toolkit's chooser hook, except in
// the test that picks the attachment with the toolkit's own chooser.
#include "FileChooserInput.h"
#include "MainWindowFixture.h"
#include "UiScript.h"

#include "DataDir.h"
#include "Feedback.h"
#include "FeedbackDb.h"
#include "FramePrefs.h"
#include "MakerInfo.h"
#include "Preferences.h"
#include "RawSocketServer.h"
#include "SupportServer.h"
#include "SystemInfo.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

namespace fs = std::filesystem;
using testsupport::RawSocketServer;
using tq60test::UiScript;

const char kFormTitle[] = "Send Feedback to Orvane";
const char kSuccessText[] = "Thank you for sending feedback to Orvane Devices.";
const char kErrorText[] =
    "There was an error sending your feedback.\nPlease check your internet connection and try again.";

orva::FeedbackDialog* form() { return dynamic_cast<orva::FeedbackDialog*>(tq60test::modalDialog(kFormTitle)); }

std::string text(const wxString& s) { return std::string(s.utf8_str()); }

using testsupport::binaryBytes;
using testsupport::writeFile;

// --- steps of real input ---

// The keyboard focus is inside the top-level window `w`: the window is on the
// screen and takes keys and clicks.
bool focusInside(wxWindow* w) {
    wxWindow* focus = wxWindow::FindFocus();
    return w && focus && wxGetTopLevelParent(focus) == w;
}

// Waits for the form to take input.
void addFormShown(std::vector<UiScript::Step>& steps) {
    steps.push_back([] { return focusInside(form()); });
}

// Clicks into a text field and types `typed` (lines joined by Return) in
// place of what it held.
void addTyping(std::vector<UiScript::Step>& steps, const std::string& typed, std::function<wxTextCtrl*()> field) {
    tq60test::addClick(steps, [field] { return field(); });
    steps.push_back([field] { return field()->HasFocus(); });
    tq60test::addKey(steps, 'A', wxMOD_CONTROL);
    size_t start = 0;
    while (true) {
        const size_t nl = typed.find('\n', start);
        const std::string line = typed.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        steps.push_back([line] {
            wxUIActionSimulator().Text(line.c_str());
            return true;
        });
        if (nl == std::string::npos) break;
        tq60test::addKey(steps, WXK_RETURN);
        start = nl + 1;
    }
    steps.push_back([field, typed] { return text(field()->GetValue()) == typed; });
}

// Empties a text field with the keyboard.
void addClearing(std::vector<UiScript::Step>& steps, std::function<wxTextCtrl*()> field) {
    tq60test::addClick(steps, [field] { return field(); });
    steps.push_back([field] { return field()->HasFocus(); });
    tq60test::addKey(steps, 'A', wxMOD_CONTROL);
    tq60test::addKey(steps, WXK_BACK);
    steps.push_back([field] { return field()->GetValue().empty(); });
}

void addButtonClick(std::vector<UiScript::Step>& steps, std::function<wxButton*()> button) {
    tq60test::addClick(steps, [button] { return button(); });
}

// Waits for the message box `title`, checks its text, keeps a screenshot when
// `shot` is given, and closes it with a click on OK.
void addBox(std::vector<UiScript::Step>& steps, const std::string& title, const std::string& message,
            const std::string& shot = "") {
    steps.push_back([title] { return tq60test::modalDialog(title) != nullptr; });
    if (!shot.empty()) steps.push_back(tq60test::pause(0.3));  // drawn, for the screenshot
    steps.push_back([title, message, shot] {
        wxDialog* box = tq60test::modalDialog(title);
        auto* m = dynamic_cast<wxMessageDialogBase*>(box);
        EXPECT_TRUE(m != nullptr);
        if (m) {
            EXPECT_EQ(text(m->GetMessage()), message);
        }
        if (!shot.empty()) {
            EXPECT_TRUE(tq60test::saveWindowShot(box, shot));
        }
        return true;
    });
    tq60test::addClick(steps, [title]() -> wxWindow* {
        wxDialog* box = tq60test::modalDialog(title);
        return box ? box->FindWindow(wxID_OK) : nullptr;
    });
    steps.push_back([title] { return tq60test::modalDialog(title) == nullptr; });
}

// Clicks the button `id` of the modal box `title`.
void addClickIn(std::vector<UiScript::Step>& steps, const std::string& title, int id) {
    tq60test::addClick(steps, [title, id]() -> wxWindow* {
        wxDialog* box = tq60test::modalDialog(title);
        return box ? box->FindWindow(id) : nullptr;
    });
    steps.push_back([title] { return tq60test::modalDialog(title) == nullptr; });
}

// Clicks Send and waits for the form to end.
void addSend(std::vector<UiScript::Step>& steps) {
    addButtonClick(steps, [] { return form()->sendButton; });
    steps.push_back([] { return form() == nullptr; });
}

class FeedbackTest : public tq60test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A short name: the tests type paths in it key by key, and the
        // toolkit's input simulator spends some 40 ms on every key.
        dir_ = fs::temp_directory_path() / ("tq60fb" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = (dir_ / "feedback.db").string();
        server_ = std::make_unique<testsupport::SupportServerProcess>(dir_, std::vector<std::string>{"--db", db_});
        win->serverUrl = server_->base();
        logPath_ = orva::defaultLogPath(win->identity().title);
        logText_ = "[09:15:02AM, 16 Dec 2026]::0::Running in release mode...\n";
        writeFile(logPath_, logText_);
        errorFile_ = orva::getLogFilePath(win->identity().title);
        fs::remove(errorFile_);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        server_.reset();
        fs::remove_all(dir_);
        fs::remove(logPath_);
    }

    // Opens the form from the Help menu and runs `steps` in it; true when the
    // script ran to its end.
    bool runForm(std::vector<UiScript::Step> steps, double limit = 60) {
        std::vector<UiScript::Step> all;
        addFormShown(all);
        all.insert(all.end(), steps.begin(), steps.end());
        UiScript script(std::move(all), limit);
        chooseMenu("Help", "Send Feedback to Orvane...");
        // The last steps may look at the form's end after the menu command returned.
        return tq60test::yieldUntil([&] { return script.finished(); }, limit);
    }

    std::vector<testsupport::DbSubmission> stored() const { return testsupport::readFeedbackDb(db_); }

    fs::path dir_;
    std::string db_;
    std::unique_ptr<testsupport::SupportServerProcess> server_;
    std::string logPath_, logText_, errorFile_;
};

TEST_F(FeedbackTest, TheFormAsItOpens) {
    std::vector<UiScript::Step> steps{[&] {
        orva::FeedbackDialog* f = form();
        EXPECT_EQ(f->GetTitle(), kFormTitle);
        EXPECT_FALSE(f->HasFlag(wxRESIZE_BORDER));
        EXPECT_TRUE(f->HasFlag(wxCLOSE_BOX));
        EXPECT_EQ(f->GetSize(), f->GetBestSize());    // fitted to its content
        EXPECT_EQ(f->GetIcons().GetIconCount(), 1u);  // the main window's icon
        if (f->GetIcons().GetIconCount() == 1) {
            EXPECT_EQ(f->GetIcons().GetIconByIndex(0).GetWidth(), 16);
        }

        std::vector<std::string> labels;
        for (wxWindow* c : f->GetChildren()) {
            auto* t = dynamic_cast<wxStaticText*>(c);
            if (t && t != f->sendingText) labels.push_back(text(t->GetLabel()));
        }
        EXPECT_EQ(labels,
                  (std::vector<std::string>{"Name", "Company Name", "Email Address", "Telephone", "Type of feedback",
                                            "Please respond via", "Please describe the feedback below",
                                            "Send the following file (must be smaller than 8 MB):",
                                            "The utility's log file default.log (" + std::to_string(logText_.size()) +
                                                " bytes) is sent with your feedback, to help find the problem.",
                                            "Send the feedback to my Orvane Representative's email address"}));
        auto entries = [](wxChoice* c) {
            std::vector<std::string> out;
            for (unsigned i = 0; i < c->GetCount(); ++i) out.push_back(text(c->GetString(i)));
            return out;
        };
        EXPECT_EQ(entries(f->FeedbackType),
                  (std::vector<std::string>{"General Feedback", "Feature Suggestion", "Bug Report", "Other"}));
        EXPECT_EQ(entries(f->ResponseType),
                  (std::vector<std::string>{"No response needed", "Email", "Telephone (morning is best)",
                                            "Telephone (midday is best)", "Telephone (afternoon is best)"}));
        // One grid: the fields of a column share its edges; the file field
        // reaches the Select File button.
        for (wxTextCtrl* t : {f->ContactName, f->Company, f->Email, f->Telephone}) EXPECT_GE(t->GetSize().x, 160);
        for (auto [top, below] : {std::pair<wxWindow*, wxWindow*>{f->ContactName, f->Email},
                                  {f->Email, f->FeedbackType},
                                  {f->Company, f->Telephone},
                                  {f->Telephone, f->ResponseType}}) {
            EXPECT_EQ(top->GetPosition().x, below->GetPosition().x);
            EXPECT_EQ(top->GetSize().x, below->GetSize().x);
        }
        EXPECT_EQ(f->ContactName->GetPosition().x, f->Feedback->GetPosition().x);
        EXPECT_GE(f->Attach->GetSize().x, 200);
        EXPECT_EQ(f->Feedback->GetSize().y, 150);
        EXPECT_TRUE(f->Feedback->IsMultiLine());
        // Stretched to the form's width, less the borders.
        EXPECT_GE(f->Feedback->GetSize().x, f->GetClientSize().x - 30);
        EXPECT_GE(f->Destination->GetSize().x, f->GetClientSize().x - 30);
        EXPECT_EQ(text(f->FileButton->GetLabel()), "Select File");

        const orva::FeedbackValues v = f->GetValues();
        EXPECT_EQ(v.ftype, "General Feedback");
        EXPECT_EQ(v.rtype, "No response needed");
        EXPECT_EQ(v.destination, orva::maker().supportEmail);
        EXPECT_EQ(v.name + v.company + v.email + v.telephone + v.feedback + v.file, "");

        EXPECT_EQ(f->sendButton->GetId(), wxID_OK);
        EXPECT_EQ(text(f->sendButton->GetLabel()), "Send");
        EXPECT_EQ(f->cancelButton->GetId(), wxID_CANCEL);
        EXPECT_EQ(f->GetDefaultItem(), nullptr);  // nothing to send yet
        EXPECT_FALSE(f->sendingGauge->IsShown());
        EXPECT_EQ(f->softwareName, "TQ-60 Utility v1.4");
        EXPECT_EQ(f->logPath, std::vector<std::string>{logPath_});  // no error file yet
        EXPECT_EQ(f->serverUrl, server_->base());
        return true;
    }};
    // Return in a one-line field goes on to the next field; the form stays.
    addTyping(steps, "Ann", [] { return form()->ContactName; });
    tq60test::addKey(steps, WXK_RETURN);
    steps.push_back([] { return form()->Company->HasFocus(); });
    tq60test::addKey(steps, WXK_RETURN);
    steps.push_back([] { return form()->Email->HasFocus() && text(form()->ContactName->GetValue()) == "Ann"; });
    // Cancel asks before it throws the name away.
    addButtonClick(steps, [] { return form()->cancelButton; });
    steps.push_back([] { return tq60test::modalDialog("Discard Feedback") != nullptr; });
    addClickIn(steps, "Discard Feedback", wxID_YES);
    steps.push_back([] { return form() == nullptr; });
    EXPECT_TRUE(runForm(steps));
    EXPECT_TRUE(win->recordedBoxes.empty());  // Cancel: nothing to say

    // With nothing typed, Escape and the close box end it without a question.
    std::vector<UiScript::Step> escape;
    tq60test::addKey(escape, WXK_ESCAPE);
    escape.push_back([] { return form() == nullptr; });
    EXPECT_TRUE(runForm(escape));
    std::vector<UiScript::Step> closeBox{[] { return tq60test::sendCloseBox(kFormTitle); },
                                         [] { return form() == nullptr; }};
    EXPECT_TRUE(runForm(closeBox));
    EXPECT_TRUE(win->recordedBoxes.empty());
    EXPECT_TRUE(stored().empty());

    // Without a frame of the toolkit: no icon, and the maker's own server.
    orva::FeedbackDialog loose(nullptr, "", {});
    EXPECT_EQ(loose.GetIcons().GetIconCount(), 0u);
    EXPECT_EQ(loose.serverUrl, orva::maker().serverUrl);
}

// Whatever way the form is left without sending, what was typed goes only
// when the user says so: Return and Escape in the question keep the form.
TEST_F(FeedbackTest, NothingTypedIsLostWithoutAQuestion) {
    win->testing = false;  // the real boxes, for the screenshot
    const char kDiscard[] = "Discard Feedback";
    auto addQuestion = [&](std::vector<UiScript::Step>& steps, const std::string& shot) {
        steps.push_back([&] { return tq60test::modalDialog(kDiscard) != nullptr; });
        steps.push_back(tq60test::pause(0.3));
        steps.push_back([&, shot] {
            auto* m = dynamic_cast<wxMessageDialogBase*>(tq60test::modalDialog(kDiscard));
            EXPECT_TRUE(m != nullptr);
            if (m) {
                EXPECT_EQ(text(m->GetMessage()), "Discard this feedback?\nWhat you typed in the form will be lost.");
                EXPECT_TRUE(m->GetMessageDialogStyle() & wxNO_DEFAULT);
                EXPECT_TRUE(m->GetMessageDialogStyle() & wxICON_WARNING);
            }
            if (!shot.empty()) {
                EXPECT_TRUE(tq60test::saveWindowShot(tq60test::modalDialog(kDiscard), shot));
            }
            return true;
        });
    };
    auto addKept = [&](std::vector<UiScript::Step>& steps) {
        steps.push_back([&] { return tq60test::modalDialog(kDiscard) == nullptr && focusInside(form()); });
        steps.push_back([] {
            EXPECT_EQ(text(form()->Feedback->GetValue()), "The clock drifts.");
            return true;
        });
    };
    std::vector<UiScript::Step> steps;
    addTyping(steps, "The clock drifts.", [] { return form()->Feedback; });
    // Cancel, then Return in the question: No.
    addButtonClick(steps, [] { return form()->cancelButton; });
    addQuestion(steps, "feedback_discard.png");
    tq60test::addKey(steps, WXK_RETURN);
    addKept(steps);
    // Escape in the form, then Escape in the question: No.
    tq60test::addKey(steps, WXK_ESCAPE);
    addQuestion(steps, "");
    tq60test::addKey(steps, WXK_ESCAPE);
    addKept(steps);
    // The close box, then the question's own close box: No.
    steps.push_back([] { return tq60test::sendCloseBox(kFormTitle); });
    addQuestion(steps, "");
    steps.push_back([&] { return tq60test::sendCloseBox(kDiscard); });
    addKept(steps);
    // The close box, then Yes: the form goes, nothing sent.
    steps.push_back([] { return tq60test::sendCloseBox(kFormTitle); });
    addQuestion(steps, "");
    addClickIn(steps, kDiscard, wxID_YES);
    steps.push_back([] { return form() == nullptr; });
    EXPECT_TRUE(runForm(steps));
    EXPECT_TRUE(stored().empty());
}

// Send is the default button only while the form can be sent; the name,
// e-mail address and telephone number sent are those the next form starts with.
TEST_F(FeedbackTest, SendIsTheDefaultOnlyWhenCompleteAndTheContactIsRemembered) {
    auto isDefault = [](bool expected) {
        return [expected] { return (form()->GetDefaultItem() == form()->sendButton) == expected; };
    };
    std::vector<UiScript::Step> steps;
    steps.push_back(isDefault(false));
    addTyping(steps, "Ann Lee", [] { return form()->ContactName; });
    steps.push_back(isDefault(false));
    addTyping(steps, "The clock drifts.", [] { return form()->Feedback; });
    steps.push_back(isDefault(true));
    tq60test::addChoicePick(
        steps, [] { return form()->ResponseType; }, "Email");
    steps.push_back(isDefault(false));  // no address yet
    addTyping(steps, "ann@lab", [] { return form()->Email; });
    steps.push_back(isDefault(false));  // not an address
    // Return in the field goes on; nothing is sent.
    tq60test::addKey(steps, WXK_RETURN);
    steps.push_back([] { return form() && form()->Telephone->HasFocus(); });
    addTyping(steps, "ann@lab.example", [] { return form()->Email; });
    steps.push_back(isDefault(true));
    addTyping(steps, "+1 509 555 0100", [] { return form()->Telephone; });
    steps.push_back([] {
        EXPECT_TRUE(tq60test::saveWindowShot(form(), "feedback_complete.png"));
        return true;
    });
    addSend(steps);
    EXPECT_TRUE(runForm(steps));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(orva::framePrefs::feedbackName.of(win->prefs), "Ann Lee");
    EXPECT_EQ(orva::framePrefs::feedbackEmail.of(win->prefs), "ann@lab.example");
    EXPECT_EQ(orva::framePrefs::feedbackTelephone.of(win->prefs), "+1 509 555 0100");
    EXPECT_EQ(orva::loadPrefs(win->identity().title, {}).at("Feedback").at("name"), orva::PrefValue("Ann Lee"));

    // The next form starts with them; closed unchanged, it asks nothing.
    std::vector<UiScript::Step> next{[] {
        EXPECT_EQ(text(form()->ContactName->GetValue()), "Ann Lee");
        EXPECT_EQ(text(form()->Email->GetValue()), "ann@lab.example");
        EXPECT_EQ(text(form()->Telephone->GetValue()), "+1 509 555 0100");
        EXPECT_EQ(text(form()->Company->GetValue()), "");
        EXPECT_EQ(text(form()->Feedback->GetValue()), "");
        return true;
    }};
    tq60test::addKey(next, WXK_ESCAPE);
    next.push_back([] { return form() == nullptr; });
    EXPECT_TRUE(runForm(next));
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(FeedbackTest, FilledByHandAndSentWhole) {
    win->testing = false;  // the real boxes, for the screenshots
    const std::string attachment = binaryBytes(300000);
    const fs::path attachmentPath = dir_ / "scan 01.bin";
    writeFile(attachmentPath, attachment);
    writeFile(errorFile_, "Restarted Log (stderr)\nwarning: something\n");
    chosen = attachmentPath.string();

    std::vector<UiScript::Step> steps;
    addTyping(steps, "Ann Lee", [] { return form()->ContactName; });
    addTyping(steps, "Canopy Lab", [] { return form()->Company; });
    addTyping(steps, "ann@lab.example", [] { return form()->Email; });
    addTyping(steps, "+1 509 555 0100", [] { return form()->Telephone; });
    tq60test::addChoicePick(
        steps, [] { return form()->FeedbackType; }, "Bug Report");
    tq60test::addChoicePick(
        steps, [] { return form()->ResponseType; }, "Telephone (midday is best)");
    addTyping(steps, "The download stops at 80%.\nSecond line.", [] { return form()->Feedback; });
    addButtonClick(steps, [] { return form()->FileButton; });
    steps.push_back([&] { return text(form()->Attach->GetValue()) == chosen; });
    addClearing(steps, [] { return form()->Destination; });
    addTyping(steps, "rep@orvane.example", [] { return form()->Destination; });
    steps.push_back([] {
        EXPECT_EQ(form()->Attach->GetInsertionPoint(), form()->Attach->GetLastPosition());
        EXPECT_TRUE(tq60test::saveWindowShot(form(), "feedback_dialog.png"));
        return true;
    });
    addSend(steps);
    addBox(steps, "Success", kSuccessText, "feedback_success.png");
    EXPECT_TRUE(runForm(steps));

    ASSERT_EQ(chooserRequests.size(), 1u);
    EXPECT_EQ(chooserRequests[0].mode, orva::FileChooserRequest::Mode::Open);
    EXPECT_EQ(chooserRequests[0].prompt, "Choose a file");
    EXPECT_EQ(chooserRequests[0].initDir, "");
    EXPECT_EQ(chooserRequests[0].wildcard, "");

    const auto s = stored();
    ASSERT_EQ(s.size(), 1u);
    const std::map<std::string, std::string> expected = {
        {"email_to", "rep@orvane.example"},
        {"name", "Ann Lee"},
        {"email", "ann@lab.example"},
        {"email_subject", "Bug Report"},
        {"company_name", "Canopy Lab"},
        {"telephone", "+1 509 555 0100"},
        {"respond_via", "Telephone(mid day is best)"},  // posted as the script has always received it
        {"software_version", "TQ-60 Utility v1.4"},
        {"installation_path", "Default(Only Option)"},
        {"computer_information", orva::GetServicePack()},
        {"feedback", "The download stops at 80%.\nSecond line."},
    };
    for (const auto& [column, value] : expected) EXPECT_EQ(s[0].columns.at(column), value) << column;
    EXPECT_EQ(s[0].userAgent, orva::feedbackUserAgent());
    EXPECT_EQ(s[0].userAgent.rfind("OrvaFeedbackObject Linux-", 0), 0u) << s[0].userAgent;
    ASSERT_EQ(s[0].parts.size(), 3u);
    const testsupport::DbPart* file = testsupport::findPart(s[0], "scan 01.bin");
    const testsupport::DbPart* log = testsupport::findPart(s[0], "default.log");
    const testsupport::DbPart* errors = testsupport::findPart(s[0], "TQ-60 Utility.error.txt");
    ASSERT_TRUE(file && log && errors);
    EXPECT_TRUE(file->content == attachment) << "attachment bytes differ";
    EXPECT_EQ(log->content, logText_);
    EXPECT_EQ(errors->content, "Restarted Log (stderr)\nwarning: something\n");
}

TEST_F(FeedbackTest, AttachmentChecksAndTheEdgesOfTheForm) {
    writeFile(dir_ / "a" / "Feedback", binaryBytes(7999999));  // one byte under the limit, named like a field
    fs::create_directories(dir_ / "b");
    std::ofstream(dir_ / "b" / "big.bin").close();
    fs::resize_file(dir_ / "b" / "big.bin", 8000000);
    fs::remove(logPath_);  // no log file yet
    auto invalidText = [](const fs::path& p) {
        return "The path you input is not a valid path:\n" + p.string() +
               "\nNo file of that name exists. Please double check the path to your file and retry.\n\nIf this "
               "error persists, contact Orvane Devices if you require further assistance.";
    };
    const std::string tooLargeText =
        "This file is too large to be sent via email. Please contact Orvane Devices\n if you require further "
        "assistance.";

    std::vector<UiScript::Step> steps;
    steps.push_back([] {
        EXPECT_EQ(text(form()->logNote->GetLabel()),
                  "No log file has been written yet, so none is sent with your feedback.");
        return true;
    });
    addTyping(steps, "Ann", [] { return form()->ContactName; });
    addTyping(steps, "See the file.", [] { return form()->Feedback; });
    // A folder and a missing file are no valid path; the form stays as it was.
    for (const fs::path& p : {dir_ / "a", dir_ / "missing.bin"}) {
        addTyping(steps, p.string(), [] { return form()->Attach; });
        addButtonClick(steps, [] { return form()->sendButton; });
        addBox(steps, "Invalid Path", invalidText(p));
        steps.push_back([p] {
            EXPECT_EQ(text(form()->Attach->GetValue()), p.string());
            EXPECT_EQ(text(form()->ContactName->GetValue()), "Ann");
            return true;
        });
        addClearing(steps, [] { return form()->Attach; });
    }
    // Exactly 8,000,000 bytes is too large.
    addTyping(steps, (dir_ / "b" / "big.bin").string(), [] { return form()->Attach; });
    addButtonClick(steps, [] { return form()->sendButton; });
    addBox(steps, "File Too Large", tooLargeText);
    addClearing(steps, [] { return form()->Attach; });
    // 7,999,999 bytes go, under "UserFile_Feedback"; an empty destination
    // sends to the maker's support address.
    addTyping(steps, (dir_ / "a" / "Feedback").string(), [] { return form()->Attach; });
    addClearing(steps, [] { return form()->Destination; });
    addSend(steps);
    EXPECT_TRUE(runForm(steps, 90));
    ASSERT_FALSE(win->recordedBoxes.empty());
    EXPECT_EQ(win->recordedBoxes.back().title, "Success");

    // Only blanks in the attachment field: no attachment.
    std::vector<UiScript::Step> blanks;
    addTyping(blanks, "Hello.", [] { return form()->Feedback; });
    addTyping(blanks, "   ", [] { return form()->Attach; });
    addSend(blanks);
    EXPECT_TRUE(runForm(blanks));
    EXPECT_EQ(win->recordedBoxes.back().title, "Success");

    const auto s = stored();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].columns.at("email_to"), orva::maker().supportEmail);
    ASSERT_EQ(s[0].parts.size(), 1u);  // no log file to send
    EXPECT_EQ(s[0].parts[0].field, "UserFile_Feedback");
    EXPECT_EQ(s[0].parts[0].fileName, "Feedback");
    EXPECT_TRUE(s[0].parts[0].content == binaryBytes(7999999)) << "attachment bytes differ";
    EXPECT_TRUE(s[1].parts.empty());
}

// Send checks what the form lacks before anything goes out: a message, and
// the address or number of the way to respond chosen; the form stays as it was.
TEST_F(FeedbackTest, SendSaysWhatIsMissingInsteadOfSending) {
    const std::string noMessage = "Please describe your feedback in the large field before sending it.";
    const std::string noEmail =
        "You asked to be answered by email: please enter your email address, or choose "
        "another way to respond.";
    const std::string noTelephone =
        "You asked to be answered by telephone: please enter your telephone number, or "
        "choose another way to respond.";
    std::vector<UiScript::Step> steps;
    addTyping(steps, "Ann", [] { return form()->ContactName; });
    addButtonClick(steps, [] { return form()->sendButton; });
    addBox(steps, "Feedback Missing", noMessage);
    addTyping(steps, "The clock drifts.", [] { return form()->Feedback; });
    tq60test::addChoicePick(
        steps, [] { return form()->ResponseType; }, "Email");
    addButtonClick(steps, [] { return form()->sendButton; });
    addBox(steps, "Email Address Missing", noEmail);
    tq60test::addChoicePick(
        steps, [] { return form()->ResponseType; }, "Telephone (morning is best)");
    addButtonClick(steps, [] { return form()->sendButton; });
    addBox(steps, "Telephone Number Missing", noTelephone);
    steps.push_back([] {
        EXPECT_EQ(text(form()->ContactName->GetValue()), "Ann");
        EXPECT_EQ(text(form()->Feedback->GetValue()), "The clock drifts.");
        return true;
    });
    addTyping(steps, "+1 509 555 0100", [] { return form()->Telephone; });
    // An e-mail address given must be one.
    addTyping(steps, "ann at lab", [] { return form()->Email; });
    addButtonClick(steps, [] { return form()->sendButton; });
    addBox(steps, "Invalid Email Address",
           "\"ann at lab\" is not an email address. Please enter it in the form name@example.com, or leave the "
           "field empty.");
    addClearing(steps, [] { return form()->Email; });
    addSend(steps);
    EXPECT_TRUE(runForm(steps, 60));
    const auto s = stored();
    ASSERT_EQ(s.size(), 1u);  // only the complete form went out
    EXPECT_EQ(s[0].columns.at("respond_via"), "Telephone(morning is best)");
    EXPECT_EQ(s[0].columns.at("feedback"), "The clock drifts.");
}

// The toolkit's own chooser, as a user picks a file: any file, no file types
// offered, the path typed and Open clicked; the file arrives with the feedback.
TEST_F(FeedbackTest, AttachmentPickedInTheRealFileChooser) {
    orva::setFileChooserHook({});
    const fs::path attachmentPath = dir_ / "field notes 7.csv";
    writeFile(attachmentPath, "plot,lai\n1,2.5\n");
    std::vector<UiScript::Step> steps;
    addButtonClick(steps, [] { return form()->FileButton; });
    steps.push_back([] { return tq60test::fileChooser("Choose a file") != nullptr; });
    steps.push_back(tq60test::pause(0.5));
    steps.push_back([attachmentPath] {
        wxUIActionSimulator().Text(attachmentPath.string().c_str());
        return true;
    });
    steps.push_back(tq60test::pause(0.5));
    tq60test::addChooserAccept(steps, "Choose a file");
    steps.push_back([attachmentPath] { return text(form()->Attach->GetValue()) == attachmentPath.string(); });
    addTyping(steps, "Notes attached.", [] { return form()->Feedback; });
    addSend(steps);
    EXPECT_TRUE(runForm(steps));
    ASSERT_FALSE(win->recordedBoxes.empty());
    EXPECT_EQ(win->recordedBoxes.back().title, "Success");
    const auto s = stored();
    ASSERT_EQ(s.size(), 1u);
    const testsupport::DbPart* file = testsupport::findPart(s[0], "field notes 7.csv");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->content, "plot,lai\n1,2.5\n");
}

// A failed submission ends the form with the error box: no server, an error
// status, and an answer of another text with status 200 (a proxy's page).
TEST_F(FeedbackTest, FailuresEndWithTheErrorBox) {
    struct Case {
        const char* what;
        int status;  // 0: nothing listens
        const char* body;
        std::string told = kErrorText;
    };
    const Case cases[] = {{"server stopped", 0, ""},
                          {"error status", 500, "Script Completed"},
                          {"another text with 200", 200, "<html>Proxy login</html>"},
                          {"refused as too large", 413, "Payload Too Large",
                           "The server refused your feedback because it is too large, so it was not sent.\nRemove "
                           "the attached file or attach a smaller one, and try again."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RawSocketServer> raw;
        if (c.status) {
            raw = std::make_unique<RawSocketServer>([c](int fd, RawSocketServer& s) {
                const std::string head = RawSocketServer::readHead(fd);
                s.readBody(fd, RawSocketServer::contentLength(head));
                RawSocketServer::sendAll(fd, RawSocketServer::answer(c.status, c.body));
            });
            win->serverUrl = raw->base();
        } else {
            win->serverUrl = server_->base();
            server_->stop();
        }
        win->recordedBoxes.clear();
        win->testing = c.status != 0;  // the stopped server's box for real
        std::vector<UiScript::Step> steps;
        addTyping(steps, "Ann", [] { return form()->ContactName; });
        addTyping(steps, "Hello.", [] { return form()->Feedback; });
        addSend(steps);
        if (!c.status) addBox(steps, "Error", kErrorText);
        EXPECT_TRUE(runForm(steps));
        if (c.status) {
            ASSERT_EQ(win->recordedBoxes.size(), 1u);
            EXPECT_EQ(win->recordedBoxes[0].title, "Error");
            EXPECT_EQ(win->recordedBoxes[0].message, c.told);
            EXPECT_EQ(win->recordedBoxes[0].style & wxICON_ERROR, wxICON_ERROR);
        }
    }
}

// A server that takes the body slowly (about 3 s for the upload).
class SlowServer {
public:
    explicit SlowServer(std::string answerText = "Script Completed")
        : server_(
              [this, answerText](int fd, RawSocketServer& s) {
                  const std::string head = RawSocketServer::readHead(fd);
                  announced = RawSocketServer::contentLength(head);
                  received = s.readBody(fd, announced, 8192, std::chrono::milliseconds(20));
                  if (received == announced) RawSocketServer::sendAll(fd, RawSocketServer::answer(200, answerText));
                  done = true;
              },
              16384) {}
    std::string base() const { return server_.base(); }

    std::atomic<size_t> announced{0}, received{0};
    std::atomic<bool> done{false};

private:
    RawSocketServer server_;
};

TEST_F(FeedbackTest, TheWindowAndTheFormRespondDuringASlowUpload) {
    SlowServer slow;
    win->serverUrl = slow.base();
    writeFile(dir_ / "scan.bin", binaryBytes(1500000));
    int paints = 0, calls = 0;
    win->panel->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
        ++paints;
        e.Skip();
    });
    std::vector<int> gauge;

    std::vector<UiScript::Step> steps;
    addTyping(steps, "Ann", [] { return form()->ContactName; });
    addTyping(steps, "See the scan.", [] { return form()->Feedback; });
    addTyping(steps, (dir_ / "scan.bin").string(), [&] { return form()->Attach; });
    addButtonClick(steps, [] { return form()->sendButton; });
    steps.push_back([] { return form()->sendingGauge->IsShown() && form()->sendingGauge->GetValue() > 0; });
    steps.push_back([&] {
        orva::FeedbackDialog* f = form();
        EXPECT_TRUE(f->sending());
        EXPECT_FALSE(f->sendButton->IsEnabled());
        EXPECT_FALSE(f->ContactName->IsEnabled());
        EXPECT_TRUE(f->cancelButton->IsEnabled());
        EXPECT_EQ(text(f->sendingText->GetLabel()).rfind("Sending... ", 0), 0u) << text(f->sendingText->GetLabel());
        gauge.push_back(f->sendingGauge->GetValue());
        paints = 0;
        win->panel->Refresh();
        win->CallAfter([&] { ++calls; });
        return true;
    });
    // The main window repaints and runs what is posted to it.
    steps.push_back([&] { return paints > 0 && calls == 1; });
    steps.push_back([&] {
        EXPECT_TRUE(tq60test::saveWindowShot(form(), "feedback_sending.png"));
        EXPECT_FALSE(slow.done);
        return true;
    });
    steps.push_back([&] { return form()->sendingGauge->GetValue() > gauge.front() + 50; });
    steps.push_back([] { return form() == nullptr; });
    EXPECT_TRUE(runForm(steps, 90));
    EXPECT_TRUE(slow.done);
    EXPECT_EQ(slow.received.load(), slow.announced.load());
    ASSERT_EQ(win->recordedBoxes.size(), 1u);
    EXPECT_EQ(win->recordedBoxes[0].title, "Success");
}

TEST_F(FeedbackTest, ClosingTheFormWhileSendingStopsTheUpload) {
    SlowServer slow;
    win->serverUrl = slow.base();
    writeFile(dir_ / "scan.bin", binaryBytes(2000000));
    for (bool closeBox : {true, false}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        win->recordedBoxes.clear();
        std::vector<UiScript::Step> steps;
        addTyping(steps, "See the scan.", [] { return form()->Feedback; });
        addTyping(steps, (dir_ / "scan.bin").string(), [&] { return form()->Attach; });
        addButtonClick(steps, [] { return form()->sendButton; });
        steps.push_back([] { return form()->sendingGauge->GetValue() > 0; });
        auto stopped = std::make_shared<std::chrono::steady_clock::time_point>();
        steps.push_back([stopped] {
            *stopped = std::chrono::steady_clock::now();
            return true;
        });
        if (closeBox) {
            steps.push_back([] { return tq60test::sendCloseBox(kFormTitle); });
        } else {
            addButtonClick(steps, [] { return form()->cancelButton; });
        }
        steps.push_back([] { return form() == nullptr; });
        EXPECT_TRUE(runForm(steps));
        std::printf("[ measured ] form ended %.2f s after it was asked to stop\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - *stopped).count());
        ASSERT_TRUE(tq60test::yieldUntil([&] { return slow.done.load(); }, 20));
        EXPECT_LT(slow.received.load(), slow.announced.load());
        // Not sent, and not for want of a connection.
        ASSERT_EQ(win->recordedBoxes.size(), 1u);
        EXPECT_EQ(win->recordedBoxes[0].title, "Feedback Not Sent");
        EXPECT_EQ(win->recordedBoxes[0].message, "Sending was cancelled, so your feedback was not sent.");
        slow.done = false;
    }
}

// The frame's own submitter: the form-encoded fields, without a name or files.
TEST_F(FeedbackTest, TheFramesFormEncodedSubmitter) {
    orva::FeedbackValues v;
    v.name = "not sent";
    v.email = "ann@lab.example";
    v.ftype = "Other";
    v.feedback = "a & b = c?";
    v.file = logPath_;
    EXPECT_TRUE(win->contactOrvane(v));
    const auto s = stored();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].columns.at("email_to"), orva::maker().supportEmail);
    EXPECT_EQ(s[0].columns.at("software_version"), "TQ60 1.4");
    EXPECT_EQ(s[0].columns.at("computer_information"), orva::platformDescription());
    EXPECT_EQ(s[0].columns.at("feedback"), "a & b = c?");
    EXPECT_EQ(s[0].columns.count("name"), 0u);
    EXPECT_TRUE(s[0].parts.empty());

    server_->stop();
    EXPECT_FALSE(win->contactOrvane(v));
}

}  // namespace
