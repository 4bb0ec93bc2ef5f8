/*
 * Keeps each download's record lines as a raw copy in the downloads folder under the preferences
 * folder, named from the local time, and prunes old copies. keepRawCopy writes through
 * writeRecordLines first, then lists the folder oldest first with rawCopies and removes copies
 * beyond the limit, never the one just written.
 */
#include "RawCopy.h"

#include "DataDir.h"
#include "Download.h"
#include "FileReplace.h"
#include "LocalTime.h"
#include "TextUtil.h"
#include "UtilityPrefs.h"
#include "orvaLogging.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tq60 {
namespace {

namespace fs = std::filesystem;

constexpr char kPrefix[] = "download-";
constexpr char kEnding[] = ".raw";

bool isRawCopy(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().u8string();
    std::error_code ec;
    // The error_code overload makes an unreadable entry count as no copy instead of throwing; the
    // size test keeps the suffix comparison's offset in range.
    return entry.is_regular_file(ec) && name.rfind(kPrefix, 0) == 0 && name.size() > sizeof kEnding &&
           name.compare(name.size() - (sizeof kEnding - 1), sizeof kEnding - 1, kEnding) == 0;
}

// A name from the local time that no file of `folder` has yet.
fs::path newCopyPath(const fs::path& folder, bool partial) {
    const std::time_t now = std::time(nullptr);
    const std::tm local = orva::localTime(now);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Names are download-STAMP.raw, then -2, -3 and on while taken, with -partial before the
    // ending; symlink_status counts a dangling link as taken.
    for (int n = 1;; ++n) {
        const fs::path p = folder / (std::string(kPrefix) + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) +
                                     (partial ? "-partial" : "") + kEnding);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(p, ec))) return p;
    }
}

}  // namespace

std::string rawCopyFolder() {
    const fs::path folder = fs::u8path(orva::getPrefsDir(kAppTitle)) / "downloads";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw orva::FileError("Could not create the folder " + orva::escapeControls(folder.u8string()) + ".");
    return folder.u8string();
}

std::vector<std::string> rawCopies(const std::string& folder) {
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    // A folder that cannot be opened leaves the iterator at its end, giving an empty list.
    for (const auto& entry : fs::directory_iterator(fs::u8path(folder), ec)) {
        if (!isRawCopy(entry)) continue;
        found.emplace_back(entry.last_write_time(ec), entry.path().u8string());
    }
    // Oldest first by write time, then path; a time that cannot be read is file_time_type::min()
    // and sorts first.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& f : found) paths.push_back(std::move(f.second));
    return paths;
}

std::string keepRawCopy(const std::vector<std::string>& lines, const std::string& folder, int keep, bool partial) {
    const std::string path = newCopyPath(fs::u8path(folder), partial).u8string();
    writeRecordLines(lines, path);
    const std::vector<std::string> copies = rawCopies(folder);
    // A keep below 1 counts as 1; keep 3 with 5 copies removes the first two. A failed removal is
    // skipped silently.
    for (std::size_t i = 0; i + static_cast<std::size_t>(std::max(keep, 1)) < copies.size(); ++i) {
        std::error_code ec;
        if (copies[i] != path && fs::remove(fs::u8path(copies[i]), ec))
            orva::logLine("removed the old copy " + copies[i]);
    }
    orva::logLine("the records are kept in " + orva::escapeControls(path));
    return path;
}

}  // namespace tq60
