// Choosers for a file to open and a file to save. The path comes back exactly
// as the chooser gives it, unless the caller says which file a save will
// really write (a SaveResolver, which may add an ending).
//
// The save chooser asks nothing itself: when the file that will be written
// exists (a file, not a folder or a device), the user is asked once, about
// that file, whether to replace it (No is the default; No ends the choice as
// a cancel does). While the chooser is open, choosing another file type gives
// the name the ending of that type.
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

// The ending of each type of a wildcard string (".xls" for "*.xls"; "" for a
// type without one, such as "*").
std::vector<std::string> wildcardEndings(const std::string& wildcard);
// `name` with the ending `ending` in place of the one of `endings` it has (the
// case of the letters aside); a name without one of them is kept as it is.
std::string retypedName(const std::string& name, const std::string& ending, const std::vector<std::string>& endings);

// The question asked before a save replaces the file `path`.
std::string replaceFileText(const std::string& path);

// The file a save will write for the path the chooser returned and the file
// type chosen in it (null when none). It may throw to refuse the choice.
using SaveResolver = std::function<std::string(const std::string& path, std::optional<int> typeIndex)>;

// The open-file and plain save-file choosers are kept for the toolkit's API;
// the utility saves through asksavefilenamewc.
// Full path, or "" when cancelled.
std::string askopenfilename(const std::string& initDir = "", const FileTypes& filetypes = std::string(),
                            const std::string& prompt = "Choose a file");
// Full path (after the replace question), or "" when cancelled.
std::string asksavefilename(const std::string& initDir = "", const FileTypes& filetypes = std::string(),
                            const std::string& prompt = "Save file as", const std::string& defaultFile = "");
// (full path of the file to write, index of the chosen file type from 0), or
// ("", null) when cancelled.
std::pair<std::string, std::optional<int>> asksavefilenamewc(const std::string& initDir = "",
                                                             const FileTypes& filetypes = std::string(),
                                                             const std::string& prompt = "Save file as",
                                                             const std::string& defaultFile = "",
                                                             const SaveResolver& resolve = {});

struct FileChooserRequest {
    enum class Mode { Open, Save } mode = Mode::Open;
    std::string initDir;
    std::string wildcard;  // after conversion
    std::string prompt;
    std::string defaultFile;
};
struct FileChooserAnswer {
    std::string path;                // "" = cancelled
    std::optional<int> filterIndex;  // chosen file type; null when none was offered
};
using FileChooserHook = std::function<FileChooserAnswer(const FileChooserRequest&)>;

// Installs a hook in place of the file dialog (empty: the real dialog again);
// returns the previous hook.
FileChooserHook setFileChooserHook(FileChooserHook hook);

}  // namespace orva
