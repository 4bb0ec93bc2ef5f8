// The preferences store and the settings file in a scratch data folder: the
// layering rule, the readers' fall-back to the defaults, saving by replacing,
// the mend for damaged or refused files, and failing folders and disks.
#include "DataDir.h"
#include "FileReplace.h"
#include "Preferences.h"
#include "PrefsCodec.h"
#include "TestSupport.h"
#include "orvaLogging.h"

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using orva::PrefsMap;
using orva::PrefsSection;
using testsupport::slurp;

// The program title; it names the data folder and both files inside it.
const char kTitle[] = "TQ-60 Utility";

// Three sections of defaults holding integers, booleans and text, so each reader gets a value of
// its own kind.
PrefsMap utilityDefaults() {
    return PrefsMap{
        {"Communications", PrefsSection{{"command_retries", 3LL}, {"max_baud", 115200LL}}},
        {"Data File", PrefsSection{{"include_headers", true},
                                   {"time_format", std::string("Use Windows Regional and Language Options")}}},
        {"Application", PrefsSection{{"check_updates", true}, {"clock_sync", true}, {"detailed_log", false}}},
    };
}

using testsupport::writeFile;

// HOME and XDG_DATA_HOME point into the test's scratch folder.
class PrefsStoreTest : public testsupport::TempDirTest {
protected:
    // HOME and XDG_DATA_HOME are recorded first, with unset ones stored as nullopt, so TearDown
    // can restore or remove each. XDG_DATA_HOME then points at dir_/data, under which the data
    // folder is built, and HOME at dir_/home.
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setData(dir_ / "data");
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
    }
    void TearDown() override {
        // The file-writer hook goes back to its default first, so a test that routed writes
        // elsewhere cannot affect the next one.
        orva::setPrefsFileWriter({});
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        TempDirTest::TearDown();
    }
    // Moves the data root; one test points it somewhere no folder can be made.
    void setData(const fs::path& p) { ::setenv("XDG_DATA_HOME", p.c_str(), 1); }
    // Where the data folder lands under the data root set in SetUp: a fixed folder name, then the
    // title.
    fs::path folder() const { return dir_ / "data" / "Orvane" / kTitle; }
    fs::path prefsFile() const { return folder() / "TQ-60 Utility preferences.pickle"; }
    // Names of everything in the data folder, sorted so comparisons do not depend on directory
    // order.
    std::vector<std::string> folderListing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(PrefsLayering, StoredSectionReplacesTheDefaultSectionWhole) {
    // The stored Application section lacks clock_sync and detailed_log, and Extra has no default.
    const PrefsMap stored{{"Application", PrefsSection{{"check_updates", false}}}, {"Extra", PrefsSection{{"k", 1LL}}}};
    const PrefsMap loaded = orva::layerPrefs(utilityDefaults(), stored);
    // Application comes back with only check_updates, because a stored section replaces its
    // default section and keys are not merged. Sections found in only one of the two maps pass
    // through unchanged.
    EXPECT_EQ(loaded.at("Application"), (PrefsSection{{"check_updates", false}}));
    EXPECT_EQ(loaded.at("Communications"), utilityDefaults().at("Communications"));
    EXPECT_EQ(loaded.at("Data File"), utilityDefaults().at("Data File"));
    EXPECT_EQ(loaded.at("Extra"), stored.at("Extra"));
}

