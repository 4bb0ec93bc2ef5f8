/*
 * Loads and saves the preferences file and a separate line-based settings file. Loading reads at
 * most a capped number of bytes, decodes them with decodePrefs and layers the stored sections over
 * the defaults. A file that cannot be used is renamed to a ".damaged" name, and the user gets a
 * notice. Saving encodes everything first, then hands replaceFile a writer: either one installed
 * through setPrefsFileWriter (shared, mutex-guarded state) or writeFileBytes. The settings file
 * uses its own "settings = {" ... "}" text, which settingsText writes and parseSettings reads
 * back.
 */
#include "Preferences.h"

#include "DataDir.h"
#include "FileReplace.h"
#include "PrefsCodec.h"
#include "RegularFile.h"
#include "orvaLogging.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <type_traits>

namespace orva {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The line ending that saveSettings writes. parseSettings strips a trailing '\r', so it reads
// either ending.
const char kLineEnd[] = "\r\n";
#else
const char kLineEnd[] = "\n";
#endif

// Guards only the copying and swapping of the installed writer, never a write itself.
std::mutex& writerMutex() {
    static std::mutex m;
    return m;
}

// Empty until setPrefsFileWriter installs one. While it is empty, writeWithCurrentWriter uses
// writeFileBytes.
FileBytesWriter& currentWriter() {
    static FileBytesWriter writer;
    return writer;
}

// The writer is copied under the lock and called after the lock is released. A swap made meanwhile
// therefore leaves a write in progress alone, and a writer that calls setPrefsFileWriter does not
// block on the mutex.
void writeWithCurrentWriter(const std::string& path, const std::string& bytes) {
    FileBytesWriter writer;
    {
        std::lock_guard<std::mutex> lock(writerMutex());
        writer = currentWriter();
    }
    if (writer) {
        writer(path, bytes);
    } else {
        writeFileBytes(path, bytes);
    }
}

// The file's bytes, at most `limit` + 1 of them (enough to see it is too long).
std::string readFileBytes(const std::string& path, std::size_t limit) {
    std::FILE* f = openRegularFile(path, OpenFor::Reading);  // a pipe in its place never holds the start
    std::string bytes;
    char buf[8192];
    // The loop stops once more than limit bytes are held, so the result can run up to one buffer
    // past limit. Callers only compare its size with limit. A short read means end of file or an
    // error, and ferror tells the two apart.
    while (bytes.size() <= limit) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        bytes.append(buf, n);
        if (n < sizeof buf) break;
    }
    const bool failed = std::ferror(f);
    // errno is taken before fclose, which may change it.
    const int err = errno;
    std::fclose(f);
    if (failed) throw FileError(std::string("it could not be read (") + std::strerror(err) + ")");
    return bytes;
}

// Moves an unusable file out of the way under a new name ending in
// ".damaged"; an older kept file is never replaced. Returns the new path.
std::string keepAside(const std::string& path) {
    // Tries "<path>.damaged", then "<path>.2.damaged" and so on up to ".999.damaged".
    // symlink_status counts even a dangling link as a taken name.
    for (int i = 1; i < 1000; ++i) {
        const std::string aside = i == 1 ? path + ".damaged" : path + "." + std::to_string(i) + ".damaged";
        std::error_code ec;
        if (fs::exists(fs::symlink_status(fs::u8path(aside), ec))) continue;
        fs::rename(fs::u8path(path), fs::u8path(aside), ec);
        if (ec) throw FileError(ec.message());
        return aside;
    }
    throw FileError("too many damaged files are kept already");
}

std::string noticeFor(const std::string& title, const std::string& path, const std::string& why,
                      const std::string& kept) {
    return "The preferences file of the " + title + " could not be used because " + why +
           ".\n\nThe utility has started with its default preferences." + kept + "\n\n" + path;
}

// A double quote would end a key or text early and a line break would split an entry, so
// parseSettings could not read either back.
bool settingsTextOk(const std::string& s) { return s.find_first_of("\"\r\n") == std::string::npos; }

