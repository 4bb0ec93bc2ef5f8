// The preferences in the main window under Xvfb with real input: the dialog
// reached with Ctrl+K, every value changed, closed with Close and with the
// close box, a restart that reads the saved file, and the values reaching a
// download, a new connection and an open one; stored values no entry offers;
// files that cannot be used or written.
#include "MainWindowFixture.h"
#include "UiScript.h"

#include "DataDir.h"
#include "FileReplace.h"
#include "GenOutputTable.h"
#include "LogFileIO.h"
#include "Preferences.h"
#include "PreferencesGUI.h"
#include "TestSupport.h"
#include "UtilityPrefs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/notebook.h>

namespace fs = std::filesystem;

namespace {

using orva::PrefsMap;
using orva::PrefsSection;
using testsupport::slurp;
using tq60test::UiScript;

const char kDialogTitle[] = "TQ-60 Utility Preferences";
const std::string kTitle = tq60::kAppTitle;

wxDialog* prefsDialog() { return tq60test::modalDialog(kDialogTitle); }

wxNotebook* notebook() {
    wxDialog* d = prefsDialog();
    if (!d) return nullptr;
    for (wxWindow* w : d->GetChildren()) {
        if (auto* nb = dynamic_cast<wxNotebook*>(w)) return nb;
    }
    return nullptr;
}
tq60::wxDataFileTab* dataFile() { return dynamic_cast<tq60::wxDataFileTab*>(notebook()->GetPage(0)); }
tq60::wxCommunicationsTab* comms() { return dynamic_cast<tq60::wxCommunicationsTab*>(notebook()->GetPage(1)); }
tq60::wxApplicationTab* app() { return dynamic_cast<tq60::wxApplicationTab*>(notebook()->GetPage(2)); }
wxWindow* closeButton() { return prefsDialog()->FindWindow(wxID_CLOSE); }

void addToggle(std::vector<UiScript::Step>& steps, std::function<wxCheckBox*()> cb) {
    auto before = std::make_shared<bool>();
    steps.push_back([cb, before] {
        *before = cb()->GetValue();
        return true;
    });
    tq60test::addClick(steps, [cb] { return cb(); });
    steps.push_back([cb, before] { return cb()->GetValue() != *before; });
}

void addClose(std::vector<UiScript::Step>& steps) {
    tq60test::addClick(steps, [] { return closeButton(); });
}
void addCloseBox(std::vector<UiScript::Step>& steps) {
    steps.push_back([] { return tq60test::sendCloseBox(kDialogTitle); });
}

// What the dialog shows, as a map.
PrefsMap shownValues() {
    return {{"Data File", dataFile()->GetValue()},
            {"Communications", comms()->GetValue()},
            {"Application", app()->GetValue()}};
}

const PrefsMap kChanged{
    {"Communications", PrefsSection{{"command_retries", 6LL}, {"max_baud", 19200LL}}},
    {"Data File", PrefsSection{{"include_headers", false}, {"time_format", std::string(tq60::kTimeFormat24h)}}},
    {"Application", PrefsSection{{"check_updates", false}, {"clock_sync", false}, {"detailed_log", true}}},
};

class PrefsWindow : public tq60test::MainWindowTest {
protected:
    void SetUp() override {
        // Release mode would move this program's own streams into the error file.
        wasRelease_ = orva::releaseMode();
        orva::setReleaseMode(false);
        removeStoredFiles();
        scratch_ = fs::temp_directory_path() / ("tq60_prefs_window_" + std::to_string(::getpid()));
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
        MainWindowTest::SetUp();
        // These tests are about the preferences: command_retries governs the
        // link, as in the utility.
        win->commSeams().commandRetries = 0;
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        removeStoredFiles();
        fs::remove_all(scratch_);
        orva::setReleaseMode(wasRelease_);
    }
    static void removeStoredFiles() {
        const std::string prefs = orva::getPrefsFile(kTitle);
        for (const std::string& p : {prefs, prefs + ".damaged", orva::getSettingsFile(kTitle)}) fs::remove(p);
    }

