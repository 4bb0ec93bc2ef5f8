// The main window's device commands end to end under Xvfb, against the
// simulated TQ-60: download into each file type, the erase offer and the erase
// command, setting the clock, the information dialog, and the same results
// from tq60-cli.
#include "MainWindowFixture.h"

#include "ActionMessage.h"
#include "BrowserLog.h"

#include "DataDir.h"
#include "Download.h"
#include "DownloadFile.h"
#include "Failure.h"
#include "GenOutputTable.h"
#include "Preferences.h"
#include "TQInfoGUI.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "UiScript.h"
#include "XlsReadBack.h"
#include "orvasecond.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include <sys/stat.h>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>

namespace fs = std::filesystem;

namespace {

using testsupport::slurp;
using tq60test::saveScreenshot;

// A clock value in the units that orva::getOrvaSec returns. freshSim sets the simulator's clock to
// this value, so a later change of the clock can be measured against it.
constexpr std::int64_t kOldClock = 322304940;  // 19 Mar 2010 09:09:00
// The information dialog's time row for kOldClock. The two constants must be changed together.
const char* const kOldClockText = "19 Mar 2010 09:09 AM";
// The save chooser's filter. Its order fixes the type index that chosenType uses: 0 is .xls, 1 is
// .txt, 2 is .csv and 3 is .xlsx.
const char* const kWildcard =
    "Excel (*.xls)|*.xls| Tab Delimited Text (*.txt)|*.txt| CSV (Comma Delimited) (*.csv)|*.csv| Excel Workbook "
    "(*.xlsx)|*.xlsx";
// The question that ends a complete download: the file it wrote, and how many records it holds.
std::string eraseQuestion(size_t records, const std::string& path) {
    return "Download complete.  " + std::to_string(records) + " records were saved in\n" + path +
           "\n\nWould you like to erase the data on the TQ-60?";
}

// "N seconds remaining - x of y entries" (or minutes): x and y.
std::optional<std::pair<int, int>> progressOf(const std::string& message) {
    // regex_match needs the whole message to match. "12 seconds remaining - 40 of 160 entries"
    // gives {40, 160}, and "1 minute remaining - ..." matches too. Any other status gives nullopt,
    // which callers use to tell progress lines from the rest.
    static const std::regex form(R"(\d+ (seconds?|minutes?) remaining - (\d+) of (\d+) entries)");
    std::smatch m;
    if (!std::regex_match(message, m, form)) return std::nullopt;
    return std::make_pair(std::stoi(m[2]), std::stoi(m[3]));
}

// Converts a wx label to UTF-8 so that it compares directly with std::string literals.
std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }

using Script = tq60test::UiScript;
using tq60test::addClick;

// Callers treat nullptr as "the dialog is not shown yet" and retry in their script steps.
wxDialog* infoDialog() { return tq60test::modalDialog("TQ-60 Information"); }

// The dialog's texts in order: label, value, label, value, ...
std::vector<std::string> dialogTexts(wxDialog* d) {
    // Collects static texts in the order the dialog's children are listed, so labels land at even
    // indices and values at odd ones.
    std::vector<std::string> texts;
    for (wxWindow* c : d->GetChildren()) {
        if (auto* t = dynamic_cast<wxStaticText*>(c)) texts.push_back(utf8(t->GetLabel()));
    }
    return texts;
}

std::vector<std::string> dialogValues(wxDialog* d) {
    std::vector<std::string> texts = dialogTexts(d), values;
    // Keeps the odd indices, the values. For example, 12 texts give 6 values.
    for (size_t i = 1; i < texts.size(); i += 2) values.push_back(texts[i]);
    return values;
}

// Compares the label without mnemonics and returns nullptr when no button carries it.
wxButton* dialogButton(wxDialog* d, const wxString& label) {
    for (wxWindow* c : d->GetChildren()) {
        auto* b = dynamic_cast<wxButton*>(c);
        if (b && b->GetLabelText() == label) return b;
    }
    return nullptr;
}

// The information dialog's label column, in display order.
const std::vector<std::string> kInfoLabels{
    "Serial Number:", "Firmware Version:", "Firmware Status:", "Battery:", "Stored Records:", "TQ-60 Date/time:"};