TEST(PrefsLayering, ReadersFallBackToTheDefaults) {
    const PrefsMap defaults = utilityDefaults();
    PrefsMap prefs = orva::layerPrefs(
        defaults, {{"Application", PrefsSection{{"check_updates", false}}},
                   {"Communications", PrefsSection{{"max_baud", std::string("fast")}, {"command_retries", 5LL}}}});
    // Keys the older section lacks come from the defaults.
    EXPECT_FALSE(orva::prefBool(prefs, defaults, "Application", "check_updates"));
    // clock_sync is absent from the layered Application section, so prefBool finds it in the
    // defaults.
    EXPECT_TRUE(orva::prefBool(prefs, defaults, "Application", "clock_sync"));
    EXPECT_FALSE(orva::prefBool(prefs, defaults, "Application", "detailed_log"));
    // A stored integer is read as it is.
    EXPECT_EQ(orva::prefInt(prefs, defaults, "Communications", "command_retries"), 5);
    // A value that does not read as a number gives the default.
    EXPECT_EQ(orva::prefInt(prefs, defaults, "Communications", "max_baud"), 115200);
    EXPECT_EQ(orva::prefText(prefs, defaults, "Data File", "time_format"), "Use Windows Regional and Language Options");
    // Neither map: the empty value, never a failure.
    EXPECT_EQ(orva::prefInt(prefs, defaults, "Nowhere", "x"), 0);
    EXPECT_EQ(orva::prefText(prefs, defaults, "Nowhere", "x"), "");
    // Stored texts are read as booleans too: here "maybe" reads as true and "False" as false.
    prefs["Application"]["clock_sync"] = std::string("maybe");
    EXPECT_TRUE(orva::prefBool(prefs, defaults, "Application", "clock_sync"));
    prefs["Application"]["clock_sync"] = std::string("False");
    EXPECT_FALSE(orva::prefBool(prefs, defaults, "Application", "clock_sync"));
}

TEST_F(PrefsStoreTest, NoFileGivesTheDefaultsAndCreatesNone) {
    orva::LogCapture log;
    // With no file the result is the defaults, with no notice, no file written and no log line.
    orva::PrefsLoadResult r = orva::loadPrefsChecked(kTitle, utilityDefaults());
    EXPECT_EQ(r.prefs, utilityDefaults());
    EXPECT_EQ(r.notice, "");
    EXPECT_FALSE(fs::exists(prefsFile()));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PrefsStoreTest, SavedMapLoadsBackOverTheDefaults) {
    PrefsMap saved = utilityDefaults();
    saved["Communications"]["command_retries"] = 7LL;
    saved["Data File"]["time_format"] = std::string("dd Mmm YYYY with 24-hour time");
    saved["Application"] = PrefsSection{{"check_updates", false}};
    // savePrefs writes exactly the bytes encodePrefs gives for the map.
    orva::savePrefs(saved, kTitle);
    EXPECT_EQ(slurp(prefsFile()), orva::encodePrefs(saved));
    EXPECT_EQ(orva::getPrefsFile(kTitle), prefsFile().string());

    orva::PrefsLoadResult r = orva::loadPrefsChecked(kTitle, utilityDefaults());
    // Application was saved with only check_updates, so the loaded map equals the saved one, and
    // prefBool still answers clock_sync from the defaults.
    EXPECT_EQ(r.prefs, saved);
    EXPECT_EQ(r.notice, "");
    EXPECT_TRUE(orva::prefBool(r.prefs, utilityDefaults(), "Application", "clock_sync"));

    // Saving again replaces the file whole and leaves nothing else behind.
    orva::savePrefs(utilityDefaults(), kTitle);
    // loadPrefs with empty defaults returns only what is stored, which shows the second save fully
    // replaced the first. The listing shows no temporary file was left.
    EXPECT_EQ(orva::loadPrefs(kTitle, {}), utilityDefaults());
    EXPECT_EQ(folderListing(), std::vector<std::string>{"TQ-60 Utility preferences.pickle"});

    orva::deletePrefs(kTitle);
    EXPECT_FALSE(fs::exists(prefsFile()));
    // deletePrefs on a missing file does nothing.
    EXPECT_NO_THROW(orva::deletePrefs(kTitle));  // none there: nothing to do
}

