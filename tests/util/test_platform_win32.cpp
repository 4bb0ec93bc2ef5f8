// The Windows sides of the support code, run under Wine: files replaced whole
// under Unicode names, the data folder in the local application data, the
// regional date format from the registry, the description of the computer.
#include "DataDir.h"
#include "FileReplace.h"
#include "RegularFile.h"
#include "SystemInfo.h"
#include "TableModel.h"
#include "WideText.h"

#include <gtest/gtest.h>

// windows.h first: the other system headers need it.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

using namespace orva;

namespace {

// A fresh folder with a non-ASCII name in the temporary folder, removed with its files.
class ScratchFolder {
public:
    // Builds a path of two nested folders with non-ASCII UTF-8 names under the temporary folder.
    // The process id in the outer name keeps concurrent runs apart.
    ScratchFolder() {
        wchar_t temp[MAX_PATH + 1] = {};
        // GetTempPathW's result ends in a backslash, so the outer name is appended directly.
        GetTempPathW(MAX_PATH, temp);
        path_ = narrow(temp) + "Zo\xc3\xab-" + std::to_string(GetCurrentProcessId()) +
                "\\Donn\xc3\xa9"
                "es";
        makeFolders(path_);
    }
    // Deletes the outer folder, which takes the inner one and every test file with it.
    // SHFileOperationW needs pFrom to be a list ended by two null characters, hence the two added
    // to the path. FOF_NO_UI keeps it from showing any dialog or confirmation.
    ~ScratchFolder() {
        const std::wstring top = widen(path_.substr(0, path_.rfind('\\')));
        std::wstring list = top + L'\0' + L'\0';
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = list.c_str();
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

private:
    // CreateDirectoryW makes only one level, so the parent is created before the child.
    static void makeFolders(const std::string& path) {
        const std::string parent = path.substr(0, path.rfind('\\'));
        CreateDirectoryW(widen(parent).c_str(), nullptr);
        CreateDirectoryW(widen(path).c_str(), nullptr);
    }
    std::string path_;
};

// Reads the whole file as bytes, or gives nullopt when it cannot be opened, so a missing file
// compares unequal to any text.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);  // narrow names are UTF-8 (the program's manifest)
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// replaceFile hands the callback a temporary path, so the content reaches the target only by way
// of that file.
void writeWith(const std::string& path, const std::string& content) {
    replaceFile(path, [&](const std::string& temp) {
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        // A failed ASSERT here returns from the callback only, after recording the failure.
        ASSERT_NE(f, nullptr) << temp;
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    });
}

// GetFileAttributesW returns INVALID_FILE_ATTRIBUTES when nothing is at the path; a folder counts
// as present just as a file does.
bool exists(const std::string& path) { return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

TEST(FileReplaceWin32, WritesAndReplacesFilesUnderUnicodeNames) {
    ScratchFolder dir;
    const std::string target = dir.file(
        "mesures \xe2\x84\x96"
        "1.xls");  // "mesures №1.xls"
    writeWith(target, "first");
    EXPECT_EQ(readFile(target), "first");
    // The longer second write shows the old file is replaced whole.
    writeWith(target, "second, longer");
    EXPECT_EQ(readFile(target), "second, longer");
    // No partial file may remain after a successful write. Its name is the target's name with a
    // leading dot and a .partial suffix, in the same folder.
    EXPECT_FALSE(exists(partialFileFor(target)));
    EXPECT_NE(partialFileFor(target).find("\\.mesures \xe2\x84\x96"
                                          "1.xls.partial"),
              std::string::npos);
}

TEST(FileReplaceWin32, FailedWriteKeepsTheOldFileAndLeavesNoPartial) {
    ScratchFolder dir;
    const std::string target = dir.file("r\xc3\xa9sultats.csv");
    writeWith(target, "kept");
    EXPECT_THROW(replaceFile(target,
                             [](const std::string& temp) {
                                 // The callback leaves half-written bytes in the temporary file
                                 // and then throws. replaceFile must let the exception through,
                                 // keep the old target and remove the temporary file.
                                 std::ofstream(temp, std::ios::binary) << "half";
                                 throw std::runtime_error("cancelled");
                             }),
                 std::runtime_error);
    EXPECT_EQ(readFile(target), "kept");
    EXPECT_FALSE(exists(partialFileFor(target)));
}

TEST(FileReplaceWin32, LeftoverPartialIsReplacedButOneBeingWrittenIsNot) {
    ScratchFolder dir;
    const std::string target = dir.file("data.txt");
    const std::string partial = partialFileFor(target);
    // A partial file left behind by an earlier run must not block the next write.
    std::ofstream(partial, std::ios::binary) << "left by a killed run";
    writeWith(target, "new");
    EXPECT_EQ(readFile(target), "new");

    // Another program writing its partial file holds it open without shared removal.
    HANDLE other = CreateFileW(widen(partial).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // After the successful write no partial remains, so CREATE_NEW can make one. Its share mode
    // omits FILE_SHARE_DELETE, so it cannot be removed or replaced while open, and replaceFile
    // must refuse with a FileError about another writer.
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    try {
        writeWith(target, "not written");
        ADD_FAILURE() << "wrote over a partial file in use";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("another program is writing it now"), std::string::npos) << e.what();
    }
    // Once the handle is closed, the target must still hold the text of the last successful write.
    CloseHandle(other);
    EXPECT_EQ(readFile(target), "new");
}

TEST(FileReplaceWin32, FoldersAndDevicesAreRefused) {
    ScratchFolder dir;
    CreateDirectoryW(widen(dir.file("sub")).c_str(), nullptr);
    // Each path is paired with the text its refusal must contain: a folder, the NUL device and an
    // empty name.
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {dir.file("sub"), "it is a folder"},
        {"NUL", "it is a device"},
        {"", "no file name was given"},
    };
    for (const auto& c : cases) {
        try {
            checkCanReplace(c.path);
            ADD_FAILURE() << c.path << " accepted";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A path where nothing exists yet is accepted, and checking it must not create the file.
    EXPECT_NO_THROW(checkCanReplace(dir.file("new.xls")));
    EXPECT_FALSE(exists(dir.file("new.xls")));
}

TEST(RegularFileWin32, OpensUnicodeNamesAndRefusesFoldersAndDevices) {
    ScratchFolder dir;
    const std::string log = dir.file(
        "journal \xe2\x84\x96"
        "1.log");                                       // "journal №1.log"
    // Opening for appending creates the file on the first pass and adds to it on the second, so
    // both lines are read back.
    for (const char* line : {"first\n", "second\n"}) {  // appending creates, then adds
        std::FILE* f = openRegularFile(log, OpenFor::Appending);
        std::fputs(line, f);
        std::fclose(f);
    }
    std::FILE* f = openRegularFile(log, OpenFor::Reading);
    char text[64] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_NE(std::string(text, got).find("first"), std::string::npos);
    EXPECT_NE(std::string(text, got).find("second"), std::string::npos);

    CreateDirectoryW(widen(dir.file("sub")).c_str(), nullptr);
    // A folder and the NUL device both exist but are not regular files. openRegularFile must throw
    // NotRegularFile for each; fclose runs only if a stream came back.
    for (const std::string& path : {dir.file("sub"), std::string("NUL")}) {
        EXPECT_TRUE(existsButNotRegular(path)) << path;
        EXPECT_THROW(std::fclose(openRegularFile(path, OpenFor::Reading)), NotRegularFile) << path;
    }
    // Neither a regular file nor a missing path counts as existing but not regular.
    EXPECT_FALSE(existsButNotRegular(log));
    EXPECT_FALSE(existsButNotRegular(dir.file("missing.txt")));
    // A missing file must fail with a FileError saying it could not be opened, not with
    // NotRegularFile. The NotRegularFile handler comes first so that outcome is caught as a
    // failure and not taken for the expected error.
    try {
        std::fclose(openRegularFile(dir.file("missing.txt"), OpenFor::Reading));
        ADD_FAILURE() << "a missing file was opened";
    } catch (const NotRegularFile&) {
        ADD_FAILURE() << "a missing file was called not regular";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("it could not be opened ("), std::string::npos) << e.what();
    }
}

TEST(DataDirWin32, DataFolderIsInTheLocalApplicationData) {
    // The data folder is the user folder followed by a fixed folder name and then the program
    // title. It must exist as a folder afterwards, and the preferences folder is the same folder.
    const std::string user = getUserDir();
    ASSERT_FALSE(user.empty());
    const std::string dir = getDataDir("TQ-60 Utility");
    EXPECT_EQ(dir, user + "\\Orvane\\TQ-60 Utility");
    EXPECT_EQ(getPrefsDir("TQ-60 Utility"), dir);
    const DWORD attributes = GetFileAttributesW(widen(dir).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(getPrefsFile("TQ-60 Utility"), dir + "\\TQ-60 Utility preferences.pickle");
}

// The regional short date and time formats, set in the registry as the
// regional settings do; the old values are put back.
TEST(RegionalFormatWin32, FollowsTheRegistry) {
    // Both format values are strings under this key in the current user's hive.
    const wchar_t* key = L"Control Panel\\International";
    // Reads one string value, or gives nullopt if it is missing or not a string. The size is given
    // in bytes, so it is sizeof buf, not the character count.
    auto read = [&](const wchar_t* name) -> std::optional<std::wstring> {
        wchar_t buf[256];
        DWORD size = sizeof buf;
        if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return std::wstring(buf);
    };
    // Stores one string value; the byte size counts the terminating null character.
    auto write = [&](const wchar_t* name, const std::wstring& value) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    };
    const auto oldDate = read(L"sShortDate");
    const auto oldTime = read(L"sTimeFormat");
    // Each row holds a short date format and a time format as stored, plus the single pattern
    // getLocaleFormat must build from them. The two are joined by a space, and the tt marker
    // becomes AM/PM.
    const struct {
        const wchar_t* date;
        const wchar_t* time;
        const char* format;
    } cases[] = {
        {L"dd.MM.yyyy", L"HH:mm:ss", "dd.MM.yyyy HH:mm:ss"},
        {L"M/d/yyyy", L"h:mm:ss tt", "M/d/yyyy h:mm:ss AM/PM"},
    };
    for (const auto& c : cases) {
        write(L"sShortDate", c.date);
        write(L"sTimeFormat", c.time);
        EXPECT_EQ(getLocaleFormat(), c.format);
    }
    // The earlier values are written back after the cases.
    if (oldDate) write(L"sShortDate", *oldDate);
    if (oldTime) write(L"sTimeFormat", *oldTime);
}

TEST(SystemInfoWin32, DescribesWindows) {
    // platformDescription must name Windows, and the other two queries must return something.
    EXPECT_NE(platformDescription().find("Windows"), std::string::npos) << platformDescription();
    EXPECT_TRUE(registry::GetOs().has_value());
    EXPECT_FALSE(GetServicePack().empty());
}