// Adds a per-test scratch folder to the window fixture, plus helpers that list its files and build
// reference outputs.
class DeviceOps : public tq60test::MainWindowTest {
protected:
    void SetUp() override {
        // The folder name holds the process id and the test name, so concurrent runs and different
        // tests never share a folder. It is emptied first in case an aborted run left files
        // behind.
        dir_ = fs::temp_directory_path() / ("tq60_ops_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The folder exists before the base fixture builds the window.
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        // The window is torn down before its folder is removed.
        MainWindowTest::TearDown();
        fs::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Lists every regular file under the folder as a sorted relative path, the reference files
    // under expected/ included, so comparisons do not depend on directory order.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (auto& e : fs::recursive_directory_iterator(dir_)) {
            if (e.is_regular_file()) names.push_back(e.path().lexically_relative(dir_).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A fresh simulated instrument holding `records`, its clock at kOldClock.
    void freshSim(const std::vector<std::string>& records, bool pace = false) {
        // A new simulator is installed each time, and the fixture's recorded statuses, boxes and
        // chooser requests are cleared, so each case's checks see only its own run.
        tq60sim::SimOptions options;
        options.pace = pace;
        options.clock = kOldClock;
        useSim(options);
        // The records are set after useSim, on the simulator it just created.
        sim->setRecords(records);
        shown.clear();
        win->recordedBoxes.clear();
        chooserRequests.clear();
    }

    // The status lines of a whole download of `records` records into `file`
    // (with clock synchronisation), in order, with gauge and buttons.
    void expectDownloadStatus(int records, const std::string& file, bool erased) {
        // The minimum is the four opening lines, one progress line and three closing lines.
        ASSERT_GE(shown.size(), 8u);
        const std::vector<std::pair<int, std::string>> start{{1, "Initializing communication..."},
                                                             {2, "Setting min baud rate..."},
                                                             {3, "Sync clock..."},
                                                             {5, "Initializing download..."}};
        for (size_t i = 0; i < start.size(); ++i) {
            EXPECT_EQ(shown[i].gauge, start[i].first);
            EXPECT_EQ(shown[i].message, start[i].second);
        }
        size_t i = start.size();
        // Progress lines must satisfy gauge = int(0.9 * percent + 10). For example, 40 of 160 is
        // 25 percent, which gives 32.5 and so 32. All records give 100, and the gauge and count
        // never go back.
        int lastGauge = 10, lastCount = 0, progressLines = 0;
        // Lines are consumed as progress lines for as long as they parse; the first line that does
        // not parse ends the transfer part.
        for (; i < shown.size() && progressOf(shown[i].message); ++i, ++progressLines) {
            auto [got, total] = *progressOf(shown[i].message);
            EXPECT_EQ(total, records);
            EXPECT_GE(got, lastCount);
            EXPECT_EQ(shown[i].gauge, static_cast<int>(0.9 * (100.0 * got / total) + 10)) << shown[i].message;
            EXPECT_GE(shown[i].gauge, lastGauge);
            // During the transfer only Cancel is enabled.
            EXPECT_TRUE(shown[i].cancel && !shown[i].download && !shown[i].erase);
            lastGauge = shown[i].gauge;
            lastCount = got;
        }
        EXPECT_GE(progressLines, 1);
        EXPECT_EQ(lastCount, records);
        EXPECT_EQ(lastGauge, 100);
        // After the transfer come "Writing" at 99 and then Ready. An erase adds "Erasing..." at 10
        // and another Ready, and one final Ready always follows.
        std::vector<std::pair<int, std::string>> rest{{99, "Writing " + file + "..."}, {0, "Ready"}};
        if (erased) {
            rest.push_back({10, "Erasing..."});
            rest.push_back({0, "Ready"});
        }
        rest.push_back({0, "Ready"});
        // The remaining lines are counted exactly, and every message is printed on failure.
        ASSERT_EQ(shown.size() - i, rest.size()) << testing::PrintToString(messages());
        for (size_t k = 0; k < rest.size(); ++k, ++i) {
            EXPECT_EQ(shown[i].gauge, rest[k].first);
            EXPECT_EQ(shown[i].message, rest[k].second);
            if (rest[k].second == "Erasing...") {
                EXPECT_FALSE(shown[i].cancel) << "an erase cannot be cancelled";
            }
        }
        EXPECT_TRUE(idle());
    }

    // What GenOutputTable writes for these lines with the window's settings.
    std::string expectedFile(const std::vector<std::string>& lines, const std::string& name) {
        // The reference is produced by GenOutputTable itself, with the window's current time
        // format and header choice, so the test compares the window's output with the converter's
        // rather than with fixed text.
        const std::string p = path("expected/" + name);
        fs::create_directories(dir_ / "expected");
        // Removing the old file also stops a reference from an earlier case from standing in for
        // this one.
        fs::remove(p);  // no record converted: no file
        tq60::GenOutputTable(lines, p, orva::prefText(win->prefs, "Data File", "time_format"),
                             orva::prefBool(win->prefs, "Data File", "include_headers"));
        return p;
    }

    // Scratch folder for this test, created in SetUp and removed in TearDown.
    fs::path dir_;
};

TEST_F(DeviceOps, DownloadIntoEachFileType) {
    struct Case {
        std::string name;
        const char* timeFormat;
        bool headers;
    };
    // Each file type is paired with a different time format and header choice, so one run covers
    // all three formats and both header settings.
    const std::vector<Case> cases{{"records.xls", tq60::kTimeFormatRegional, true},
                                  {"records.txt", tq60::kTimeFormat12h, true},
                                  {"records.csv", tq60::kTimeFormat24h, false}};
    const std::vector<std::string> records = tq60sim::generateSets(25);
    ASSERT_GT(records.size(), 150u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshSim(records);
        win->prefs["Data File"]["time_format"] = std::string(c.timeFormat);
        win->prefs["Data File"]["include_headers"] = c.headers;
        chosen = path(c.name);
        // Answering No keeps the records, so every case downloads the same set.
        answers["Erase"] = wxID_NO;
        clickButton(win->downloadbtn);

        ASSERT_EQ(chooserRequests.size(), 1u);
        EXPECT_EQ(chooserRequests[0].mode, orva::FileChooserRequest::Mode::Save);  // asks before overwriting
        EXPECT_EQ(chooserRequests[0].wildcard, kWildcard);
        EXPECT_EQ(chooserRequests[0].prompt, "Save file as");
        ASSERT_EQ(titles(), std::vector<std::string>{"Erase"});
        EXPECT_EQ(lastBox()->message, eraseQuestion(records.size(), chosen));
        // Its buttons: the records in the viewer, the file in its folder.
        EXPECT_EQ(lastBox()->actionLabels, (std::vector<std::string>{"View Data", "Show in Folder"}));
        EXPECT_EQ(lastBox()->parent, win);
        // No is the default button, so pressing Enter does not erase.
        EXPECT_EQ(lastBox()->style & wxNO_DEFAULT, wxNO_DEFAULT);
        EXPECT_EQ(sim->records(), records);  // answered No
        expectDownloadStatus(static_cast<int>(records.size()), chosen, false);

        const std::string expected = expectedFile(records, c.name);
        if (c.name == "records.xls") {
            // The .xls file is compared by its values as read back, not byte for byte. It must
            // have the two named sheets, and "s1" must have one row more than the records.
            auto got = testutil::readXls(chosen);
            ASSERT_EQ(got.status, 0) << got.at("__output");
            EXPECT_EQ(got.at("sheets"), "Summary Data|All Data");
            EXPECT_EQ(got.at("s1.nrows"), std::to_string(records.size() + 1));
            EXPECT_EQ(got.values, testutil::readXls(expected).values);
        } else {
            EXPECT_EQ(slurp(chosen), slurp(expected));
        }
    }
    // After all three cases the folder holds exactly the three downloads and their three
    // references.
    EXPECT_EQ(files(), (std::vector<std::string>{"expected/records.csv", "expected/records.txt", "expected/records.xls",
                                                 "records.csv", "records.txt", "records.xls"}));
}

// Show in Folder is an action on the erase box. It opens the file's folder in the browser and
// leaves the box open to be answered again.
TEST_F(DeviceOps, ShowInFolderOpensTheFilesFolderThroughTheBrowserOpener) {
    const std::vector<std::string> records = tq60sim::generateSets(2);
    freshSim(records);
    fs::create_directories(path("field data"));
    chosen = path("field data/plot 7.txt");
    tq60test::BrowserLog browser;
    int asked = 0;
    // Box actions are numbered from kBoxActionId in label order, so kBoxActionId + 1 is "Show in
    // Folder". The second time the box is asked, it is answered No.
    win->answerBox = [&](const orva::RecordedBox& box) -> std::optional<int> {
        if (box.title != "Erase") return std::nullopt;
        // First Show in Folder (the box stays), then No.
        return ++asked == 1 ? orva::kBoxActionId + 1 : wxID_NO;
    };
    clickButton(win->downloadbtn);
    // The box is asked twice: once for the action and again after it.
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0], "file://" + path("field%20data"));  // the folder, its blank escaped
    EXPECT_EQ(lastBox()->message, eraseQuestion(records.size(), chosen));
    // The box still shows the erase question, and the No answer left the records on the
    // instrument.
    EXPECT_EQ(sim->records(), records);
}

TEST_F(DeviceOps, DownloadThenEraseWithScreenshotWhileRunning) {
    const std::vector<std::string> records = tq60sim::generateSets(20);
    // freshSim's pace option makes the simulator answer at wire speed.
    freshSim(records, true);  // at wire speed, as with an instrument
    chosen = path("records.csv");
    answers["Erase"] = wxID_YES;
    bool shot = false;
    onStatus = [&](const std::string& message) {
        auto progress = progressOf(message);
        // The screenshot is taken once, at the first progress line that is at least half way. For
        // example, 79 of 160 is skipped and 80 of 160 triggers it.
        if (shot || !progress || progress->first * 2 < progress->second) return;
        shot = true;
        // Mid-way: the window shows the running transfer.
        EXPECT_TRUE(win->cancelbtn->IsEnabled());
        EXPECT_FALSE(win->downloadbtn->IsEnabled());
        EXPECT_GT(win->progressbar->GetValue(), 10);
        EXPECT_LT(win->progressbar->GetValue(), 100);
        // The status line shows the message with "Status: " in front of it.
        EXPECT_EQ(utf8(win->statusText->GetLabel()), "Status: " + message);
        win->Refresh();
        win->Update();
        tq60test::settle(0.4);  // GTK animates the buttons' change of state
        EXPECT_TRUE(saveScreenshot(win->GetScreenRect(), "main_window_running.png"));
    };
    clickButton(win->downloadbtn);
    EXPECT_TRUE(shot);

    ASSERT_EQ(titles(), (std::vector<std::string>{"Erase", "Erase Complete"}));
    EXPECT_EQ(win->recordedBoxes[1].message, "Done erasing the data stored in the TQ-60.");
    // The erase-complete box has no parent.
    EXPECT_EQ(win->recordedBoxes[1].parent, nullptr);
    EXPECT_TRUE(sim->records().empty());
    EXPECT_EQ(slurp(chosen), slurp(expectedFile(records, "records.csv")));
    expectDownloadStatus(static_cast<int>(records.size()), chosen, true);
    EXPECT_TRUE(log.contains("performing download"));
    // The log must report the elapsed time with two decimals, for example "took 3.25s".
    const std::regex took("took [0-9]+\\.[0-9]{2}s");
    EXPECT_TRUE(std::any_of(log.lines().begin(), log.lines().end(),
                            [&](const std::string& line) { return std::regex_search(line, took); }));
}

TEST_F(DeviceOps, CancelDuringTheTransfer) {
    freshSim(tq60sim::generateRecords(300), true);
    chosen = path("records.txt");
    answers["Erase"] = wxID_YES;
    bool clicked = false;
    onStatus = [&](const std::string& message) {
        // Cancel is clicked at the first progress line, so the transfer is stopped while it is
        // running.
        if (clicked || !progressOf(message)) return;
        clicked = true;
        // The click is delivered by the link's own yields to the event loop.
        sendClick(win->cancelbtn);
    };
    clickButton(win->downloadbtn);
    EXPECT_EQ(clicks[win->cancelbtn], 1);
    EXPECT_TRUE(log.contains("User clicked cancel!"));
    // After a cancel nothing is written: no file, no "Writing" status, and the instrument keeps
    // all 300 records.
    EXPECT_TRUE(log.contains("No records were found!"));
    EXPECT_LT(sim->commandCount("ack"), 10);  // stopped before the last packet
    EXPECT_TRUE(win->recordedBoxes.empty());  // no message, no erase question
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(sim->records().size(), 300u);
    EXPECT_EQ(messages().back(), "Ready");
    // rfind with position 0 is a prefix test.
    for (const auto& m : messages()) EXPECT_EQ(m.rfind("Writing", 0), std::string::npos);
    EXPECT_TRUE(idle());
}

TEST_F(DeviceOps, PulledCableDuringTheTransfer) {
    freshSim(tq60sim::generateRecords(300));
    chosen = path("records.csv");
    answers["Erase"] = wxID_YES;
    // The simulated cable drops when the instrument is sent the named command, here the first
    // "ack" of the transfer.
    cable.pullOn = "ack";
    clickButton(win->downloadbtn);
    ASSERT_EQ(titles(), std::vector<std::string>{"Communications Error"});
    EXPECT_EQ(lastBox()->message,
              "The utility lost the connection with the TQ-60. Check the cable and that the TQ-60 is switched on, then "
              "try again.");
    EXPECT_EQ(lastBox()->parent, nullptr);
    // The box is an error box with no parent.
    EXPECT_EQ(lastBox()->style & wxICON_ERROR, wxICON_ERROR);
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(sim->records().size(), 300u);
    // Although Yes was ready for the erase question, no erase was ever sent.
    EXPECT_EQ(sim->commandCount("erase -y"), 0);
    EXPECT_TRUE(idle());
}

// In every case the download stops before the transfer: either a box explains why, or the chooser
// was cancelled. No file is written and the instrument is left as it was.
TEST_F(DeviceOps, DownloadsThatEndBeforeWritingAFile) {
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::string chosen;  // file name in the test folder; "" = chooser cancelled
        std::string title;   // the one box; "" = none
        std::string text;    // found in its message
        bool chooserAsked, transferred;
    };
    const auto some = tq60sim::generateSets(3);
    // Files that cannot be written are refused before the transfer.
    ASSERT_EQ(::mkfifo(path("pipe.csv").c_str(), 0644), 0);
    // 65536 copies of one readable record line, enough that the .xls choice is refused for size.
    const std::vector<std::string> sheetAndMore(65536, "1,ABV,323952597,1,2,3,4,5,6,7,8,9");
    const std::vector<Case> cases{
        {"empty instrument",
         {},
         "records.csv",
         "Download Info",
         "No records are stored in the TQ-60, so there is nothing to download.",
         false,
         false},
        {"file chooser cancelled", some, "", "", "", true, false},
        {"file cannot be written", some, "missing/records.csv", "Error", "Could not create", true, false},
        {"not a regular file", some, "pipe.csv", "Error", "it is a named pipe, not a regular file.", true, false},
        {"more records than a sheet holds", sheetAndMore, "records.xls", "Error",
         "Choose an .xlsx, .csv or .txt file to download them; nothing was transferred.", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSim(c.records);
        chosen = c.chosen.empty() ? "" : path(c.chosen);
        answers["Erase"] = wxID_YES;
        clickButton(win->downloadbtn);
        if (c.title.empty()) {
            EXPECT_TRUE(win->recordedBoxes.empty());
        } else {
            ASSERT_EQ(titles(), std::vector<std::string>{c.title});  // shown once
            EXPECT_NE(lastBox()->message.find(c.text), std::string::npos) << lastBox()->message;
        }
        if (c.title == "Download Info") {
            EXPECT_EQ(lastBox()->parent, win);
        }
        EXPECT_EQ(chooserRequests.size(), c.chooserAsked ? 1u : 0u);
        // "dump -all 30" is the transfer command. It is never sent, because each refusal comes
        // first.
        EXPECT_EQ(sim->commandCount("dump -all 30"), c.transferred ? 1 : 0);
        EXPECT_EQ(sim->commandCount("erase -y"), 0);
        EXPECT_EQ(sim->records(), c.records);
        EXPECT_TRUE(files().empty());
        EXPECT_EQ(messages().back(), "Ready");
        EXPECT_TRUE(idle());
    }
}

// A typed name gets the chosen type's ending unless the name equals the proposed name. The replace
// question is asked about the completed name, and with no type known the download stops with an
// error box.
TEST_F(DeviceOps, TypedNameGetsTheEndingOfTheChosenType) {
    struct Case {
        const char* what;
        std::string typed;
        std::optional<int> type;
        bool existing;        // the file with the ending is there already ("old")
        int replace;          // answer to the question about it
        std::string written;  // "" = nothing written
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases{
        {"no ending, CSV chosen", "records", 2, false, wxID_NO, "records.csv", {"Erase"}},
        {"another ending, Tab Delimited Text chosen", "records.dat", 1, false, wxID_NO, "records.dat.txt", {"Erase"}},
        {"existing file kept", "report", 0, true, wxID_NO, "", {"Save file as"}},
        {"existing file replaced", "report", 0, true, wxID_YES, "report.xls", {"Save file as", "Erase"}},
        {"no type known", "records", std::nullopt, false, wxID_NO, "", {"Error"}},
    };
    const auto records = tq60sim::generateSets(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is emptied for each case, so the file lists and the existing-file setup see
        // only this case.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        freshSim(records);
        chosen = path(c.typed);
        chosenType = c.type;
        answers["Save file as"] = c.replace;
        // The existing file is created under the completed name that type 0 gives, because that is
        // the name the question is about.
        if (c.existing) std::ofstream(path("report.xls")) << "old";
        clickButton(win->downloadbtn);
        EXPECT_EQ(titles(), c.titles);
        if (c.existing) {
            EXPECT_EQ(win->recordedBoxes[0].message,
                      "The file " + path("report.xls") + " already exists.\nDo you want to replace it?");
            // The file chooser's question: over the active window, No by default.
            EXPECT_EQ(win->recordedBoxes[0].parent, nullptr);
            EXPECT_EQ(win->recordedBoxes[0].style & wxNO_DEFAULT, wxNO_DEFAULT);
        }
        // The transfer happens only when a file is written.
        EXPECT_EQ(sim->commandCount("dump -all 30"), c.written.empty() ? 0 : 1);
        if (c.written.empty()) {
            EXPECT_EQ(files(), c.existing ? std::vector<std::string>{"report.xls"} : std::vector<std::string>{});
            if (c.existing) {
                EXPECT_EQ(slurp(path("report.xls")), "old");
            }
        } else {
            ASSERT_TRUE(fs::exists(path(c.written)));
            // A replaced file holds the download, not the old content.
            EXPECT_NE(slurp(path(c.written)), "old");
            EXPECT_EQ(files().size(), 1u);
        }
        EXPECT_TRUE(idle());
    }
}

TEST_F(DeviceOps, ChooserProposesSerialNumberAndDateAndStartsInTheFolderLastSavedTo) {
    // Removing the settings file means no folder has been remembered yet.
    fs::remove(orva::getSettingsFile("TQ-60 Utility"));
    const fs::path documents = fs::path(std::getenv("HOME")) / "Documents";
    fs::create_directories(documents);
    const auto records = tq60sim::generateSets(2);
    freshSim(records);
    // The same function the window uses to build the proposed name from the serial number and a
    // time.
    const std::string today = tq60::proposedDownloadName("TQ60-01042", std::time(nullptr));
    fs::create_directories(dir_ / "field");
    chosen = path("field/first.csv");
    chosenType = 2;
    clickButton(win->downloadbtn);
    ASSERT_EQ(chooserRequests.size(), 1u);
    EXPECT_EQ(chooserRequests[0].defaultFile, today);
    // The proposed name starts with the serial number and a space, and ends with the ending of the
    // type saved last; with nothing saved yet that is .xls.
    EXPECT_EQ(today.substr(0, 11), "TQ60-01042 ");
    EXPECT_EQ(today.substr(today.size() - 4), ".xls");
    EXPECT_EQ(chooserRequests[0].initDir, documents.string());  // nothing saved yet: the Documents folder
    ASSERT_TRUE(fs::exists(path("field/first.csv")));

    // The next chooser starts where the last file went, with the type saved
    // last. The proposed name, kept with another type chosen, gets that
    // type's ending.
    freshSim(records);
    // Second pass: the chooser opens in the folder saved to last and proposes the ".csv" name,
    // because CSV was the type saved last. Keeping that name but choosing type 1 writes the ".txt"
    // form instead.
    const std::string todayCsv = today.substr(0, today.size() - 4) + ".csv";
    chosen = (dir_ / "field" / todayCsv).string();
    chosenType = 1;
    clickButton(win->downloadbtn);
    ASSERT_EQ(chooserRequests.size(), 1u);
    EXPECT_EQ(chooserRequests[0].initDir, (dir_ / "field").string());
    EXPECT_EQ(chooserRequests[0].defaultFile, todayCsv);
    const std::string asText = today.substr(0, today.size() - 4) + ".txt";
    EXPECT_TRUE(fs::exists(dir_ / "field" / asText)) << asText;
    EXPECT_FALSE(fs::exists(dir_ / "field" / todayCsv));

    // Without a serial number; a folder that cannot be remembered is logged
    // and the one before stays.
    freshSim(records);
    // With an empty serial number the name starts "TQ-60 ", and the ending is ".txt", the type
    // saved in the second pass.
    sim->setSerialNumber("");
    // A folder name containing double quotes cannot be remembered. The save still succeeds, the
    // failure is logged, and the folder remembered before stays.
    fs::create_directories(dir_ / "say \"hi\"");
    chosen = (dir_ / "say \"hi\"" / "third.xls").string();
    chosenType = 0;
    clickButton(win->downloadbtn);
    ASSERT_EQ(chooserRequests.size(), 1u);
    EXPECT_EQ(chooserRequests[0].defaultFile.substr(0, 6), "TQ-60 ");
    EXPECT_EQ(chooserRequests[0].defaultFile.substr(chooserRequests[0].defaultFile.size() - 4), ".txt");
    EXPECT_TRUE(fs::exists(chosen));
    EXPECT_TRUE(log.contains("could not be remembered"));
    freshSim(records);
    // The fourth pass cancels the chooser only to see where it starts.
    chosen = "";
    clickButton(win->downloadbtn);
    ASSERT_EQ(chooserRequests.size(), 1u);
    EXPECT_EQ(chooserRequests[0].initDir, (dir_ / "field").string());
    EXPECT_TRUE(idle());
}

// Lines too short, or of an unknown type, are left out of the file. A report box says so before
// the erase question, whose wording then warns that erasing loses them. With no readable line
// there is no question and nothing is erased.
TEST_F(DeviceOps, UnreadableRecordLinesAreReportedBeforeTheEraseOffer) {
    const auto good = tq60sim::generateSets(4);
    const std::string shortLine = "9001,ABV,323952597,4.30";
    const std::string unknownType = "9002,XYZ,323952597,1,2,3,4,5,6,7,8,9";
    auto plus = [&](std::vector<std::string> lines) {
        std::vector<std::string> all = good;
        all.insert(all.end(), lines.begin(), lines.end());
        return all;
    };
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::vector<std::string> titles;
        std::string report;    // the first box's text
        std::string question;  // the erase question ("" = none)
        bool erased;
    };
    // The report counts every line downloaded. For example, with N good lines plus two bad ones it
    // reads "2 of the N+2".
    const int n2 = static_cast<int>(good.size()) + 2, n1 = static_cast<int>(good.size()) + 1;
    const std::string saved = std::to_string(good.size()) + " records were saved in\n" + path("records.txt") + "\n\n";
    const std::vector<Case> cases{
        {"two lines left out",
         plus({shortLine, unknownType}),
         {"Invalid Records", "Erase", "Erase Complete"},
         "2 of the " + std::to_string(n2) + " records downloaded could not be read and were left out of the file.",
         "Download complete, but 2 records could not be read and are not in the file; erasing destroys them.  " +
             saved + "Would you like to erase the data on the TQ-60?",
         true},
        {"one line left out",
         plus({shortLine}),
         {"Invalid Records", "Erase", "Erase Complete"},
         "1 of the " + std::to_string(n1) + " records downloaded could not be read and was left out of the file.",
         "Download complete, but 1 record could not be read and is not in the file; erasing destroys it.  " + saved +
             "Would you like to erase the data on the TQ-60?",
         true},
        {"no line readable",
         {shortLine, unknownType},
         {"Invalid Records"},
         "No valid records were found on the TQ-60.",
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSim(c.records);
        chosen = path("records.txt");
        fs::remove(chosen);           // a new file each time: no replace question
        answers["Erase"] = wxID_YES;  // a user who would erase if asked
        clickButton(win->downloadbtn);
        ASSERT_EQ(titles(), c.titles);
        EXPECT_EQ(win->recordedBoxes[0].message, c.report);
        // The report box always carries the information icon.
        EXPECT_EQ(win->recordedBoxes[0].style & wxICON_INFORMATION, wxICON_INFORMATION);
        if (!c.question.empty()) {
            EXPECT_EQ(win->recordedBoxes[1].message, c.question);
        }
        if (c.question.empty()) {
            // When the report is the only box, it has no parent.
            EXPECT_EQ(win->recordedBoxes[0].parent, nullptr);
        }
        // The records are erased only when the question was asked and answered Yes.
        EXPECT_EQ(sim->records().empty(), c.erased);
        EXPECT_EQ(slurp(chosen), slurp(expectedFile(c.records, "records.txt")));
        EXPECT_TRUE(idle());
    }
}

TEST_F(DeviceOps, DamagedPacketIsReportedAndNothingIsErased) {
    // A packet still bad after every "nack" is kept, as the instrument sent it:
    // the file is written, but the user is told, and the erase is not offered.
    const auto records = tq60sim::generateSets(6);
    freshSim(records);
    tq60sim::Faults damaged;
    // Packet 1 carries a bad checksum, and it stays bad on every resend.
    damaged.badChecksumPacket = 1;
    damaged.badChecksumAlways = true;
    sim->setFaults(damaged);
    chosen = path("records.csv");
    answers["Erase"] = wxID_YES;
    clickButton(win->downloadbtn);
    // The warning is the only box; no erase question follows.
    ASSERT_EQ(titles(), std::vector<std::string>{"Download Incomplete"});
    EXPECT_NE(lastBox()->message.find("checksum"), std::string::npos) << lastBox()->message;
    EXPECT_EQ(lastBox()->style & wxICON_WARNING, wxICON_WARNING);
    EXPECT_EQ(sim->commandCount("erase -y"), 0);
    EXPECT_EQ(sim->records(), records);
    EXPECT_EQ(slurp(chosen), slurp(expectedFile(records, "records.csv")));
    EXPECT_TRUE(idle());
}

TEST_F(DeviceOps, LowBatteryAtTheBaudChangeIsShownInABox) {
    // The download finishes where the instrument answers, and the user is
    // told; an instrument that stops answering is not "lost connection".
    const auto records = tq60sim::generateSets(4);
    // In both variants the instrument reports a low battery at the baud change. In one it keeps
    // answering and the download finishes; in the other it goes silent, which must be reported as
    // a low battery rather than a lost connection.
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent after the answer" : "rate kept");
        freshSim(records);
        tq60sim::Faults low;
        low.lowBattery = true;
        low.lowBatteryThenSilent = silent;
        sim->setFaults(low);
        chosen = path("records.csv");
        fs::remove(chosen);
        answers["Erase"] = wxID_NO;
        clickButton(win->downloadbtn);
        if (silent) {
            ASSERT_EQ(titles(), std::vector<std::string>{"Low Battery"});
            // The silent variant shows the failure text with an error icon, and no file is
            // written.
            EXPECT_EQ(lastBox()->message, tq60::lowBatteryFailure().text);
            EXPECT_EQ(lastBox()->style & wxICON_ERROR, wxICON_ERROR);
            EXPECT_FALSE(fs::exists(chosen));
        } else {
            ASSERT_EQ(titles(), (std::vector<std::string>{"Low Battery", "Erase"}));
            // When the instrument keeps answering, the notice names the rate 9600, and the file
            // matches the reference.
            EXPECT_EQ(win->recordedBoxes[0].message, tq60::lowBatteryNotice(9600).text);
            EXPECT_EQ(win->recordedBoxes[0].style & wxICON_INFORMATION, wxICON_INFORMATION);
            EXPECT_EQ(slurp(chosen), slurp(expectedFile(records, "records.csv")));
        }
        EXPECT_TRUE(idle());
    }
}

TEST_F(DeviceOps, EraseCommand) {
    struct Case {
        const char* what;
        int answer;
        std::string pullOn;
        std::vector<std::string> titles;
        std::string lastText;
        bool erased;
    };
    // Each case runs the Erase button against a fresh instrument holding three sets. Only Yes, on
    // a working cable with an instrument that confirms, empties it.
    const std::vector<Case> cases{
        {"Yes", wxID_YES, "", {"Confirm Erase", "Erase Complete"}, "Done erasing the data stored in the TQ-60.", true},
        {"No",
         wxID_NO,
         "",
         {"Confirm Erase"},
         "Are you sure you want to erase the data on the device?\n\nThe TQ-60 holds " +
             std::to_string(tq60sim::generateSets(3).size()) + " records; all of them will be lost.",
         false},
        {"cable pulled while erasing",
         wxID_YES,
         "erase -y",
         {"Confirm Erase", "Communications Error"},
         "The utility lost the connection with the TQ-60, so the erase may not have finished. Check the cable and try "
         "again.",
         false},
        {"answered ERROR",
         wxID_YES,
         "",
         {"Confirm Erase", "Erase Failed"},
         "The TQ-60 reported an error and did not confirm the erase, so the data may still be stored in it. Try the "
         "erase again.",
         false},
    };
    const auto records = tq60sim::generateSets(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSim(records);
        answers["Confirm Erase"] = c.answer;
        int heardAtQuestion = -1;
        win->answerBox = [&](const orva::RecordedBox& box) -> std::optional<int> {
            // Records how many version queries the simulator had heard when the confirmation box
            // appeared. The expected value of 1 means the question came after the instrument was
            // found.
            heardAtQuestion = sim->commandCount("get -ver");
            return answers[box.title];
        };
        cable.pullOn = c.pullOn;
        // The "answered ERROR" case is recognised by its last box title, and the simulator is told
        // to refuse the erase.
        if (c.titles.back() == "Erase Failed") {
            tq60sim::Faults refuses;
            refuses.errorOnErase = true;
            sim->setFaults(refuses);
        }
        clickButton(win->erasebtn);
        ASSERT_EQ(titles(), c.titles);
        EXPECT_EQ(win->recordedBoxes[0].parent, win);
        EXPECT_EQ(win->recordedBoxes[0].style & wxNO_DEFAULT, wxNO_DEFAULT);  // Enter does not erase
        EXPECT_EQ(heardAtQuestion, 1);                                        // asked once the instrument was found
        EXPECT_EQ(lastBox()->message, c.lastText);
        if (c.titles.size() > 1) {
            EXPECT_EQ(lastBox()->parent, nullptr);
        }
        // With the cable pulled the simulated erase may or may not have run, so the records are
        // not checked.
        if (c.pullOn.empty()) {
            EXPECT_EQ(sim->records().empty(), c.erased);
        }

        // The status lines that open the connection, then "Erasing..." and Ready after a Yes, then
        // a final Ready.
        std::vector<std::string> expected{"Initializing communication...", "Setting min baud rate...", "Sync clock..."};
        if (c.answer == wxID_YES) {
            expected.insert(expected.end(), {"Erasing...", "Ready"});
            for (const auto& s : shown) {
                if (s.message == "Erasing...") {
                    EXPECT_FALSE(s.cancel);
                    // While erasing, the gauge shows 10 and Cancel is disabled.
                    EXPECT_EQ(s.gauge, 10);
                }
            }
        }
        expected.push_back("Ready");
        EXPECT_EQ(messages(), expected);
        EXPECT_TRUE(idle());
    }
}

TEST_F(DeviceOps, SetTimeWithCtrlT) {
    freshSim(tq60sim::generateSets(1));
    // With clock sync off, only the Set Date/Time command itself changes the clock.
    win->prefs["Application"]["clock_sync"] = false;
    win->downloadbtn->SetFocus();
    // Ctrl+T sent to the focused window must reach the Set Date/Time command.
    wxUIActionSimulator().Char('t', wxMOD_CONTROL);
    // The command runs through the event loop, so the test yields until the log shows it ended.
    ASSERT_TRUE(tq60test::yieldUntil([&] { return log.contains("finished checkComm"); }, 10));
    // The instrument's clock must end within 2 seconds of the host's.
    EXPECT_LE(std::llabs(sim->deviceSeconds() - orva::getOrvaSec()), 2);
    ASSERT_EQ(titles(), std::vector<std::string>{"Update Date/Time"});
    EXPECT_EQ(lastBox()->message, "Date and time updated successfully!");
    EXPECT_EQ(lastBox()->parent, win);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Initializing communication...", "Setting min baud rate...", "Ready"}));
    // The clock is set, then read back.
    const auto heard = sim->commandsHeard();
    // Finds the first "set -sec" command, then requires a "get -sec" somewhere after it.
    auto set =
        std::find_if(heard.begin(), heard.end(), [](const std::string& c) { return c.rfind("set -sec ", 0) == 0; });
    ASSERT_NE(set, heard.end());
    EXPECT_NE(std::find(set, heard.end(), "get -sec"), heard.end());
    EXPECT_TRUE(log.contains("doSetTime"));
    EXPECT_TRUE(idle());
}

TEST_F(DeviceOps, AClockTheInstrumentRefusedIsNeverCalledASuccess) {
    freshSim(tq60sim::generateSets(1));
    tq60sim::Faults refuses;
    refuses.errorOnSetClock = true;
    sim->setFaults(refuses);
    // Only a prefix of kOldClockText is required, because the rest of the box's message follows
    // the clock reading.
    const std::string refused = "The TQ-60 refused the new date and time, so its clock was not changed: it reads " +
                                std::string(kOldClockText).substr(0, 14);
    // Set Date/Time, and the clock sync when the connection opens: the same check, the same box.
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "with the clock sync" : "Set Date/Time alone");
        win->recordedBoxes.clear();
        log.clear();
        win->prefs["Application"]["clock_sync"] = sync;
        chooseMenu("Actions", "Set Date/Time");
        ASSERT_TRUE(tq60test::yieldUntil([&] { return log.contains("finished checkComm"); }, 10));
        // With sync on, the refusal is reported twice: once by the sync when the connection opens,
        // and once by the command. All boxes must have the same title, text, icon and parent.
        ASSERT_EQ(win->recordedBoxes.size(), sync ? 2u : 1u);
        for (const auto& box : win->recordedBoxes) {
            EXPECT_EQ(box.title, "Update Date/Time");
            EXPECT_EQ(box.message.rfind(refused, 0), 0u) << box.message;
            EXPECT_TRUE(box.style & wxICON_ERROR);
            EXPECT_EQ(box.parent, win);
        }
        // The instrument's clock stays near the old value instead of taking the host's time.
        EXPECT_LE(std::llabs(sim->deviceSeconds() - kOldClock), 3);
        EXPECT_TRUE(idle());
    }
}

