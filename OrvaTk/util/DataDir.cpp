/*
 * Finds the per-user folders where the program keeps its data and names its preference, settings
 * and log files there. Path lookups go through a DataDirEnv; systemEnv backs it with the real
 * environment and file system, and getDataDir can also run on a given environment. The file-name
 * helpers go through getPrefsDir, which creates the data folder, so each of them can throw
 * FileError.
 */
#include "DataDir.h"

#include "FileReplace.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace orva {
namespace {

namespace fs = std::filesystem;

const char kMakerFolder[] = "Orvane";

DataDirEnv systemEnv() {
    DataDirEnv env;
    env.getenv = [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
    env.isDirectory = [](const std::string& path) {
        std::error_code ec;
        return fs::is_directory(fs::u8path(path), ec);
    };
    return env;
}

#ifndef _WIN32
std::string homeDir(const DataDirEnv& env) {
    // HOME wins when set and not empty, then the password database entry, then the current folder.
    if (auto home = env.getenv("HOME"); home && !home->empty()) return *home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}
#endif

std::string inDataDir(const std::string& title, const std::string& fileName) {
    return (fs::u8path(getPrefsDir(title)) / fs::u8path(fileName)).u8string();
}

}  // namespace

std::string getUserDir() {
#ifdef _WIN32
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path);
    return fs::path(path).u8string();
#else
    return homeDir(systemEnv());
#endif
}

std::string getDocumentsDir() {
#ifdef _WIN32
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path))) return "";
    return fs::path(path).u8string();
#else
    const fs::path home = homeDir(systemEnv());
    std::error_code ec;
    return fs::is_directory(home / "Documents", ec) ? (home / "Documents").string() : home.string();
#endif
}

std::string getDataDir(const std::string& appname) { return getDataDir(appname, systemEnv()); }

std::string getDataDir(const std::string& appname, const DataDirEnv& env) {
#ifdef _WIN32
    (void)env;
    return (fs::u8path(getUserDir()) / kMakerFolder / fs::u8path(appname)).u8string();
#else
    const fs::path home = homeDir(env);
    const fs::path legacy = home / kMakerFolder / appname;
    // An existing home/Orvane/appname folder is used before the XDG location.
    if (env.isDirectory(legacy.string())) return legacy.string();
    fs::path base = home / ".local" / "share";
    // The desktop convention: a relative $XDG_DATA_HOME is to be ignored.
    if (auto xdg = env.getenv("XDG_DATA_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) base = *xdg;
    // Example: HOME=/home/u without XDG_DATA_HOME gives /home/u/.local/share/Orvane/appname.
    return (base / kMakerFolder / appname).string();
#endif
}

std::string getPrefsDir(const std::string& title) {
    const std::string dir = getDataDir(title);
    std::error_code ec;
    fs::create_directories(fs::u8path(dir), ec);
    if (ec) throw FileError("Could not create the folder " + dir + ": " + ec.message() + ".");
    // The check makes sure what stands at the path is a folder before it is returned.
    if (!fs::is_directory(fs::u8path(dir), ec))
        throw FileError("Could not create the folder " + dir + ": it is not a folder.");
    return dir;
}

// Example: the title "Foo" gives "Foo preferences.pickle" in the Foo data folder.
std::string getPrefsFile(const std::string& title) { return inDataDir(title, title + " preferences.pickle"); }

std::string getSettingsFile(const std::string& title) { return inDataDir(title, title + " settings.dat"); }

std::string getLogFilePath(const std::string& title) { return inDataDir(title, title + ".error.txt"); }

}  // namespace orva
