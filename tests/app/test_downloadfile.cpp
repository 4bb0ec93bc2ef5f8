// The download's file in the window: the proposed name, the ending the chosen
// file type gives, and the folder remembered in the settings file.
#include "DataDir.h"
#include "DownloadFile.h"
#include "GenOutputTable.h"
#include "PortMemory.h"
#include "Preferences.h"
#include "orvaLogging.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The settings key under which the download folder, file type and port are stored in every test
// below.
const char kTitle[] = "Folder Utility";

TEST(DownloadName, SerialNumberAndLocalDateMadeSafeForFileNames) {
    // Central European time; the zone in force comes back when the test ends
    // (members go in reverse order: TZ first, then the re-read).
    struct Rezone {
        ~Rezone() { ::tzset(); }
    };
    // The members are built first: rezone, then env, which sets TZ. The constructor body then
    // calls tzset, which reads the new zone. When the test ends, env is destroyed first and
    // restores TZ, and Rezone's destructor then re-reads it.
    struct Zone {
        Zone() { ::tzset(); }
        Rezone rezone;
        testsupport::ScopedEnv env{{"TZ", "CET-1"}};
    } zone;
    const std::time_t lateOn15th = 1797378300;  // 2026-12-15 23:45 UTC: the 16th in Central Europe
    struct Case {
        std::string serial;
        std::string name;
    };
    const Case cases[] = {
        {"TQ60-01042", "TQ60-01042 2026-12-16.xls"},
        {"  TQ60-01042\r", "TQ60-01042 2026-12-16.xls"},
        {"<not assigned>", "TQ-60 2026-12-16.xls"},
        {"", "TQ-60 2026-12-16.xls"},
        {"??", "TQ-60 2026-12-16.xls"},
        {"..", "TQ-60 2026-12-16.xls"},
        {"TQ60/01:42*", "TQ60_01_42_ 2026-12-16.xls"},
        {"..\\..\\evil", "_.._evil 2026-12-16.xls"},
        {"a\"b<c>|d", "a_b_c__d 2026-12-16.xls"},
        {"TQ60-\xc3\xbc", "TQ60-__ 2026-12-16.xls"},
        {std::string(100, 'A'), std::string(64, 'A') + " 2026-12-16.xls"},
    };
    for (const Case& c : cases) EXPECT_EQ(tq60::proposedDownloadName(c.serial, lateOn15th), c.name) << c.serial;
}

// The cases show type 0 giving .xls, 1 giving .txt and 2 giving .csv. The chosen type only sets
// the ending when the name still has the proposed ending or has none. An ending the chooser or the
// user set is kept, and an unknown ending such as .dat gets the type's ending added after it.
TEST(DownloadName, ChosenTypeGivesTheEndingWhereTheNameLeavesItOpen) {
    const std::string proposed = "TQ60-01042 2026-12-16.xls";
    struct Case {
        const char* what;
        std::string path;
        std::optional<int> type;
        std::string written;
        bool changed;
    };
    const Case cases[] = {
        {"proposed name, Excel", "/d/" + proposed, 0, "/d/" + proposed, false},
        {"proposed name, CSV chosen", "/d/" + proposed, 2, "/d/TQ60-01042 2026-12-16.csv", true},
        {"proposed name, text chosen", "/d/" + proposed, 1, "/d/TQ60-01042 2026-12-16.txt", true},
        {"proposed name, no type", "/d/" + proposed, std::nullopt, "/d/" + proposed, false},
        {"chooser changed the ending", "/d/TQ60-01042 2026-12-16.csv", 2, "/d/TQ60-01042 2026-12-16.csv", false},
        {"typed name with an ending", "/d/field.xls", 2, "/d/field.xls", false},
        {"typed name without", "/d/field", 1, "/d/field.txt", true},
        {"another ending", "/d/field.dat", 2, "/d/field.dat.csv", true},
    };
    for (const Case& c : cases) {
        const tq60::ChosenFile chosen = tq60::chosenDownloadFile(c.path, c.type, proposed);
        EXPECT_EQ(chosen.path, c.written) << c.what;
        // changed is true exactly when the written path differs from the path given.
        EXPECT_EQ(chosen.changed, c.changed) << c.what;
    }
    // With no ending and no type chosen, there is no ending to use, and this throws OutputError.
    EXPECT_THROW(tq60::chosenDownloadFile("/d/field", std::nullopt, proposed), tq60::OutputError);
}