TEST_F(DeviceOps, InformationDialogShowsTheInstrumentsValues) {
    struct Case {
        int records;
        std::string battery, serial;
        std::vector<std::string> values;  // the first five rows
    };
    // Battery "100" is shown as "Good" and "0" as "Low"; other values are shown as given. An empty
    // serial is shown as "<not assigned>", and the record count takes the singular form for 1.
    const std::vector<Case> cases{
        {1, "100", "TQ60-01042", {"TQ60-01042", "TQ60 1.53.4", "Code Good!", "Good", "1 record"}},
        {684, "0", "", {"<not assigned>", "TQ60 1.53.4", "Code Good!", "Low", "684 records"}},
        {0, "57", "SN 7", {"SN 7", "TQ60 1.53.4", "Code Good!", "57", "0 records"}},
        // Control characters from the instrument are shown escaped.
        {2,
         "100",
         "\x1b]0;owned\x07\r\nSN",
         {"\\x1b]0;owned\\x07\\r\\nSN", "TQ60 1.53.4", "Code Good!", "Good", "2 records"}},
    };
    win->prefs["Application"]["clock_sync"] = false;
    // Only the first case saves a screenshot.
    bool screenshot = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        freshSim(tq60sim::generateRecords(c.records));
        sim->setBattery(c.battery);
        sim->setSerialNumber(c.serial);
        std::vector<std::string> texts, buttons;
        std::string statusWhileShown;
        int gaugeWhileShown = -1;
        wxDialog* dialog = nullptr;
        auto shownAt = std::chrono::steady_clock::now();
        // The script's steps run in order while the modal dialog is up, and a step that returns
        // false is tried again. The second step waits at least 300 ms after the dialog appeared
        // before it reads the texts, buttons, icon and status.
        std::vector<std::function<bool()>> steps{
            [&] {
                dialog = infoDialog();
                shownAt = std::chrono::steady_clock::now();
                return dialog != nullptr;
            },
            [&] {
                if (std::chrono::steady_clock::now() - shownAt < std::chrono::milliseconds(300)) return false;
                texts = dialogTexts(dialog);
                for (wxWindow* w : dialog->GetChildren()) {
                    if (auto* b = dynamic_cast<wxButton*>(w)) buttons.push_back(utf8(b->GetLabelText()));
                    if (auto* icon = dynamic_cast<wxStaticBitmap*>(w)) {
                        EXPECT_EQ(icon->GetBitmap().GetSize(), wxSize(32, 32));
                    }
                }
                // Nothing cut: each text fits its control.
                for (wxWindow* w : dialog->GetChildren()) {
                    if (auto* t = dynamic_cast<wxStaticText*>(w)) {
                        // A text wider than its control would be cut off on screen.
                        EXPECT_LE(t->GetTextExtent(t->GetLabel()).x, t->GetSize().x) << t->GetLabel();
                    }
                }
                statusWhileShown = utf8(win->statusText->GetLabel());
                gaugeWhileShown = win->progressbar->GetValue();
                if (screenshot) {
                    EXPECT_TRUE(tq60test::saveWindowShot(dialog, "info_dialog.png"));
                }
                screenshot = false;
                return true;
            },
        };
        // addClick appends a step that clicks the button the lambda finds.
        addClick(steps, [&] { return dialogButton(dialog, "Close"); });
        Script script(steps);
        chooseMenu("Actions", "View Information...");
        EXPECT_TRUE(script.finished());

        // 12 texts are six labels and six values. The last value, the time row, must show the old
        // clock.
        ASSERT_EQ(texts.size(), 12u);
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(texts[2 * i], kInfoLabels[i]);
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(texts[2 * i + 1], c.values[i]);
        EXPECT_EQ(texts[11], kOldClockText);
        EXPECT_EQ(buttons, (std::vector<std::string>{"Close", "Update Time"}));
        EXPECT_EQ(statusWhileShown, "Status: Displaying Information...");
        // While the dialog is up the status reads "Displaying Information..." and the gauge reads
        // 0.
        EXPECT_EQ(gaugeWhileShown, 0);
        EXPECT_EQ(messages(),
                  (std::vector<std::string>{"Initializing communication...", "Setting min baud rate...",
                                            "Requesting Information...", "Displaying Information...", "Ready"}));
        // The third status, "Requesting Information...", sets the gauge to 90.
        EXPECT_EQ(shown[2].gauge, 90);
        EXPECT_TRUE(win->recordedBoxes.empty());
        EXPECT_TRUE(idle());
    }
}

