// Submissions to the maker's feedback script: the feedback form's multipart
// post with its attachments, and the frame's form-encoded post without files.
//
// The script answers exactly "Script Completed" when it has stored a
// submission; any other answer, even with status 200, means the feedback did
// not arrive. The calls block: run them off the GUI thread (Background.h).
#pragma once

#include "Http.h"
#include "MakerInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orva {

extern const char* const kFeedbackScript;   // "/php-bin/app_feedback.php"
extern const char* const kScriptCompleted;  // "Script Completed"
// At most this many bytes of each log file go with a submission: its end.
extern const std::uint64_t kLogBytesSent;

bool isScriptCompleted(const std::string& answer);

// The feedback form's entries (the keys of its GetValues()).
struct FeedbackValues {
    std::string name, company, email, telephone;
    std::string ftype;  // type of feedback
    std::string rtype;  // how to respond
    std::string feedback;
    std::string file;  // attachment path, may be empty
    std::string destination;
};

struct FeedbackForm {
    std::vector<FormField> fields;
    std::vector<FormFile> files;
};

// The eleven fields and the file parts of one submission. A file part is
// named by its file's base name; when that name is taken (by a field or an
// earlier part) the attachment is sent as "UserFile_<name>", a log file as
// "LogFile_<name>"; of a log file only its last kLogBytesSent bytes are sent.
// An attachment or log file that cannot be read now is left out with a log line.
FeedbackForm buildFeedbackForm(const FeedbackValues& values, const std::string& softwareName,
                               const std::string& computerInformation, const std::vector<std::string>& logPaths,
                               const std::string& supportEmail = maker().supportEmail);

// The fields of the frame's form-encoded submission: no name and no files;
// the software version and the computer's description as the frame gives them.
std::vector<FormField> buildFrameFeedbackFields(const FeedbackValues& values, const std::string& softwareVersion,
                                                const std::string& computerInformation,
                                                const std::string& supportEmail = maker().supportEmail);

// Options for talking to the script: the upload's bounds, the default User-Agent.
HttpOptions scriptOptions();

// The User-Agent of the feedback form: "OrvaFeedbackObject", the platform
// description, the processor type and the operating-system description,
// joined by single blanks; fixed at its first use.
std::string feedbackUserAgent();

struct ScriptAnswer {
    std::string text;  // empty after an error status or a failed request
    long status = 0;   // 0: no answer
    HttpHeaders headers;
    bool cancelled = false;
};

// Posts `form` as one multipart body to `server` + `name`; the files are
// streamed. `options` carries the User-Agent, the bounds (uploadBounds()),
// the progress report and the cancel check. An error status or a failed
// request gives an empty text and a log line.
ScriptAnswer callScriptMultipart(const std::string& server, const std::string& name, const FeedbackForm& form,
                                 const HttpOptions& options);

// The frame's submitter: the fields form-encoded, with `type` "GET" in the
// query of `server` + `name`, with "POST" as the body; any other type makes no
// request. Failure is logged and gives no answer.
std::optional<std::string> callScript(const std::string& server, const std::string& name,
                                      const std::vector<FormField>& args, const std::string& type = "POST",
                                      const HttpOptions& options = scriptOptions());

}  // namespace orva
