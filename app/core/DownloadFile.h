// The file a download is saved to in the window: the name the file chooser
// proposes (the instrument's serial number and the date), the ending of the
// file type chosen in it, and the folder it starts in (the one the user last
// saved a download to, remembered in the settings file).
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace tq60 {

// "TQ60-01042 2026-12-16.xls": the serial number, made safe for a file name on
// every system, a blank, the local date of `when` and `ending` (one of the
// download types' endings; ".xls" for any other). Without a serial number
// ("<not assigned>", empty, or nothing usable) the name begins "TQ-60".
std::string proposedDownloadName(const std::string& serialNumber, std::time_t when, const std::string& ending = ".xls");

struct ChosenFile {
    std::string path;
    // The path is not the one the chooser returned (an ending was added or changed).
    bool changed = false;
};

// The file to write for a path the chooser returned with the file type chosen
// in it (index into downloadFileTypes()): a name with the ending of a
// supported type is kept, except that the proposed name, left as it was, takes
// the ending of the chosen type; a name without such an ending gets the
// chosen type's. Throws OutputError when a name needs the type and none was
// chosen.
ChosenFile chosenDownloadFile(const std::string& path, std::optional<int> typeIndex, const std::string& proposedName);

// The address of the folder that holds `path` ("file:///home/ann/TQ-60%20data"),
// which the file manager opens for "Show in Folder".
std::string folderAddress(const std::string& path);

// The folder the user last saved a download to, from the settings file of
// `title`; "" when none is remembered or it no longer exists.
std::string lastDownloadFolder(const std::string& title);
// Where the download's chooser starts: the folder last saved to, else the
// user's Documents folder (orva::getDocumentsDir()).
std::string downloadStartFolder(const std::string& title);
// The ending of the file type the user last saved a download as (".csv"),
// from the settings file of `title`; ".xls" when none is remembered.
std::string lastDownloadEnding(const std::string& title);
// Remembers the folder of the file `path`, and its type when it has the
// ending of a download type, in the settings file of `title`. A folder that
// cannot be stored (the file cannot be written, a path with a double quote or
// a line break) is logged, and the next chooser starts where it would the
// first time.
void rememberDownloadFolder(const std::string& title, const std::string& path);

}  // namespace tq60