// The literals True and False come first. A leading '+' is dropped because from_chars refuses it,
// so "+" alone leaves nothing and fails. An integer is tried before a double: "7" gives long long,
// while "7.0" or "1e3" give double. "inf" and "nan" parse as doubles but are refused as not
// finite.
std::optional<PrefValue> parseSettingsValue(std::string_view v) {
    if (v == "True") return PrefValue(true);
    if (v == "False") return PrefValue(false);
    if (v.empty()) return std::nullopt;
    std::string_view digits = v.front() == '+' ? v.substr(1) : v;
    long long i = 0;
    auto [iend, iec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
    if (iec == std::errc() && iend == digits.data() + digits.size() && !digits.empty()) return PrefValue(i);
    double d = 0;
    auto [dend, dec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (dec == std::errc() && dend == digits.data() + digits.size() && std::isfinite(d)) return PrefValue(d);
    return std::nullopt;
}

}  // namespace

// Each stored section replaces the default section whole rather than merging keys. With defaults
// Application{check_updates, detailed_log} and a stored Application{check_updates}, the result has
// no detailed_log. Sections found only in the defaults stay.
PrefsMap layerPrefs(PrefsMap defaults, const PrefsMap& stored) {
    for (const auto& [section, entries] : stored) defaults[section] = entries;
    return defaults;
}

// Both a prefs path that cannot be found and a missing file give the defaults without a notice. A
// file whose status, reading or decoding fails with FileError or PrefsFormatError is moved aside,
// and a notice is returned. Any other exception propagates to the caller.
PrefsLoadResult loadPrefsChecked(const std::string& title, PrefsMap defaultPrefs) {
    PrefsLoadResult result;
    std::string path;
    try {
        path = getPrefsFile(title);
    } catch (const std::exception& e) {
        logLine(std::string("preferences: using the defaults; ") + e.what());
        result.prefs = std::move(defaultPrefs);
        return result;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        result.prefs = std::move(defaultPrefs);
        return result;
    }
    std::string why;
    try {
        if (ec) throw FileError("it could not be examined (" + ec.message() + ")");
        std::vector<std::string> skipped;
        // Entries that decodePrefs leaves out are only logged, and the rest of the file is still
        // used.
        PrefsMap stored = decodePrefs(readFileBytes(path, PrefsReadLimits{}.maxFileBytes), &skipped);
        for (const std::string& s : skipped) logLine("preferences: left out of " + path + ": " + s);
        result.prefs = layerPrefs(std::move(defaultPrefs), stored);
        return result;
    } catch (const FileError& e) {
        why = e.what();
    } catch (const PrefsFormatError& e) {
        why = e.what();
    }
    std::string kept;
    // Starts as the original path, so that if the move fails, the notice and the log name the file
    // where it still lies.
    std::string where = path;
    try {
        where = keepAside(path);
        kept = " The file was kept as:";
    } catch (const std::exception& e) {
        kept = " The file could not be moved aside (" + std::string(e.what()) + ") and is still:";
    }
    logLine("preferences: the file " + path + " could not be used because " + why + "; kept as " + where +
            "; using the default preferences");
    result.notice = noticeFor(title, where, why, kept);
    result.prefs = std::move(defaultPrefs);
    return result;
}

PrefsMap loadPrefs(const std::string& title, PrefsMap defaultPrefs) {
    // Drops the notice, so a damaged file is only logged.
    return loadPrefsChecked(title, std::move(defaultPrefs)).prefs;
}

void savePrefs(const PrefsMap& prefs, const std::string& title) {
    // Encoding happens before the path is found, so an encoding error throws before any file is
    // touched.
    const std::string bytes = encodePrefs(prefs);
    const std::string path = getPrefsFile(title);
    replaceFile(path, [&](const std::string& temp) { writeWithCurrentWriter(temp, bytes); });
}

// Returns nullopt on success. Any exception becomes a message for the user, and the in-memory
// preferences stay as they are.
std::optional<std::string> savePrefsForUser(const PrefsMap& prefs, const std::string& title) {
    try {
        savePrefs(prefs, title);
        return std::nullopt;
    } catch (const std::exception& e) {
        logLine(std::string("preferences: not saved: ") + e.what());
        return std::string("Your preferences could not be saved.\n\n") + e.what() +
               "\n\nThe changes apply until the utility ends.";
    }
}

void deletePrefs(const std::string& title) {
    const std::string path = getPrefsFile(title);
    std::error_code ec;
    // std::filesystem::remove reports no error for a file that does not exist, so deleting absent
    // preferences does not throw.
    fs::remove(fs::u8path(path), ec);
    if (ec) throw FileError("Could not delete " + path + ": " + ec.message() + ".");
}

// Writes "settings = {", then one line per entry of the form "name":value, and ends with "}". For
// example, {"n": 3, "on": true} gives the lines "n":3, and "on":True, between them. Throws
// SettingsError before returning anything if a key or text holds a quote or line break, or a
// double is not finite.
std::string settingsText(const PrefsSection& settings, const std::string& lineEnd) {
    std::string out = "settings = {" + lineEnd;
    for (const auto& [key, value] : settings) {
        if (!settingsTextOk(key))
            throw SettingsError("The setting name \"" + key +
                                "\" cannot be saved: it holds a double quote or a line break.");
        out += "\"" + key + "\":";
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    if (!settingsTextOk(x))
                        throw SettingsError("The setting \"" + key +
                                            "\" cannot be saved: its text holds a double quote or a line break.");
                    out += "\"" + x + "\"";
                } else if constexpr (std::is_same_v<T, bool>) {
                    out += x ? "True" : "False";
                } else if constexpr (std::is_same_v<T, long long>) {
                    out += std::to_string(x);
                } else {
                    if (!std::isfinite(x))
                        throw SettingsError("The setting \"" + key + "\" cannot be saved: it is not a finite number.");
                    char buf[64];
                    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
                    (void)ec;
                    std::string text(buf, end);
                    // Keep it a number with a point, so that it reads back as one.
                    if (text.find_first_of(".e") == std::string::npos) text += ".0";
                    out += text;
                }
            },
            value);
        out += "," + lineEnd;
    }
    return out + "}" + lineEnd;
}

