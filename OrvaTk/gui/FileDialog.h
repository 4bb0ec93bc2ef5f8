// Choosers for a file to open and a file to save. The path comes back exactly
// as the chooser gives it: no extension is added, checked or changed.
//
// Tests replace the dialog with a chooser hook (setFileChooserHook): every
// chooser then hands its request to the hook and returns the hook's answer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orva {

// (description, extension with its leading dot), e.g. ("Excel", ".xls").
using FileTypeList = std::vector<std::pair<std::string, std::string>>;
// A list, or a ready wildcard string in wx form ("desc|*.ext|...").
using FileTypes = std::variant<FileTypeList, std::string>;

// "%s (*%s)|*%s" for each pair, joined with "| ".
std::string convertToString(const FileTypeList& filetypes);

// The open-file and plain save-file choosers are kept for the toolkit's API;
// the utility saves through asksavefilenamewc.
// Full path, or "" when cancelled.
std::string askopenfilename(const std::string& initDir = "", const FileTypes& filetypes = std::string(),
                            const std::string& prompt = "Choose a file");
// Full path (after the overwrite confirmation), or "" when cancelled.
std::string asksavefilename(const std::string& initDir = "", const FileTypes& filetypes = std::string(),
                            const std::string& prompt = "Save file as", const std::string& defaultFile = "");
// (full path, index of the chosen file type from 0), or ("", null) when cancelled.
std::pair<std::string, std::optional<int>> asksavefilenamewc(const std::string& initDir = "",
                                                             const FileTypes& filetypes = std::string(),
                                                             const std::string& prompt = "Save file as",
                                                             const std::string& defaultFile = "");

struct FileChooserRequest {
    enum class Mode { Open, Save } mode = Mode::Open;
    std::string initDir;
    std::string wildcard;  // after conversion
    std::string prompt;
    std::string defaultFile;
};
struct FileChooserAnswer {
    std::string path;                // "" = cancelled
    std::optional<int> filterIndex;  // chosen file type
};
using FileChooserHook = std::function<FileChooserAnswer(const FileChooserRequest&)>;

// Installs a hook in place of the file dialog (empty: the real dialog again);
// returns the previous hook.
FileChooserHook setFileChooserHook(FileChooserHook hook);

}  // namespace orva
