// A message for the user as a decision returns it: the window turns it into a
// message box, the command-line program into printed text.
#pragma once

#include <string>

namespace orva {

// What answering Yes to a question does. The message-box layer decides from
// it which answer Return gives: No, when Yes cannot be taken back.
enum class YesDoes {
    Harmless,       // Return answers Yes
    OpensPage,      // opens a page in the browser: the user may not want to leave, so Return answers No
    Destroys,       // erases or deletes something
    Replaces,       // writes over a file that exists
    ClosesUtility,  // ends the program
};

enum class NoticeKind {
    None,  // nothing to show
    Information,
    Warning,
    YesNo,  // a question; Yes opens `yesOpens` in the browser
};

struct UserNotice {
    NoticeKind kind = NoticeKind::None;
    std::string title;
    std::string text;
    std::string yesOpens;                 // YesNo only: an http(s) address
    YesDoes yesDoes = YesDoes::Harmless;  // YesNo only
};

}  // namespace orva