// Update Time is pressed three times in one dialog. The first two presses succeed, with the clock
// put back in between; the third press has the cable pulled at "set -sec" and fails. rows holds
// the time row at the start and after each press.
TEST_F(DeviceOps, UpdateTimeTwiceThenWithTheCablePulled) {
    freshSim(tq60sim::generateSets(2));
    win->prefs["Application"]["clock_sync"] = false;
    wxDialog* dialog = nullptr;
    // The time row is the dialog's last value.
    auto timeRow = [&] { return dialogValues(dialog).back(); };
    auto updateButton = [&] { return dialogButton(dialog, "Update Time"); };
    std::vector<std::string> rows;
    std::vector<std::int64_t> clocks;
    std::vector<std::function<bool()>> steps{[&] {
        dialog = infoDialog();
        if (dialog) rows.push_back(timeRow());
        return dialog != nullptr;
    }};
    // Each press: the click, then wait until the message box has been asked
    // and the button is back (the update has ended).
    auto press = [&](size_t boxesAfter, std::function<void()> then) {
        addClick(steps, updateButton);
        steps.push_back([&, boxesAfter, then] {
            if (win->recordedBoxes.size() < boxesAfter || !updateButton()->IsEnabled()) return false;
            rows.push_back(timeRow());
            clocks.push_back(sim->deviceSeconds());
            then();
            return true;
        });
    };
    // Putting the clock back makes the second update's change visible.
    press(1, [&] { sim->setDeviceSeconds(kOldClock); });  // back to the old clock before the second press
    press(2, [&] { cable.pullOn = "set -sec"; });
    press(3, [] {});
    addClick(steps, [&] { return dialogButton(dialog, "Close"); });
    Script script(steps);
    chooseMenu("Actions", "View Information...");
    ASSERT_TRUE(script.finished());

    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], kOldClockText);
    const std::int64_t now = orva::getOrvaSec();
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        EXPECT_LE(std::llabs(clocks[i] - now), 3);
        // After each successful press, the row shows the clock the instrument reached, formatted
        // the same way.
        EXPECT_EQ(rows[i + 1], orva::orvaToAsciiClean(static_cast<double>(clocks[i])));
    }
    EXPECT_EQ(rows[3], rows[2]);  // the failed update left the row alone
    EXPECT_EQ(titles(), (std::vector<std::string>{"Update Date/Time", "Update Date/Time", "Communications Error"}));
    EXPECT_EQ(win->recordedBoxes[0].message, "Date and time updated successfully!");
    EXPECT_EQ(win->recordedBoxes[2].message,
              "The utility lost the connection with the TQ-60. Check the cable and that the TQ-60 is switched on, then "
              "try again.");
    // doSetTime is logged on every press, the failed one included.
    EXPECT_EQ(log.count("doSetTime"), 3);
    EXPECT_EQ(messages().back(), "Ready");
    EXPECT_TRUE(idle());
}