    // Ctrl+K in the main window, as the user presses it, then `steps` in the
    // dialog; returns when the dialog has closed and its values are applied.
    void preferencesByKeys(std::vector<UiScript::Step> steps) {
        std::vector<UiScript::Step> all{[] { return notebook() != nullptr; }, tq60test::pause(0.3)};
        all.insert(all.end(), steps.begin(), steps.end());
        UiScript script(all);
        (win->comm ? static_cast<wxWindow*>(win->portCH) : win->downloadbtn)->SetFocus();
        wxUIActionSimulator().Char('k', wxMOD_CONTROL);
        ASSERT_TRUE(tq60test::yieldUntil([&] { return script.finished() && !prefsDialog(); }, 40));
        tq60test::settle(0.2);
    }

    // Every value changed by hand; closed with Close.
    std::vector<UiScript::Step> changeEveryValue() {
        std::vector<UiScript::Step> steps;
        addToggle(steps, [] { return dataFile()->headersCB; });
        tq60test::addChoicePick(
            steps, [] { return dataFile()->timeFormatCH; }, tq60::kTimeFormat24h);
        tq60test::addTabClick(
            steps, [] { return notebook(); }, 1);
        steps.push_back(tq60test::pause(0.3));
        tq60test::addChoicePick(
            steps, [] { return comms()->retriesCH; }, "6");
        tq60test::addChoicePick(
            steps, [] { return comms()->baudCH; }, "19200");
        tq60test::addTabClick(
            steps, [] { return notebook(); }, 2);
        steps.push_back(tq60test::pause(0.3));
        addToggle(steps, [] { return app()->checkUpdatesCB; });
        addToggle(steps, [] { return app()->clockSyncCB; });
        addToggle(steps, [] { return app()->detailedLogCB; });
        addClose(steps);
        return steps;
    }

    // The utility started again: a new main window, which reads the saved file.
    void restart() {
        win->onStatus = nullptr;
        tq60test::destroyNow(win);
        tq60::CommSeams seams;
        seams.portList = [this] { return ports; };
        seams.link.openPort = [this](const std::string& path, int baud, double timeout) {
            cable.requestedPaths.push_back(path);
            return std::unique_ptr<orva::SerialPort>(
                new tq60test::CablePort(orva::openSerialPort(sim->devicePath(), baud, timeout), cable));
        };
        win = new tq60::TQ60MainGUI(seams);
        win->testing = true;
        win->onStatus = [this](int gauge, const std::string& message) {
            shown.push_back({gauge, message, win->downloadbtn->IsEnabled(), win->erasebtn->IsEnabled(),
                             win->cancelbtn->IsEnabled()});
        };
        win->Show();
        ASSERT_TRUE(tq60test::yieldUntil([this] { return win->IsShownOnScreen(); }));
        tq60test::settle(0.3);
        win->portCH->SetSelection(1);
    }

    // A real click on Download; returns when the command has ended.
    void download(const std::string& file, int type) {
        chosen = file;
        chosenType = type;
        shown.clear();
        sim->clearLog();
        const int finished = log.count("finished checkComm");
        sendClick(win->downloadbtn);
        ASSERT_TRUE(tq60test::yieldUntil([&] { return log.count("finished checkComm") > finished; }, 60));
    }

    // 70 records whose second packet keeps a bad checksum however often it
    // is asked for again.
    void keepOneBadPacket() {
        sim->generateRecords(70);
        tq60sim::Faults f;
        f.badChecksumPacket = 1;
        f.badChecksumAlways = true;
        sim->setFaults(f);
    }