// Needs "settings = {" as the first line, "}" as the last, and one "name":value, entry per line in
// between. A single final newline leaves no empty last line, but "}\n\n" does, and so is refused.
// When a key appears twice, the later line wins. On failure, why receives the reason and nullopt
// is returned.
std::optional<PrefsSection> parseSettings(const std::string& text, std::string* why) {
    auto refuse = [&](const std::string& reason) -> std::optional<PrefsSection> {
        if (why) *why = reason;
        return std::nullopt;
    };
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty() || lines.front() != "settings = {") return refuse("the first line is not \"settings = {\"");
    if (lines.size() < 2 || lines.back() != "}") return refuse("the last line is not \"}\"");
    PrefsSection settings;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = "line " + std::to_string(i + 1);
        // The shortest possible entry is five characters, "":1, with an empty key.
        if (line.size() < 5 || line.front() != '"' || line.back() != ',')
            return refuse(where + " is not an entry \"name\":value,");
        // The key ends at the first quote after the opening one, so a key can never contain a
        // quote.
        const std::size_t keyEnd = line.find('"', 1);
        if (keyEnd == std::string::npos || keyEnd + 1 >= line.size() || line[keyEnd + 1] != ':')
            return refuse(where + " is not an entry \"name\":value,");
        const std::string key = line.substr(1, keyEnd - 1);
        std::string_view value(line);
        // For the line "a":5, the size is 6 and keyEnd is 2, so this takes one character from
        // offset 4: "5".
        value = value.substr(keyEnd + 2, value.size() - keyEnd - 3);  // between ':' and the final ','
        // A text value must be closed and hold no inner quote, the same rule that settingsTextOk
        // applies on saving.
        if (!value.empty() && value.front() == '"') {
            if (value.size() < 2 || value.back() != '"' ||
                value.substr(1, value.size() - 2).find('"') != std::string_view::npos)
                return refuse(where + " holds a text without its closing quote");
            settings[key] = std::string(value.substr(1, value.size() - 2));
        } else if (auto v = parseSettingsValue(value)) {
            settings[key] = *v;
        } else {
            return refuse(where + " holds a value that is neither a text, a number, True nor False");
        }
    }
    return settings;
}

// settingsText throws SettingsError before any file is touched.
void saveSettings(const std::string& title, const PrefsSection& settings) {
    const std::string bytes = settingsText(settings, kLineEnd);
    const std::string path = getSettingsFile(title);
    replaceFile(path, [&](const std::string& temp) { writeWithCurrentWriter(temp, bytes); });
}

// A missing file gives an empty section without logging. Any other failure is logged and also
// gives an empty section.
PrefsSection loadSettings(const std::string& title) {
    try {
        const std::string path = getSettingsFile(title);
        std::error_code ec;
        if (fs::status(path, ec).type() == fs::file_type::not_found) return {};
        std::string why;
        // A settings file is a few lines; one beyond a megabyte is not ours.
        const std::string text = readFileBytes(path, 1 << 20);
        // readFileBytes returns more than the limit only when the file is longer than that.
        if (text.size() > (1u << 20)) {
            why = "it is larger than a megabyte";
        } else if (auto settings = parseSettings(text, &why)) {
            return *settings;
        }
        logLine("Could not load settings file! " + path + ": " + why);
    } catch (const std::exception& e) {
        logLine(std::string("Could not load settings file! ") + e.what());
    }
    return {};
}

// Returns the writer it replaces so that a caller can restore it. Installing an empty writer
// brings back writeFileBytes.
FileBytesWriter setPrefsFileWriter(FileBytesWriter writer) {
    std::lock_guard<std::mutex> lock(writerMutex());
    FileBytesWriter previous = std::move(currentWriter());
    currentWriter() = std::move(writer);
    return previous;
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw FileError("Could not write " + path + ": " + std::strerror(errno) + ".");
    // fflush is checked so that a buffered write error is reported here.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    const int err = errno;
    const bool closed = std::fclose(f) == 0;
    // If writing succeeded but closing failed, errno now comes from fclose. Otherwise the errno
    // saved from the write is reported.
    if (!written || !closed)
        throw FileError("Could not write " + path + ": " + std::strerror(written ? errno : err) + ".");
}

}  // namespace orva