class DownloadFolder : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Settings are written under dir_/data, so the tests never touch the real settings file.
        env_ = std::make_unique<testsupport::ScopedEnv>(
            std::vector<testsupport::ScopedEnv::Var>{{"XDG_DATA_HOME", (dir_ / "data").string()}});
    }
    void TearDown() override {
        // The variable is restored before the temporary directory is removed, so it no longer
        // points into a folder that is gone.
        env_.reset();
        TempDirTest::TearDown();
    }
    std::unique_ptr<testsupport::ScopedEnv> env_;
};

TEST_F(DownloadFolder, LastFolderSavedToIsRememberedBesideOtherSettings) {
    // Nothing is remembered before the first save.
    EXPECT_EQ(tq60::lastDownloadFolder(kTitle), "");
    orva::saveSettings(kTitle, {{"other", 5LL}});
    fs::create_directories(dir_ / "field 2026");
    // The folder is taken from the saved file's parent directory. The file itself need not exist.
    tq60::rememberDownloadFolder(kTitle, (dir_ / "field 2026" / "a.xls").string());
    EXPECT_EQ(tq60::lastDownloadFolder(kTitle), (dir_ / "field 2026").string());
    // Remembering the folder rewrites the settings but keeps the other keys already stored there.
    EXPECT_EQ(orva::loadSettings(kTitle).at("other"), orva::PrefValue(5LL));

    // A folder that cannot be stored is logged; the one before stays.
    orva::LogCapture log;
    fs::create_directories(dir_ / "say \"hi\"");
    // The folder name contains quotes. The existing comment above says such a folder cannot be
    // stored, and the folder remembered before it must stay.
    tq60::rememberDownloadFolder(kTitle, (dir_ / "say \"hi\"" / "b.csv").string());
    EXPECT_TRUE(log.contains("could not be remembered")) << testing::PrintToString(log.lines());
    EXPECT_EQ(tq60::lastDownloadFolder(kTitle), (dir_ / "field 2026").string());

    // A data folder that cannot be made: logged too.
    std::ofstream(dir_ / "plain") << "x";
    ::setenv("XDG_DATA_HOME", (dir_ / "plain" / "data").c_str(), 1);
    log.clear();
    // "plain" is a regular file, so the data folder dir_/plain/data cannot be created. The failure
    // is only logged, not thrown.
    tq60::rememberDownloadFolder(kTitle, (dir_ / "field 2026" / "c.txt").string());
    EXPECT_TRUE(log.contains("could not be remembered"));
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);

    // A folder that is gone: the chooser starts in the Documents folder again.
    fs::remove_all(dir_ / "field 2026");
    // A remembered folder that no longer exists reads back as empty, and the start folder falls
    // back to the Documents folder.
    EXPECT_EQ(tq60::lastDownloadFolder(kTitle), "");
    EXPECT_EQ(tq60::downloadStartFolder(kTitle), orva::getDocumentsDir());
}

