// The per-user data folder of an application and the files kept in it.
//
// The folder is the user base, then "Orvane", then the application title.
// The user base is the local application-data folder on Windows; elsewhere it
// is the desktop's data folder ($XDG_DATA_HOME, by default ~/.local/share),
// except that ~/Orvane/<title> is kept when it already exists (an earlier
// installation's files live there).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orva {

// Where the data folder is looked for; the defaults read the environment and
// the file system, tests put their own here.
struct DataDirEnv {
    std::function<std::optional<std::string>(const std::string& name)> getenv;
    std::function<bool(const std::string& path)> isDirectory;
};

// The user's home folder (Windows: the local application-data folder).
std::string getUserDir();

// The user's Documents folder: on Windows the shell's, elsewhere ~/Documents
// when it exists, else the home folder.
std::string getDocumentsDir();

// The data folder for the title `appname`; does not create it.
std::string getDataDir(const std::string& appname);
std::string getDataDir(const std::string& appname, const DataDirEnv& env);

// The data folder, created with all missing parents. Throws FileError.
std::string getPrefsDir(const std::string& title);

// Full paths of the files in the data folder; each makes sure the folder exists.
std::string getPrefsFile(const std::string& title);     // "<title> preferences.pickle"
std::string getSettingsFile(const std::string& title);  // "<title> settings.dat"
std::string getLogFilePath(const std::string& title);   // "<title>.error.txt"

}  // namespace orva
