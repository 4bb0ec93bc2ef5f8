/*
 * Keeps the viewer's last folder and its five recent record files in the settings section named by
 * `title`. Each write loads the whole section, changes only its own keys and saves it back, so the
 * other settings survive. A failed write is logged and does not throw.
 */
#include "ViewerSettings.h"

#include "Preferences.h"
#include "orvaLogging.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tq60 {
namespace {

namespace fs = std::filesystem;

const char kFolderKey[] = "viewer_folder";
const char kRecentKey[] = "recent_file_";  // recent_file_1 ... recent_file_5

// A missing key, or a value that is not a string, reads as "".
std::string textOf(const orva::PrefsSection& settings, const std::string& key) {
    const auto it = settings.find(key);
    const std::string* text = it == settings.end() ? nullptr : std::get_if<std::string>(&it->second);
    return text ? *text : std::string();
}

// If the path cannot be made absolute, it is returned unchanged. Otherwise "." and ".." are
// removed, so "a/./b/../c.xls" becomes "<current folder>/a/c.xls".
std::string absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(fs::u8path(path), ec);
    return ec ? path : p.lexically_normal().u8string();
}

}  // namespace

std::string lastViewerFolder(const std::string& title) {
    const std::string folder = textOf(orva::loadSettings(title), kFolderKey);
    std::error_code ec;
    // The error code keeps a failing directory check from throwing, so the folder then counts as
    // gone and "" is returned.
    return !folder.empty() && fs::is_directory(fs::u8path(folder), ec) ? folder : std::string();
}

void rememberViewerFolder(const std::string& title, const std::string& path) {
    // The folder is the parent of the absolute path, so a relative file name still remembers a
    // full folder.
    const std::string folder = fs::u8path(absolute(path)).parent_path().u8string();
    try {
        orva::PrefsSection settings = orva::loadSettings(title);
        settings[kFolderKey] = folder;
        orva::saveSettings(title, settings);
    } catch (const std::exception& e) {
        orva::logLine("the viewer's folder " + folder + " could not be remembered: " + e.what());
    }
}

std::vector<std::string> recentRecordFiles(const std::string& title) {
    const orva::PrefsSection settings = orva::loadSettings(title);
    std::vector<std::string> files;
    // Empty or missing keys are skipped, so a gap such as a missing recent_file_2 still gives a
    // list with no holes.
    for (std::size_t i = 1; i <= kRecentFileCount; ++i) {
        const std::string file = textOf(settings, kRecentKey + std::to_string(i));
        if (!file.empty()) files.push_back(file);
    }
    return files;
}

void addRecentRecordFile(const std::string& title, const std::string& path) {
    const std::string file = absolute(path);
    std::vector<std::string> files = recentRecordFiles(title);
    // Paths are compared as exact strings after absolute(). Adding c to [a,b,c,d,e] gives
    // [c,a,b,d,e]. Adding f instead gives [f,a,b,c,d], and e drops off.
    files.erase(std::remove(files.begin(), files.end(), file), files.end());
    files.insert(files.begin(), file);
    files.resize(std::min(files.size(), kRecentFileCount));
    try {
        orva::PrefsSection settings = orva::loadSettings(title);
        // All five keys are erased before writing, so a shorter list leaves no stale entry behind
        // it.
        for (std::size_t i = 1; i <= kRecentFileCount; ++i) settings.erase(kRecentKey + std::to_string(i));
        for (std::size_t i = 0; i < files.size(); ++i) settings[kRecentKey + std::to_string(i + 1)] = files[i];
        orva::saveSettings(title, settings);
    } catch (const std::exception& e) {
        orva::logLine("the record file " + file + " could not be added to the recent files: " + e.what());
    }
}

}  // namespace tq60