TEST_F(DownloadFolder, TheTypeSavedLastIsProposedNext) {
    const std::time_t when = 1797000000;
    // The default proposal ends in .xls. base is that name with its four-character ending removed.
    const std::string xls = tq60::proposedDownloadName("TQ60-7", when);
    EXPECT_EQ(tq60::lastDownloadEnding(kTitle), ".xls");  // nothing saved yet
    const std::string base = xls.substr(0, xls.size() - 4);
    fs::create_directories(dir_ / "f");
    // The ending of the file saved, whatever the case of its letters; a file
    // of no download type leaves the type saved before.
    const std::pair<const char*, const char*> saves[] = {
        {"a.CSV", ".csv"}, {"b.txt", ".txt"}, {"c.dat", ".txt"}, {"d.xlsx", ".xlsx"}, {"e.xls", ".xls"}};
    // The ending is stored in lower case (a.CSV gives .csv). c.dat has no download type, so .txt
    // from b.txt stays. .xlsx is accepted as a type of its own.
    for (const auto& [name, ending] : saves) {
        tq60::rememberDownloadFolder(kTitle, (dir_ / "f" / name).string());
        EXPECT_EQ(tq60::lastDownloadEnding(kTitle), ending) << name;
        // The stored ending, passed as the third argument, replaces .xls in the proposed name.
        EXPECT_EQ(tq60::proposedDownloadName("TQ60-7", when, tq60::lastDownloadEnding(kTitle)), base + ending);
    }
    // A hand-edited type that is none of ours proposes the workbook.
    orva::PrefsSection settings = orva::loadSettings(kTitle);
    // The type is kept under the key download_type in the same settings section.
    settings["download_type"] = std::string(".exe");
    orva::saveSettings(kTitle, settings);
    EXPECT_EQ(tq60::lastDownloadEnding(kTitle), ".xls");
    // An unknown ending is ignored, and the name gets the default .xls ending.
    EXPECT_EQ(tq60::proposedDownloadName("TQ60-7", when, ".exe"), xls);
}

TEST_F(DownloadFolder, DocumentsFolderIsTheHomesOrTheHome) {
    fs::create_directories(dir_ / "home");
    testsupport::ScopedEnv env{{"HOME", (dir_ / "home").string()}};
    // With no Documents folder under HOME, the home folder itself is returned. The check is made
    // again on each call.
    EXPECT_EQ(orva::getDocumentsDir(), (dir_ / "home").string());
    fs::create_directories(dir_ / "home" / "Documents");
    EXPECT_EQ(orva::getDocumentsDir(), (dir_ / "home" / "Documents").string());
    // Nothing has been remembered under this test's data folder, so the start folder is the
    // Documents folder.
    EXPECT_EQ(tq60::downloadStartFolder(kTitle), (dir_ / "home" / "Documents").string());
}

TEST_F(DownloadFolder, ThePortIsRememberedBesideTheDownloadFolder) {
    EXPECT_EQ(tq60::rememberedPort(kTitle).name, "");
    fs::create_directories(dir_ / "field");
    tq60::rememberDownloadFolder(kTitle, (dir_ / "field" / "a.xls").string());
    // The port is remembered by name and by the USB serial of its adapter.
    tq60::rememberPort(kTitle, {"COM33", "FT4XK2"});
    const tq60::RememberedPort port = tq60::rememberedPort(kTitle);
    EXPECT_EQ(port.name, "COM33");
    EXPECT_EQ(port.usbSerial, "FT4XK2");
    EXPECT_EQ(tq60::lastDownloadFolder(kTitle), (dir_ / "field").string());  // both kept
    tq60::rememberDownloadFolder(kTitle, (dir_ / "field" / "b.xls").string());
    // Saving another folder afterwards leaves the remembered port in place.
    EXPECT_EQ(tq60::rememberedPort(kTitle).name, "COM33");
}

TEST(FolderAddress, TheFolderOfAFileAsAFileAddress) {
    // The parent folder becomes a file address with percent-encoding. Spaces give %20 and
    // parentheses %28 and %29. Each byte of a non-ASCII character is encoded on its own in
    // upper-case hex, and a literal % becomes %25.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ann/TQ-60 data/plot 7.xls", "file:///home/ann/TQ-60%20data"},
        {"/tmp/r.csv", "file:///tmp"},
        {"/home/ann/Daten (Feld)/r.txt", "file:///home/ann/Daten%20%28Feld%29"},
        {"/home/ann/M\xc3\xbcller/r.txt", "file:///home/ann/M%C3%BCller"},
        {"/home/ann/100%/r.txt", "file:///home/ann/100%25"},
    };
    for (const auto& [path, address] : cases) EXPECT_EQ(tq60::folderAddress(path), address) << path;
}

}  // namespace
