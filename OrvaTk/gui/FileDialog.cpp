/*
 * Shows open and save file choosers through wxFileDialog, or hands the request to a test hook when
 * one is installed. The public functions turn the file types into a wx wildcard string and pass a
 * FileChooserRequest to choose. For a save, choose preselects the type whose ending the default
 * name has; on GTK, when several types are offered, it also renames the file when the user picks
 * another filter. asksavefilenamewc then maps the chosen path through an optional resolver and
 * asks before replacing an existing regular file.
 */
#include "FileDialog.h"

#include "SimpleMessage.h"
#include "TextUtil.h"
#include "orvaLogging.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <wx/filedlg.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orva {
namespace {

// A function-local static, so choose and setFileChooserHook share one hook that exists from its
// first use.
FileChooserHook& chooserHook() {
    static FileChooserHook hook;
    return hook;
}

std::string toWildcard(const FileTypes& filetypes) {
    // A list is converted; a string is used exactly as given.
    if (auto list = std::get_if<FileTypeList>(&filetypes)) return convertToString(*list);
    return std::get<std::string>(filetypes);
}

bool endsWithNoCase(const std::string& text, const std::string& tail) {
    // Guards the iterator arithmetic below, which would otherwise start before text.begin().
    if (tail.size() > text.size()) return false;
    return std::equal(
        tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()), [](char a, char b) {
            // The cast to unsigned char avoids passing a negative char to tolower, which is
            // undefined.
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}

#ifdef __WXGTK__
// The save chooser's name follows the file type chosen in it.
extern "C" void onChooserFilterChanged(GObject* object, GParamSpec*, gpointer data) {
    // data is choose's endings vector; the handler is disconnected before that vector goes out of
    // scope.
    const auto& endings = *static_cast<const std::vector<std::string>*>(data);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(object);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    // The filter's position in the chooser's list serves as the type index; it is -1 when no
    // filter is set.
    const int index = g_slist_index(filters, gtk_file_chooser_get_filter(chooser));
    g_slist_free(filters);
    // An index without a parsed ending leaves the name untouched.
    if (index < 0 || index >= static_cast<int>(endings.size())) return;
    gchar* current = gtk_file_chooser_get_current_name(chooser);
    if (!current) return;
    const std::string name = current;
    g_free(current);
    // Example: name "data.csv", endings {".csv", ".xls"}, index 1 gives "data.xls".
    const std::string renamed = retypedName(name, endings[static_cast<size_t>(index)], endings);
    if (renamed != name) gtk_file_chooser_set_current_name(chooser, renamed.c_str());
}
#endif

FileChooserAnswer choose(const FileChooserRequest& request) {
    // With a hook installed, no dialog is created.
    if (chooserHook()) return chooserHook()(request);
    const bool save = request.mode == FileChooserRequest::Mode::Save;
    // A save asks its replace question itself, about the file it will write.
    const long style = save ? wxFD_SAVE : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog dlg(nullptr, wxString::FromUTF8(request.prompt), wxString::FromUTF8(request.initDir),
                     wxString::FromUTF8(request.defaultFile), wxString::FromUTF8(request.wildcard), style);
    // One entry per type, in the same order as the dialog's filter indices.
    const std::vector<std::string> endings = wildcardEndings(request.wildcard);
    // The type of the proposed name is the one chosen at first.
    for (size_t i = 0; i < endings.size(); ++i) {
        // Empty endings never match, and a name that is only the ending is skipped. Example:
        // "log.CSV" with {".xls", ".csv"} selects index 1.
        if (!endings[i].empty() && request.defaultFile.size() > endings[i].size() &&
            endsWithNoCase(request.defaultFile, endings[i])) {
            dlg.SetFilterIndex(static_cast<int>(i));
            break;
        }
    }
#ifdef __WXGTK__
    gulong followType = 0;
    if (save && endings.size() > 1) {
        // The const_cast only fits gpointer; the handler reads the vector and never changes it.
        followType = g_signal_connect(dlg.GetHandle(), "notify::filter", G_CALLBACK(onChooserFilterChanged),
                                      const_cast<std::vector<std::string>*>(&endings));
    }
#endif
    FileChooserAnswer answer;
    // On cancel, path stays "" and filterIndex stays null.
    if (dlg.ShowModal() == wxID_OK) {
        answer.path = std::string(dlg.GetPath().utf8_str());
        // Without types the toolkit has no chosen one to tell (and asserts).
        if (!endings.empty()) answer.filterIndex = dlg.GetFilterIndex();
    }
#ifdef __WXGTK__
    if (followType) g_signal_handler_disconnect(dlg.GetHandle(), followType);
#endif
    return answer;
}

}  // namespace

std::string convertToString(const FileTypeList& filetypes) {
    std::string out;
    for (size_t i = 0; i < filetypes.size(); ++i) {
        // Example: {("Excel", ".xls"), ("Text", ".txt")} gives "Excel (*.xls)|*.xls| Text
        // (*.txt)|*.txt".
        if (i) out += "| ";
        const auto& [desc, ext] = filetypes[i];
        out += desc + " (*" + ext + ")|*" + ext;
    }
    return out;
}

std::vector<std::string> wildcardEndings(const std::string& wildcard) {
    std::vector<std::string> endings;
    std::vector<std::string> pieces;
    size_t from = 0;
    // Splits at every '|' and keeps empty pieces, so a description and its pattern stay paired.
    for (size_t bar; (bar = wildcard.find('|', from)) != std::string::npos; from = bar + 1) {
        pieces.push_back(wildcard.substr(from, bar - from));
    }
    pieces.push_back(wildcard.substr(from));
    // Odd pieces are patterns; even pieces are descriptions.
    for (size_t i = 1; i < pieces.size(); i += 2) {
        // "*.csv;*.CSV": the first pattern names the ending.
        const std::string pattern = trim(pieces[i].substr(0, pieces[i].find(';')));
        // "*.csv" gives ".csv"; "*" or "*.c?v" gives "", because only "*." followed by no further
        // wildcard counts.
        const bool plain = pattern.rfind("*.", 0) == 0 && pattern.find_first_of("*?", 1) == std::string::npos;
        endings.push_back(plain ? pattern.substr(1) : "");
    }
    return endings;
}

std::string retypedName(const std::string& name, const std::string& ending, const std::vector<std::string>& endings) {
    // A type without an ending keeps the name as it is.
    if (ending.empty()) return name;
    for (const std::string& old : endings) {
        // The first listed ending that matches, ignoring case, is the one replaced.
        if (!old.empty() && name.size() > old.size() && endsWithNoCase(name, old)) {
            return name.substr(0, name.size() - old.size()) + ending;
        }
    }
    return name;
}

std::string replaceFileText(const std::string& path) {
    return "The file " + escapeControls(path) + " already exists.\nDo you want to replace it?";
}

std::string askopenfilename(const std::string& initDir, const FileTypes& filetypes, const std::string& prompt) {
    std::string wildcard = toWildcard(filetypes);
    if (std::holds_alternative<FileTypeList>(filetypes)) logLine("new filetypes: " + wildcard);
    // An open proposes no file name.
    return choose({FileChooserRequest::Mode::Open, initDir, wildcard, prompt, ""}).path;
}

std::string asksavefilename(const std::string& initDir, const FileTypes& filetypes, const std::string& prompt,
                            const std::string& defaultFile) {
    return asksavefilenamewc(initDir, filetypes, prompt, defaultFile).first;
}

std::pair<std::string, std::optional<int>> asksavefilenamewc(const std::string& initDir, const FileTypes& filetypes,
                                                             const std::string& prompt, const std::string& defaultFile,
                                                             const SaveResolver& resolve) {
    const FileChooserAnswer a =
        choose({FileChooserRequest::Mode::Save, initDir, toWildcard(filetypes), prompt, defaultFile});
    // A cancel skips both the resolver and the question.
    if (a.path.empty()) return {"", std::nullopt};
    // An exception from the resolver is not caught here and reaches the caller.
    const std::string path = resolve ? resolve(a.path, a.filterIndex) : a.path;
    // Only a file can be replaced: a folder or a device is the writer's to refuse.
    std::error_code ec;
    // The error_code overload makes a failed check count as "not a file" instead of throwing.
    if (std::filesystem::is_regular_file(std::filesystem::u8path(path), ec) &&
        !askyesno(prompt, replaceFileText(path), nullptr, YesDoes::Replaces)) {
        logLine("the file " + path + " is kept: not replaced");
        return {"", std::nullopt};
    }
    // The type index is the one chosen in the chooser, even when the resolver changed the path.
    return {path, a.filterIndex};
}

FileChooserHook setFileChooserHook(FileChooserHook hook) {
    // choose falls back to the real dialog whenever the stored hook is empty, so passing an empty
    // hook restores it.
    FileChooserHook previous = std::move(chooserHook());
    chooserHook() = std::move(hook);
    return previous;
}

}  // namespace orva
