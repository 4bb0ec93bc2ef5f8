// The preferences store and the settings file in an application's data folder.
//
// The preferences file "<title> preferences.pickle" holds the whole
// preferences map (format in PrefsCodec.h). Loading lays the stored sections
// over the application's defaults; a stored section replaces the default
// section of its name whole, so readers take a key the section lacks from the
// defaults (the two-map readers of PrefsMap.h).
//
// Saving writes a new file beside the old one and renames it over the old
// one, so a failed write (a full disk, a read-only folder) leaves the old
// file as it was. A preferences file that cannot be read or is refused never
// stops the start: the application gets its defaults, the file is kept aside
// under a name ending in ".damaged", the log says why, and the caller gets a
// notice to show the user once.
//
// The settings file "<title> settings.dat" is a small text map of single
// values, read as data and never evaluated.
#pragma once

#include "PrefsMap.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace orva {

// A value the settings file cannot hold; what() is the text for the user.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PrefsLoadResult {
    PrefsMap prefs;      // the defaults with the stored sections laid over them
    std::string notice;  // not empty: tell the user once, in a warning box (it is logged already)
};

// `defaults` with each section of `stored` in place of the default section of
// the same name; sections only one of them has are kept.
PrefsMap layerPrefs(PrefsMap defaults, const PrefsMap& stored);

// The stored preferences of `title` over `defaultPrefs`. Never throws: a data
// folder that cannot be made, a missing file or an unusable file give the
// defaults. No file is created.
PrefsLoadResult loadPrefsChecked(const std::string& title, PrefsMap defaultPrefs);
// The same, for callers without a user to tell (the notice is only logged).
PrefsMap loadPrefs(const std::string& title, PrefsMap defaultPrefs);

// Writes the whole map to the preferences file. Throws FileError (the folder
// or the file could not be written; the old file is unchanged) or
// PrefsFormatError (a text that is not UTF-8).
void savePrefs(const PrefsMap& prefs, const std::string& title);
// savePrefs for a window or a command line: nullopt when saved, else the text
// to show the user (also logged).
std::optional<std::string> savePrefsForUser(const PrefsMap& prefs, const std::string& title);
// Deletes the preferences file if there is one. Throws FileError.
void deletePrefs(const std::string& title);

// The settings file: "settings = {", one line per entry ("key":"text", or
// "key":value, for numbers and True/False), "}".
// Throws SettingsError for a key or text with a double quote or a line break
// (or a number that is not finite), FileError when the file cannot be written.
void saveSettings(const std::string& title, const PrefsSection& settings);
// The stored settings; empty when there is no file or it cannot be read or
// does not have the form above (logged: "Could not load settings file!").
PrefsSection loadSettings(const std::string& title);
// The two directions of the settings text. parseSettings gives nullopt (and
// the reason in `why`) for a text not of the form.
std::string settingsText(const PrefsSection& settings, const std::string& lineEnd = "\n");
std::optional<PrefsSection> parseSettings(const std::string& text, std::string* why = nullptr);

// How the store writes a finished file's bytes; tests put a failing writer
// here. An empty function restores writeFileBytes. Returns the previous one.
using FileBytesWriter = std::function<void(const std::string& path, const std::string& bytes)>;
FileBytesWriter setPrefsFileWriter(FileBytesWriter writer);
// Writes `bytes` as the whole file `path`. Throws FileError with the reason.
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace orva
