/*
 * Builds the feedback script's submissions and sends them. buildFeedbackForm and
 * buildFrameFeedbackFields both take their text fields from feedbackFields and differ in the Name
 * field; the first also adds file parts for the attachment and the log files. callScriptMultipart
 * posts a built form, and callScript sends plain fields by GET or POST. Both log failures with
 * logLine and leave the caller to test the text with isScriptCompleted.
 */
#include "FeedbackScript.h"

#include "SystemInfo.h"
#include "TextUtil.h"
#include "orvaLogging.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace orva {

const char* const kFeedbackScript = "/php-bin/app_feedback.php";
const char* const kScriptCompleted = "Script Completed";
const std::uint64_t kLogBytesSent = 2000000;

namespace {

// The error_code overload keeps a missing or inaccessible path from throwing. The path must be a
// regular file that can also be opened now.
bool isReadableFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

std::string baseName(const std::string& path) { return std::filesystem::u8path(path).filename().u8string(); }

const char* const kInstallationPath = "Default(Only Option)";

// Where the feedback goes: the address given, or the maker's support address
// when none is given (blanks alone are none).
std::string emailTo(const FeedbackValues& values, const std::string& supportEmail) {
    // Only the emptiness test uses the trimmed text; a non-blank destination is sent as given,
    // surrounding blanks included.
    return trim(values.destination).empty() ? supportEmail : values.destination;
}

// The form's text fields in the order the script reads them; the frame's own
// form has no "Name" field.
std::vector<FormField> feedbackFields(const FeedbackValues& values, const std::string& software,
                                      const std::string& computerInformation, const std::string& supportEmail,
                                      bool withName) {
    std::vector<FormField> fields{
        {"EmailTo", emailTo(values, supportEmail)},
        {"Email", values.email},
        {"EmailSubject", values.ftype},
        {"Company_Name", values.company},
        {"Telephone", values.telephone},
        {"Respond_Via", values.rtype},
        {"Software_Version", software},
        {"Installation_Path", kInstallationPath},
        {"Computer_Information", computerInformation},
        {"Feedback", values.feedback},
    };
    // Inserted at index 1, right after EmailTo, which makes eleven fields for the feedback form.
    if (withName) fields.insert(fields.begin() + 1, {"Name", values.name});
    return fields;
}

}  // namespace

bool isScriptCompleted(const std::string& answer) { return answer == kScriptCompleted; }

HttpOptions scriptOptions() {
    HttpOptions options;
    options.bounds = uploadBounds();
    return options;
}

FeedbackForm buildFeedbackForm(const FeedbackValues& values, const std::string& softwareName,
                               const std::string& computerInformation, const std::vector<std::string>& logPaths,
                               const std::string& supportEmail) {
    FeedbackForm form;
    form.fields = feedbackFields(values, softwareName, computerInformation, supportEmail, true);
    // Starts with every field name so that no file part takes a field's name; each accepted part's
    // name is added in turn.
    std::vector<std::string> taken;
    for (const FormField& f : form.fields) taken.push_back(f.name);
    auto addFile = [&](const std::string& path, const std::string& prefixWhenTaken, const char* what,
                       std::uint64_t lastBytes) {
        if (!isReadableFile(path)) {
            logLine(std::string("Feedback: cannot read the ") + what + " " + path + "; sending without it");
            return;
        }
        std::string name = baseName(path);
        // For example, an attachment whose base name is "Email" is sent as "UserFile_Email".
        if (std::find(taken.begin(), taken.end(), name) != taken.end()) name = prefixWhenTaken + name;
        taken.push_back(name);
        // The part name may carry the prefix, while the third member keeps the plain base name.
        // The attachment passes 0 where each log passes kLogBytesSent.
        form.files.push_back({name, path, baseName(path), "", lastBytes});
    };
    // The attachment is added first, so a log file with the same base name is the one that gets
    // the "LogFile_" prefix.
    if (!values.file.empty()) addFile(values.file, "UserFile_", "attachment", 0);
    // A log's latest part tells what went wrong; the whole of a large one
    // would push the form past what the server takes.
    for (const std::string& log : logPaths) addFile(log, "LogFile_", "log file", kLogBytesSent);
    return form;
}

std::vector<FormField> buildFrameFeedbackFields(const FeedbackValues& values, const std::string& softwareVersion,
                                                const std::string& computerInformation,
                                                const std::string& supportEmail) {
    return feedbackFields(values, softwareVersion, computerInformation, supportEmail, false);
}

std::string feedbackUserAgent() {
    // A function-local static: the description calls run once, at the first call, and every later
    // call returns the same text.
    static const std::string agent =
        "OrvaFeedbackObject " + platformDescription() + " " + processorType() + " " + GetServicePack();
    return agent;
}

ScriptAnswer callScriptMultipart(const std::string& server, const std::string& name, const FeedbackForm& form,
                                 const HttpOptions& options) {
    const std::string url = server + name;
    HttpResponse r = httpPostMultipart(url, form.fields, form.files, options);
    ScriptAnswer answer;
    answer.status = r.status;
    answer.headers = std::move(r.headers);
    answer.cancelled = r.cancelled;
    // The body is kept only for an ok response. A status of 400 or more is logged by its number,
    // and any other failure by its error text.
    if (r.ok()) {
        answer.text = std::move(r.body);
    } else if (r.status >= 400) {
        logLine(strprintf("Feedback: the server answered with HTTP status %ld (%s)", r.status, url.c_str()));
    } else {
        logLine("Feedback: sending to " + url + " failed: " + r.error);
    }
    return answer;
}

std::optional<std::string> callScript(const std::string& server, const std::string& name,
                                      const std::vector<FormField>& args, const std::string& type,
                                      const HttpOptions& options) {
    const std::string url = server + name;
    HttpResponse r;
    // The type is matched exactly, so "post" or "get" makes no request and logs nothing. GET
    // appends "?" even when args is empty.
    if (type == "GET") {
        r = httpGet(url + "?" + formEncode(args), options);
    } else if (type == "POST") {
        r = httpPostForm(url, args, options);
    } else {
        return std::nullopt;
    }
    if (!r.ok()) {
        logLine("Feedback: " + type + " " + url + " failed: " + r.error);
        return std::nullopt;
    }
    return r.body;
}

}  // namespace orva