TEST_F(PrefsStoreTest, UnusableFileIsKeptAsideAndTheUserToldOnce) {
    // The program-code case would create this file if its bytes were run; its absence after the
    // loop shows they were not.
    const std::string marker = (dir_ / "ran").string();
    const std::string good = orva::encodePrefs(utilityDefaults());
    struct Case {
        std::string what, bytes, reason;
    };
    // Each case pairs unusable bytes with the reason the notice must give: cut to half, naming
    // program code, holding a value that is not a map, empty, or 300 KiB, which is over the size
    // limit.
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() / 2), "cut short"},
        {"program code", "cos\nsystem\n(S'touch " + marker + "'\ntR.", "names or calls program code"},
        {"not a map", "I1\n.", "does not hold a map"},
        {"empty", "", "the file is empty"},
        {"too large", std::string(300 * 1024, 'N'), "larger than"},
    };
    fs::create_directories(folder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(prefsFile(), c.bytes);
        orva::LogCapture log;
        orva::PrefsLoadResult r = orva::loadPrefsChecked(kTitle, utilityDefaults());
        EXPECT_EQ(r.prefs, utilityDefaults());
        // The unusable file is renamed to its own name plus .damaged and kept byte for byte, and
        // the notice names that path.
        const std::string aside = prefsFile().string() + ".damaged";
        EXPECT_NE(r.notice.find("The preferences file of the TQ-60 Utility could not be used because "),
                  std::string::npos)
            << r.notice;
        EXPECT_NE(r.notice.find(c.reason), std::string::npos) << r.notice;
        EXPECT_NE(
            r.notice.find("The utility has started with its default preferences. The file was kept as:\n\n" + aside),
            std::string::npos)
            << r.notice;
        EXPECT_EQ(slurp(aside), c.bytes);  // kept, byte for byte
        EXPECT_FALSE(fs::exists(prefsFile()));
        EXPECT_TRUE(log.contains("could not be used because"));
        EXPECT_TRUE(log.contains(c.reason));
        // Told once: the next start finds no file.
        EXPECT_EQ(orva::loadPrefsChecked(kTitle, utilityDefaults()).notice, "");
        // Removing the kept file lets the next case reuse the plain .damaged name.
        fs::remove(aside);
    }
    EXPECT_FALSE(fs::exists(marker));

    // A second damaged file never replaces the first one kept.
    writeFile(prefsFile(), "x");
    // The first load moves x to .damaged. The second must pick .2.damaged rather than overwrite
    // it.
    orva::loadPrefsChecked(kTitle, utilityDefaults());
    writeFile(prefsFile(), "y");
    orva::PrefsLoadResult second = orva::loadPrefsChecked(kTitle, utilityDefaults());
    EXPECT_EQ(slurp(prefsFile().string() + ".damaged"), "x");
    EXPECT_EQ(slurp(prefsFile().string() + ".2.damaged"), "y");
    EXPECT_NE(second.notice.find(".2.damaged"), std::string::npos);

    // A folder in the file's place cannot be read; it is moved aside as well.
    fs::create_directories(prefsFile());
    // With .damaged and .2.damaged both taken, the folder standing in the file's place goes to
    // .3.damaged.
    orva::PrefsLoadResult dir = orva::loadPrefsChecked(kTitle, utilityDefaults());
    EXPECT_NE(dir.notice.find("it is not a regular file"), std::string::npos) << dir.notice;
    EXPECT_TRUE(fs::is_directory(prefsFile().string() + ".3.damaged"));
    // Unknown sections and values that are not single values are left out, logged, and no notice.
    orva::LogCapture log;
    // Unusable items inside an otherwise good file are dropped one by one. Two are left out and
    // logged, Application keeps check_updates as false, Other is absent, and no notice is given.
    writeFile(prefsFile(), "(dS'Application'\n(dS'check_updates'\nI00\nsS'odd'\nNssS'Other'\nI1\ns.");
    orva::PrefsLoadResult partial = orva::loadPrefsChecked(kTitle, utilityDefaults());
    EXPECT_EQ(partial.notice, "");
    EXPECT_EQ(partial.prefs.at("Application"), (PrefsSection{{"check_updates", false}}));
    EXPECT_EQ(partial.prefs.count("Other"), 0u);
    EXPECT_EQ(log.count("left out of"), 2);
}