TEST_F(DeviceOps, InformationDialogAnswersEscapeAfterUpdateTime) {
    freshSim(tq60sim::generateSets(1));
    win->prefs["Application"]["clock_sync"] = false;
    wxDialog* dialog = nullptr;
    std::vector<std::function<bool()>> steps{[&] { return (dialog = infoDialog()) != nullptr; }};
    addClick(steps, [&] { return dialogButton(dialog, "Update Time"); });
    // The update has ended once its box was asked and the button is enabled again. Only then is
    // Escape sent, after a short pause.
    steps.push_back([&] { return !win->recordedBoxes.empty() && dialogButton(dialog, "Update Time")->IsEnabled(); });
    steps.push_back(tq60test::pause(0.2));
    tq60test::addKey(steps, WXK_ESCAPE);
    steps.push_back([&] { return infoDialog() == nullptr; });  // closed by the key
    Script script(steps);
    chooseMenu("Actions", "View Information...");
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(titles(), std::vector<std::string>{"Update Date/Time"});
    EXPECT_EQ(messages().back(), "Ready");
    EXPECT_TRUE(idle());
}

// The dialog is built directly from a filled-in DeviceInfo, without an update callback. Update
// Time then changes none of the values, and after Escape the dialog keeps no result and no window.
TEST_F(DeviceOps, InformationDialogWithoutCallbackChangesNothing) {
    orva::DeviceInfo info;
    info.version = "TQ60 1.52.20";
    info.sn = "TQ60-00007";
    info.battery = "100";
    info.orvatime = kOldClock;
    info.measurements = 2;
    info.firmwareStatus = "Code Good!";
    wxDialog* dialog = nullptr;
    std::vector<std::string> before, after;
    std::vector<std::function<bool()>> steps{[&] {
        dialog = infoDialog();
        if (dialog) before = dialogValues(dialog);
        return dialog != nullptr;
    }};
    addClick(steps, [&] { return dialogButton(dialog, "Update Time"); });
    steps.push_back([&] {
        after = dialogValues(dialog);
        wxUIActionSimulator().Char(WXK_ESCAPE);  // closes like Close
        return true;
    });
    Script script(steps);
    // Constructing the dialog shows it, and the script closes it with Escape.
    tq60::TQInfoGUI shownDialog(win, info);
    EXPECT_TRUE(script.finished());
    // Battery "100" is shown as "Good", and two measurements as "2 records".
    EXPECT_EQ(before, (std::vector<std::string>{"TQ60-00007", "TQ60 1.52.20", "Code Good!", "Good", "2 records",
                                                kOldClockText}));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(shownDialog.rval.has_value());
    EXPECT_EQ(shownDialog.dialog(), nullptr);
}

