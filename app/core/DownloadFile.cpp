#include "DownloadFile.h"

#include "DataDir.h"
#include "Download.h"
#include "LocalTime.h"
#include "Preferences.h"
#include "TextUtil.h"
#include "orvaLogging.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace tq60 {
namespace {

namespace fs = std::filesystem;

const char kFolderKey[] = "download_folder";
const char kTypeKey[] = "download_type";  // the ending, ".csv"

// The comparison is exact and case-sensitive, which is why rememberDownloadFolder lowercases the
// ending first.
bool isDownloadEnding(const std::string& ending) {
    for (const auto& type : downloadFileTypes()) {
        if (type.second == ending) return true;
    }
    return false;
}

// Letters, digits and - _ . and blanks stay; any other byte (a path separator,
// a character some system refuses, a control or non-ASCII byte) becomes "_".
// Blanks and dots at the ends go: Windows drops them from names.
std::string safeForFileName(const std::string& text) {
    std::string out;
    for (unsigned char c : orva::trim(text)) {
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                          c == '_' || c == '.' || c == ' ';
        out += keep ? static_cast<char>(c) : '_';
    }
    // Example: " .a/b. " is trimmed, mapped to ".a_b." and stripped to "a_b"; a text of only
    // blanks and dots gives "".
    const auto first = out.find_first_not_of(" .");
    if (first == std::string::npos) return "";
    out = out.substr(first, out.find_last_not_of(" .") - first + 1);
    constexpr std::size_t kLongest = 64;
    // The cut to 64 bytes comes after the ends are stripped.
    return out.substr(0, kLongest);
}

}  // namespace

std::string proposedDownloadName(const std::string& serialNumber, std::time_t when, const std::string& ending) {
    std::string serial = serialNumber == "<not assigned>" ? "" : safeForFileName(serialNumber);
    // An empty serial, "<not assigned>", or one mapped wholly to underscores and blanks (such as
    // "///") becomes "TQ-60"; serial "AB12" with ending ".csv" gives "AB12 YYYY-MM-DD.csv".
    if (serial.find_first_not_of("_ ") == std::string::npos) serial = "TQ-60";
    const std::tm local = orva::localTime(when);
    return orva::strprintf("%s %04d-%02d-%02d%s", serial.c_str(), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                           isDownloadEnding(ending) ? ending.c_str() : ".xls");
}

ChosenFile chosenDownloadFile(const std::string& path, std::optional<int> typeIndex, const std::string& proposedName) {
    const auto& types = downloadFileTypes();
    // An index outside downloadFileTypes counts as no type chosen.
    const bool typeChosen = typeIndex && *typeIndex >= 0 && *typeIndex < static_cast<int>(types.size());
    if (outputTypeOf(path)) {
        const fs::path chosen = fs::u8path(path);
        const std::string ending = typeChosen ? types[static_cast<size_t>(*typeIndex)].second : "";
        // The proposed name as it was, with another type chosen: the type
        // decides (a chooser need not change the ending when the type changes).
        if (typeChosen && chosen.filename().u8string() == proposedName && chosen.extension().u8string() != ending) {
            fs::path retyped = chosen;
            retyped.replace_extension(fs::u8path(ending));
            return {retyped.u8string(), true};
        }
        // A name with an output ending is otherwise kept as typed; the second value is true only
        // when the name was changed.
        return {path, false};
    }
    // A name without an output ending gets the chosen type's ending; withChosenEnding throws when
    // no type was chosen.
    return {withChosenEnding(path, typeIndex), true};
}

std::string folderAddress(const std::string& path) {
    std::error_code ec;
    fs::path folder = fs::absolute(fs::u8path(path), ec).parent_path();
    // If the absolute path cannot be formed, the parent of the path as given is used.
    if (ec) folder = fs::u8path(path).parent_path();
    std::string generic = folder.generic_u8string();
    if (generic.empty() || generic.front() != '/') generic = "/" + generic;  // C:/x -> /C:/x
    std::string out = "file://";
    for (unsigned char c : generic) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~' || c == ':';
        // Any other byte is percent-encoded, so a blank becomes "%20" and each byte of a non-ASCII
        // character is encoded separately.
        out += plain ? std::string(1, static_cast<char>(c)) : orva::strprintf("%%%02X", c);
    }
    return out;
}

std::string lastDownloadFolder(const std::string& title) {
    const orva::PrefsSection settings = orva::loadSettings(title);
    const auto it = settings.find(kFolderKey);
    if (it == settings.end()) return "";
    const std::string* folder = std::get_if<std::string>(&it->second);
    std::error_code ec;
    // A missing key, a value that is not a string, an empty value or a folder that is no longer a
    // directory all give "".
    if (!folder || folder->empty() || !fs::is_directory(fs::u8path(*folder), ec)) return "";
    return *folder;
}

std::string downloadStartFolder(const std::string& title) {
    const std::string last = lastDownloadFolder(title);
    return last.empty() ? orva::getDocumentsDir() : last;
}

std::string lastDownloadEnding(const std::string& title) {
    const orva::PrefsSection settings = orva::loadSettings(title);
    const auto it = settings.find(kTypeKey);
    const std::string* ending = it == settings.end() ? nullptr : std::get_if<std::string>(&it->second);
    return ending && isDownloadEnding(*ending) ? *ending : ".xls";
}

void rememberDownloadFolder(const std::string& title, const std::string& path) {
    // This is set before the try so that the log line names a folder even when fs::absolute
    // throws.
    std::string folder = fs::u8path(path).parent_path().u8string();
    try {
        folder = fs::absolute(fs::u8path(path)).parent_path().u8string();
        orva::PrefsSection settings = orva::loadSettings(title);
        settings[kFolderKey] = folder;
        std::string ending = fs::u8path(path).extension().u8string();
        std::transform(ending.begin(), ending.end(), ending.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // For example, ".CSV" is stored as ".csv"; the folder is stored even when the ending is
        // not one that is offered.
        if (isDownloadEnding(ending)) settings[kTypeKey] = ending;
        orva::saveSettings(title, settings);
    } catch (const std::exception& e) {
        // A failure only costs the remembered folder, so it is logged and the download is not
        // affected.
        orva::logLine("the download folder " + folder + " could not be remembered: " + e.what());
    }
}

}  // namespace tq60