TEST_F(PrefsStoreTest, FolderThatCannotBeMadeStartsWithDefaultsAndSavingSaysWhy) {
    // A plain file where a folder must go makes creating the data folder fail with "Not a
    // directory".
    writeFile(dir_ / "plainfile", "not a folder");
    setData(dir_ / "plainfile" / "data");
    orva::LogCapture log;
    // Loading still gives the defaults and only logs why.
    orva::PrefsLoadResult r = orva::loadPrefsChecked(kTitle, utilityDefaults());
    EXPECT_EQ(r.prefs, utilityDefaults());
    EXPECT_EQ(r.notice, "");  // nothing was stored there, so nothing is lost
    EXPECT_TRUE(log.contains("preferences: using the defaults; Could not create the folder"));

    // savePrefsForUser does not throw; it returns the text to show the user, with the reason and a
    // note that the changes last until the program ends.
    auto told = orva::savePrefsForUser(utilityDefaults(), kTitle);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->rfind("Your preferences could not be saved.\n\nCould not create the folder ", 0), 0u) << *told;
    EXPECT_NE(told->find("Not a directory"), std::string::npos);
    EXPECT_NE(told->find("The changes apply until the utility ends."), std::string::npos);
    // saveSettings throws on the same failure, and loadSettings gives an empty section.
    EXPECT_THROW(orva::saveSettings(kTitle, {{"a", 1LL}}), orva::FileError);
    EXPECT_TRUE(orva::loadSettings(kTitle).empty());
}

TEST_F(PrefsStoreTest, FullDiskLeavesTheOldFileAndSaysWhy) {
    try {
        // /dev/full can be opened but fails every write with ENOSPC. writeFileBytes reports this
        // as a FileError carrying the path and the system's text.
        orva::writeFileBytes("/dev/full", "bytes");
        FAIL() << "wrote to a full device";
    } catch (const orva::FileError& e) {
        EXPECT_STREQ(e.what(), "Could not write /dev/full: No space left on device.");
    }
    // Both files are saved once normally so there are earlier contents to compare against.
    orva::savePrefs(utilityDefaults(), kTitle);
    orva::saveSettings(kTitle, {{"a", 1LL}});
    const std::string before = slurp(prefsFile());
    const std::string settingsBefore = slurp(orva::getSettingsFile(kTitle));
    // Every finished file goes to a full device instead of its temporary file.
    orva::setPrefsFileWriter(
        [](const std::string&, const std::string& bytes) { orva::writeFileBytes("/dev/full", bytes); });
    // From here the hook sends every finished file's bytes to /dev/full and ignores the path, so
    // each save fails at its write.
    PrefsMap changed = utilityDefaults();
    changed["Communications"]["max_baud"] = 9600LL;
    // savePrefs throws, savePrefsForUser turns the same failure into a message, and saveSettings
    // goes through the hook as well.
    EXPECT_THROW(orva::savePrefs(changed, kTitle), orva::FileError);
    auto told = orva::savePrefsForUser(changed, kTitle);
    ASSERT_TRUE(told.has_value());
    EXPECT_NE(told->find("No space left on device"), std::string::npos);
    EXPECT_THROW(orva::saveSettings(kTitle, {{"a", 2LL}}), orva::FileError);
    // Both earlier files are unchanged, and the listing shows no temporary file was left.
    EXPECT_EQ(slurp(prefsFile()), before);
    EXPECT_EQ(slurp(orva::getSettingsFile(kTitle)), settingsBefore);
    EXPECT_EQ(folderListing(),
              (std::vector<std::string>{"TQ-60 Utility preferences.pickle", "TQ-60 Utility settings.dat"}));
    // Loading is not affected.
    EXPECT_EQ(orva::loadPrefs(kTitle, {}), utilityDefaults());
}