// tq60-cli on the same instrument gives what the window gives.
TEST_F(DeviceOps, CliGivesTheWindowsResults) {
    const auto records = tq60sim::generateSets(5);
    freshSim(records);
    win->prefs["Application"]["clock_sync"] = false;
    win->prefs["Data File"]["time_format"] = std::string(tq60::kTimeFormat24h);
    win->prefs["Data File"]["include_headers"] = true;
    auto cli = [&](std::vector<std::string> args) {
        // The CLI is pointed at the simulator's device path with short timeouts, and each run uses
        // its own working folder.
        std::vector<std::string> all{"--port", sim->devicePath(), "--timeout", "2", "--probe-timeout", "0.2"};
        all.insert(all.end(), args.begin(), args.end());
        fs::create_directories(dir_ / "cli");
        return testsupport::runProgram(testpaths::kCli, all, dir_ / "cli");
    };

    // Information: the dialog's six rows, label and value.
    std::vector<std::string> texts;
    wxDialog* dialog = nullptr;
    std::vector<std::function<bool()>> steps{[&] {
        dialog = infoDialog();
        if (dialog) texts = dialogTexts(dialog);
        return dialog != nullptr;
    }};
    addClick(steps, [&] { return dialogButton(dialog, "Close"); });
    {
        Script script(steps);
        chooseMenu("Actions", "View Information...");
        ASSERT_TRUE(script.finished());
    }
    auto info = cli({"info"});
    ASSERT_EQ(info.code, 0) << info.err;
    ASSERT_EQ(texts.size(), 12u);
    for (size_t i = 0; i < 12; i += 2) {
        char line[256];
        // The CLI prints each label padded to 22 columns, then the value. "Serial Number:" has 14
        // characters, so eight spaces follow it.
        std::snprintf(line, sizeof line, "%-22s%s\n", texts[i].c_str(), texts[i + 1].c_str());
        EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
    }

    // Download: the same bytes; the command line offers no erase.
    chosen = path("window.csv");
    answers["Erase"] = wxID_NO;
    clickButton(win->downloadbtn);
    // The CLI download uses 24h, the format the window's preferences were set to, so the two files
    // must be byte for byte equal.
    auto download = cli({"download", path("cli.csv"), "--time-format", "24h"});
    ASSERT_EQ(download.code, 0) << download.err;
    EXPECT_EQ(slurp(path("cli.csv")), slurp(path("window.csv")));
    // The window answered No and the CLI offers no erase, so the instrument keeps every record.
    EXPECT_EQ(sim->records(), records);

    // Erase, then both find nothing to download.
    auto erase = cli({"erase", "--yes"});
    ASSERT_EQ(erase.code, 0) << erase.err;
    EXPECT_NE(erase.err.find("Done erasing the data stored in the TQ-60."), std::string::npos) << erase.err;
    EXPECT_TRUE(sim->records().empty());
    win->recordedBoxes.clear();
    clickButton(win->downloadbtn);
    // After the erase, the window shows its "nothing to download" box, and the CLI exits with code
    // 8.
    EXPECT_EQ(titles(), std::vector<std::string>{"Download Info"});
    EXPECT_EQ(cli({"download", path("none.csv")}).code, 8);

    // Set time: the clock the instrument then reports, as the dialog's row shows it.
    sim->setDeviceSeconds(kOldClock);
    auto setTime = cli({"set-time"});
    ASSERT_EQ(setTime.code, 0) << setTime.err;
    EXPECT_LE(std::llabs(sim->deviceSeconds() - orva::getOrvaSec()), 2);
    EXPECT_NE(setTime.err.find("Date and time updated successfully!"), std::string::npos);
    // After setting the clock, the CLI prints the time row with the clock the instrument now
    // reports, in the dialog's format.
    EXPECT_NE(
        setTime.out.find("TQ-60 Date/time:      " + orva::orvaToAsciiClean(static_cast<double>(sim->deviceSeconds()))),
        std::string::npos)
        << setTime.out;
}

}  // namespace
