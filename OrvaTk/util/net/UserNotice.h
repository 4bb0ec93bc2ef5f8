// A message for the user as a decision returns it: the window turns it into a
// message box, the command-line program into printed text.
#pragma once

#include <string>

namespace orva {

enum class NoticeKind {
    None,         // nothing to show
    Information,
    Warning,
    YesNo,        // a question; Yes opens `yesOpens` in the browser
};

struct UserNotice {
    NoticeKind kind = NoticeKind::None;
    std::string title;
    std::string text;
    std::string yesOpens;  // YesNo only: an http(s) address
};

}  // namespace orva