TEST_F(PrefsStoreTest, SettingsFileIsWrittenAndReadAsData) {
    const PrefsSection settings{{"max_baud", 115200LL}, {"time_format", std::string("dd Mmm YYYY with 24-hour time")}};
    // The settings file is plain text: a settings = { line, one "key":value, line per entry, and a
    // closing brace.
    orva::saveSettings(kTitle, settings);
    EXPECT_EQ(slurp(orva::getSettingsFile(kTitle)),
              "settings = {\n\"max_baud\":115200,\n\"time_format\":\"dd Mmm YYYY with 24-hour time\",\n}\n");
    EXPECT_EQ(orva::loadSettings(kTitle), settings);

    // Every kind of value, and texts with backslashes and commas unchanged.
    const PrefsSection all{{"b", true},
                           {"f", false},
                           {"half", 0.5},
                           {"big", 1e22},
                           {"whole", 3.0},
                           {"n", -12LL},
                           {"path", std::string("C:\\Data\\a,b: {c}")},
                           {"empty", std::string()}};
    // Every value kind survives settingsText followed by parseSettings, with \n or \r\n line ends.
    // This includes texts with backslashes, commas, colons and braces.
    EXPECT_EQ(orva::parseSettings(orva::settingsText(all)), all);
    EXPECT_EQ(orva::parseSettings(orva::settingsText(all, "\r\n")), all);
    // Keys come out in sorted order. Booleans are written True and False, and 1e22 as 1e+22.
    EXPECT_NE(orva::settingsText(all).find("\"b\":True,\n\"big\":1e+22,\n\"empty\":\"\",\n\"f\":False,\n"
                                           "\"half\":0.5,\n\"n\":-12,\n"),
              std::string::npos)
        << orva::settingsText(all);

    // What the form cannot hold is refused with a clear error; the file stays.
    const std::pair<PrefsSection, std::string> refused[] = {
        {{{"folder", std::string("say \"hi\"")}},
         "The setting \"folder\" cannot be saved: its text holds a double quote or a line break."},
        {{{"folder", std::string("two\nlines")}},
         "The setting \"folder\" cannot be saved: its text holds a double quote or a line break."},
        {{{"folder", std::string("cr\r")}},
         "The setting \"folder\" cannot be saved: its text holds a double quote or a line break."},
        {{{"a\"b", 1LL}}, "The setting name \"a\"b\" cannot be saved: it holds a double quote or a line break."},
        {{{"x", std::numeric_limits<double>::infinity()}},
         "The setting \"x\" cannot be saved: it is not a finite number."},
    };
    // Each refusal is a SettingsError with this exact message. It covers a double quote, \n or \r
    // in a text or a name, and a number that is not finite.
    for (const auto& [bad, message] : refused) {
        try {
            orva::saveSettings(kTitle, bad);
            ADD_FAILURE() << message;
        } catch (const orva::SettingsError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    // The file from the first save is still there, so a refused save writes nothing.
    EXPECT_EQ(orva::loadSettings(kTitle), settings);

    // Files not of the form are not used, and nothing in them runs.
    const std::string marker = (dir_ / "ran").string();
    // Texts not of the form: empty, no closing brace, a wrong name, an entry without its trailing
    // comma, an unclosed quote, a quote inside a text, an unknown bare word, a call, and a
    // statement after the closing brace.
    const std::string broken[] = {
        "",
        "settings = {\n",
        "setting = {\n}\n",
        "settings = {\n\"a\":1\n}\n",
        "settings = {\n\"a\":\"open,\n}\n",
        "settings = {\n\"a\":\"x\"y\",\n}\n",
        "settings = {\n\"a\":maybe,\n}\n",
        "settings = {\n\"a\":__import__('os').system('touch " + marker + "'),\n}\n",
        "settings = {\n\"a\":1,\n}\nimport os\n",
    };
    for (const std::string& text : broken) {
        writeFile(orva::getSettingsFile(kTitle), text);
        orva::LogCapture log;
        // Each gives an empty section and logs the failure, and none of it is run.
        EXPECT_TRUE(orva::loadSettings(kTitle).empty()) << text;
        EXPECT_TRUE(log.contains("Could not load settings file!")) << text;
    }
    EXPECT_FALSE(fs::exists(marker));
    // A missing settings file gives an empty section with no log line, unlike a broken one.
    fs::remove(orva::getSettingsFile(kTitle));
    orva::LogCapture quiet;
    EXPECT_TRUE(orva::loadSettings(kTitle).empty());
    EXPECT_TRUE(quiet.lines().empty());
}

}  // namespace
