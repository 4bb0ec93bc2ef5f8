#include "FileDialog.h"

#include "orvaLogging.h"

#include <wx/filedlg.h>

namespace orva {
namespace {

FileChooserHook& chooserHook() {
    static FileChooserHook hook;
    return hook;
}

std::string toWildcard(const FileTypes& filetypes) {
    if (auto list = std::get_if<FileTypeList>(&filetypes)) return convertToString(*list);
    return std::get<std::string>(filetypes);
}

FileChooserAnswer choose(const FileChooserRequest& request) {
    if (chooserHook()) return chooserHook()(request);
    long style = request.mode == FileChooserRequest::Mode::Open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST)
                                                                : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    wxFileDialog dlg(nullptr, wxString::FromUTF8(request.prompt), wxString::FromUTF8(request.initDir),
                     wxString::FromUTF8(request.defaultFile), wxString::FromUTF8(request.wildcard), style);
    FileChooserAnswer answer;
    if (dlg.ShowModal() == wxID_OK) {
        answer.path = std::string(dlg.GetPath().utf8_str());
        answer.filterIndex = dlg.GetFilterIndex();
    }
    return answer;
}

}  // namespace

std::string convertToString(const FileTypeList& filetypes) {
    std::string out;
    for (size_t i = 0; i < filetypes.size(); ++i) {
        if (i) out += "| ";
        const auto& [desc, ext] = filetypes[i];
        out += desc + " (*" + ext + ")|*" + ext;
    }
    return out;
}

std::string askopenfilename(const std::string& initDir, const FileTypes& filetypes, const std::string& prompt) {
    std::string wildcard = toWildcard(filetypes);
    if (std::holds_alternative<FileTypeList>(filetypes)) logLine("new filetypes: " + wildcard);
    return choose({FileChooserRequest::Mode::Open, initDir, wildcard, prompt, ""}).path;
}

std::string asksavefilename(const std::string& initDir, const FileTypes& filetypes, const std::string& prompt,
                            const std::string& defaultFile) {
    return choose({FileChooserRequest::Mode::Save, initDir, toWildcard(filetypes), prompt, defaultFile}).path;
}

std::pair<std::string, std::optional<int>> asksavefilenamewc(const std::string& initDir, const FileTypes& filetypes,
                                                             const std::string& prompt,
                                                             const std::string& defaultFile) {
    FileChooserAnswer a =
        choose({FileChooserRequest::Mode::Save, initDir, toWildcard(filetypes), prompt, defaultFile});
    if (a.path.empty()) return {"", std::nullopt};
    return {a.path, a.filterIndex};
}

FileChooserHook setFileChooserHook(FileChooserHook hook) {
    FileChooserHook previous = std::move(chooserHook());
    chooserHook() = std::move(hook);
    return previous;
}

}  // namespace orva