    bool heardPrefix(const std::string& prefix) const {
        for (const auto& c : sim->commandsHeard()) {
            if (c.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

    std::string path(const std::string& name) const { return (scratch_ / name).string(); }
    std::string expectedFile(const std::vector<std::string>& records, const char* timeFormat, bool headers,
                             const std::string& name) {
        tq60::GenOutputTable(records, path(name), timeFormat, headers);
        return slurp(path(name));
    }

    bool wasRelease_ = true;
    // The test's own files (downloads, expected files).
    fs::path scratch_;
};

TEST_F(PrefsWindow, EveryValueChangedSavedAndShownAgainAfterARestartAndUsedByTheNextDownload) {
    preferencesByKeys(changeEveryValue());
    EXPECT_EQ(win->prefs, kChanged);
    EXPECT_EQ(orva::loadPrefs(kTitle, {}), kChanged);  // saved at once
    EXPECT_TRUE(win->recordedBoxes.empty());

    // Reopened: the values show; a change left by the close box is dropped,
    // and what was stored stays.
    PrefsMap shown;
    std::vector<UiScript::Step> again{[&] {
        shown = shownValues();
        return true;
    }};
    tq60test::addTabClick(
        again, [] { return notebook(); }, 2);
    again.push_back(tq60test::pause(0.3));
    addToggle(again, [] { return app()->detailedLogCB; });
    addCloseBox(again);
    preferencesByKeys(again);
    EXPECT_EQ(shown, kChanged);
    EXPECT_EQ(win->prefs, kChanged);
    EXPECT_EQ(orva::loadPrefs(kTitle, {}), kChanged);

    // The utility started again reads them and shows them.
    restart();
    EXPECT_EQ(win->prefs, kChanged);
    std::vector<UiScript::Step> afterRestart{[&] {
        shown = shownValues();
        EXPECT_TRUE(tq60test::saveWindowShot(prefsDialog(), "pref_after_restart.png"));
        return true;
    }};
    addClose(afterRestart);
    preferencesByKeys(afterRestart);
    EXPECT_EQ(shown, kChanged);
    EXPECT_EQ(orva::loadPrefs(kTitle, {}), kChanged);  // closed unchanged: the same map again

    // The next download: no label row, the 24-hour format, 19200 baud, and no
    // clock setting.
    const auto records = tq60sim::generateSets(4);
    sim->setRecords(records);
    download(path("field.csv"), 2);
    EXPECT_EQ(slurp(path("field.csv")), expectedFile(records, tq60::kTimeFormat24h, false, "expected.csv"));
    const std::string written = slurp(path("field.csv"));
    EXPECT_EQ(written.find(" AM,"), std::string::npos);
    EXPECT_EQ(written.find(" PM,"), std::string::npos);
    EXPECT_EQ(written.rfind("Record Type", 0), std::string::npos);  // no label row
    EXPECT_EQ(sim->commandCount("set -baud 1"), 1);
    EXPECT_FALSE(heardPrefix("set -sec")) << testing::PrintToString(sim->commandsHeard());
    for (const auto& s : this->shown) EXPECT_NE(s.message, "Sync clock...");
    EXPECT_EQ(win->recordedBoxes.size(), 1u);  // the erase question, answered No
}

TEST_F(PrefsWindow, RetriesAndRateReachANewConnectionAndAnOpenOne) {
    std::vector<UiScript::Step> steps;
    tq60test::addTabClick(
        steps, [] { return notebook(); }, 1);
    steps.push_back(tq60test::pause(0.3));
    tq60test::addChoicePick(
        steps, [] { return comms()->retriesCH; }, "5");
    tq60test::addChoicePick(
        steps, [] { return comms()->baudCH; }, "38400");
    addClose(steps);
    preferencesByKeys(steps);

    // A packet that keeps a bad checksum is asked for once per retry.
    keepOneBadPacket();
    download(path("a.csv"), 2);
    EXPECT_EQ(sim->commandCount("set -baud 2"), 1);  // 38400
    EXPECT_EQ(sim->commandCount("nack"), 5);
    EXPECT_EQ(titles(), std::vector<std::string>{"Download Incomplete"});

    // While the next download holds the connection (its file chooser is
    // open), the user changes both: the running download uses them.
    std::optional<std::pair<int, int>> linkBefore, linkAfter;
    orva::setFileChooserHook([&](const orva::FileChooserRequest&) {
        linkBefore = std::make_pair(win->comm->maxbaud, win->comm->numRetries);
        std::vector<UiScript::Step> change;
        tq60test::addTabClick(
            change, [] { return notebook(); }, 1);
        change.push_back(tq60test::pause(0.3));
        tq60test::addChoicePick(
            change, [] { return comms()->retriesCH; }, "4");
        tq60test::addChoicePick(
            change, [] { return comms()->baudCH; }, "57600");
        addClose(change);
        preferencesByKeys(change);
        linkAfter = std::make_pair(win->comm->maxbaud, win->comm->numRetries);
        return orva::FileChooserAnswer{path("b.csv"), 2};
    });
    win->recordedBoxes.clear();
    download(path("b.csv"), 2);
    EXPECT_EQ(linkBefore, std::make_optional(std::make_pair(38400, 5)));
    EXPECT_EQ(linkAfter, std::make_optional(std::make_pair(57600, 4)));
    EXPECT_EQ(sim->commandCount("set -baud 2"), 0);
    EXPECT_EQ(sim->commandCount("set -baud 3"), 1);  // 57600
    EXPECT_EQ(sim->commandCount("nack"), 4);
    EXPECT_EQ(titles(), std::vector<std::string>{"Download Incomplete"});
    EXPECT_TRUE(fs::exists(path("b.csv")));
    EXPECT_TRUE(idle());
}

TEST_F(PrefsWindow, StoredValuesNoEntryOffersAreTheDefaultsInDownloadsAndInTheDialog) {
    // A value the dialog does not offer, or one that does not read as its
    // type, is the default everywhere: the download, the dialog, the file
    // saved when it closes.
    struct Case {
        const char* name;
        PrefsMap stored;
        PrefsSection communications;  // in force
        bool headers;
        const char* timeFormat;
        const char* rateCommand;
    };
    const Case cases[] = {
        {"values no entry offers",
         {{"Communications", PrefsSection{{"command_retries", 2LL}, {"max_baud", 4800LL}}},
          {"Data File",
           PrefsSection{{"include_headers", std::string("yes")}, {"time_format", std::string("yyyy-mm-dd")}}},
          {"Application", PrefsSection{{"check_updates", false}, {"clock_sync", true}}}},
         {{"command_retries", 3LL}, {"max_baud", 115200LL}},
         true,
         tq60::kTimeFormatRegional,
         "set -baud 4"},
        // A hand-edited 1,000,000 would ask for a bad packet again for days.
        {"a million retries",
         {{"Communications", PrefsSection{{"command_retries", 1000000LL}, {"max_baud", 57600LL}}},
          {"Data File",
           PrefsSection{{"include_headers", std::string("False")}, {"time_format", std::string(tq60::kTimeFormat24h)}}},
          {"Application", PrefsSection{{"check_updates", false}, {"clock_sync", true}}}},
         {{"command_retries", 3LL}, {"max_baud", 57600LL}},
         false,
         tq60::kTimeFormat24h,
         "set -baud 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orva::savePrefs(c.stored, kTitle);
        restart();
        keepOneBadPacket();
        fs::remove(path("odd.csv"));  // no replace question between the cases
        download(path("odd.csv"), 2);
        EXPECT_EQ(sim->commandCount(c.rateCommand), 1);
        EXPECT_EQ(sim->commandCount("nack"), 3);
        const std::string written = slurp(path("odd.csv"));
        EXPECT_EQ(written.rfind("Record Type", 0) == 0, c.headers) << written.substr(0, 40);
        sim->setFaults({});

        PrefsMap shown;
        std::vector<UiScript::Step> steps{[&] {
            shown = shownValues();
            return true;
        }};
        addClose(steps);
        preferencesByKeys(steps);
        EXPECT_EQ(shown.at("Communications"), c.communications);
        EXPECT_EQ(shown.at("Data File"),
                  (PrefsSection{{"include_headers", c.headers}, {"time_format", std::string(c.timeFormat)}}));
        const PrefsMap saved = orva::loadPrefs(kTitle, {});
        EXPECT_EQ(saved.at("Communications"), c.communications);
        EXPECT_EQ(saved.at("Data File"), shown.at("Data File"));
        EXPECT_EQ(saved.at("Application"),
                  (PrefsSection{{"check_updates", false}, {"clock_sync", true}, {"detailed_log", false}}));
    }
}

TEST_F(PrefsWindow, FilesThatCannotBeUsedStartWithTheDefaultsKeepTheFileAndTellTheUserOnce) {
    const std::string file = orva::getPrefsFile(kTitle);
    const std::string contents[] = {
        "(dp1\nS'Communications'\np2\n(dp3\nS'max_b",               // cut short
        "(dp1\nS'Application'\np2\ncos\nsystem\n(S'echo hi'\ntR.",  // a code naming program code
    };
    for (const std::string& damaged : contents) {
        SCOPED_TRACE(damaged);
        std::ofstream(file, std::ios::binary) << damaged;
        restart();
        EXPECT_EQ(win->prefs, tq60::defaultPreferences());
        ASSERT_TRUE(tq60test::yieldUntil([&] { return !win->recordedBoxes.empty(); }));
        ASSERT_EQ(titles(), std::vector<std::string>{"Preferences"});
        EXPECT_NE(win->recordedBoxes[0].message.find(file + ".damaged"), std::string::npos);
        EXPECT_EQ(slurp(file + ".damaged"), damaged);

        // Saving works again, and the damaged file is still kept.
        std::vector<UiScript::Step> steps;
        addToggle(steps, [] { return dataFile()->headersCB; });
        addClose(steps);
        preferencesByKeys(steps);
        EXPECT_FALSE(orva::prefBool(orva::loadPrefs(kTitle, {}), "Data File", "include_headers", true));
        EXPECT_EQ(slurp(file + ".damaged"), damaged);
        EXPECT_EQ(win->recordedBoxes.size(), 1u);
        fs::remove(file + ".damaged");
    }
}

TEST_F(PrefsWindow, AFullDiskOrAFolderThatCannotBeWrittenKeepsTheOldFileAndTellsTheUser) {
    const PrefsMap before{{"Communications", PrefsSection{{"command_retries", 7LL}, {"max_baud", 115200LL}}}};
    orva::savePrefs(before, kTitle);
    restart();
    std::vector<UiScript::Step> steps;
    tq60test::addTabClick(
        steps, [] { return notebook(); }, 1);
    steps.push_back(tq60test::pause(0.3));
    tq60test::addChoicePick(
        steps, [] { return comms()->retriesCH; }, "9");
    addClose(steps);

    // A full disk: the new values apply, the old file stays, the user is told.
    auto previous = orva::setPrefsFileWriter(
        [](const std::string&, const std::string&) { throw orva::FileError("No space left on device."); });
    preferencesByKeys(steps);
    orva::setPrefsFileWriter(previous);
    EXPECT_EQ(orva::prefInt(win->prefs, "Communications", "command_retries"), 9);
    EXPECT_EQ(orva::loadPrefs(kTitle, {}), before);
    ASSERT_EQ(titles(), std::vector<std::string>{"Preferences"});
    EXPECT_NE(win->recordedBoxes[0].message.find("No space left on device."), std::string::npos);
    EXPECT_EQ(win->recordedBoxes[0].style & wxICON_ERROR, wxICON_ERROR);

    // A data folder that cannot be made or written: the utility starts with
    // the defaults; saving tells the user why.
    const std::string dataHome = std::getenv("XDG_DATA_HOME");
    std::ofstream(path("plainfile")) << "x";
    {
        testsupport::ScopedEnv unwritable({{"XDG_DATA_HOME", path("plainfile") + "/data"}});
        restart();
        EXPECT_EQ(win->prefs, tq60::defaultPreferences());
        preferencesByKeys(steps);
        EXPECT_EQ(orva::prefInt(win->prefs, "Communications", "command_retries"), 9);
        ASSERT_EQ(titles(), std::vector<std::string>{"Preferences"});
        EXPECT_NE(win->recordedBoxes[0].message.find("Not a directory"), std::string::npos)
            << win->recordedBoxes[0].message;
    }
    EXPECT_EQ(std::getenv("XDG_DATA_HOME"), dataHome);
    EXPECT_EQ(orva::loadPrefs(kTitle, {}), before);  // nothing lost
}

TEST_F(PrefsWindow, InReleaseModeTheLogStreamsFollowTheDetailAndAFailureIsOnlyLogged) {
    win->prefs["Application"]["detailed_log"] = false;
    win->handleUpdatePrefs();
    EXPECT_FALSE(log.contains("set logfile..."));  // developer mode: the streams stay

    orva::setReleaseMode(true);
    // The error file cannot be made: logged, nothing else.
    std::ofstream(path("plainfile")) << "x";
    {
        testsupport::ScopedEnv unwritable({{"XDG_DATA_HOME", path("plainfile") + "/data"}});
        win->handleUpdatePrefs();
    }
    EXPECT_TRUE(log.contains("set logfile..."));
    EXPECT_TRUE(log.contains("the log streams stay as they were:"));

    // Standard error goes to the error file (this program's streams are put
    // back afterwards).
    std::fflush(nullptr);
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    win->handleUpdatePrefs();
    const char probe[] = "probe on standard error\n";
    EXPECT_EQ(::write(2, probe, sizeof probe - 1), static_cast<ssize_t>(sizeof probe - 1));
    std::fflush(nullptr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    orva::setReleaseMode(false);
    EXPECT_NE(slurp(orva::getLogFilePath(kTitle)).find("Restarted Log (stderr)\n" + std::string(probe)),
              std::string::npos);
    fs::remove(orva::getLogFilePath(kTitle));
}

}  // namespace
