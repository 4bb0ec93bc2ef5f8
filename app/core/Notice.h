// What the workflows of the core hand to the user, whoever shows it: the
// window as message boxes and status lines, tq60-cli as lines of text.
#pragma once

#include "UserNotice.h"

#include <functional>
#include <string>

namespace tq60 {

// A message for the user.
struct Notice {
    enum class Kind { Info, Warning, Error };
    Kind kind = Kind::Info;
    std::string title;
    std::string text;
    // The window shows it over itself; false: as a box of its own (no parent).
    bool overWindow = true;
};

// A yes/no question.
struct Question {
    std::string title;
    std::string text;
    orva::YesDoes yesDoes = orva::YesDoes::Harmless;
};

// A status line with the gauge position, 0 to 100 (the window); may be empty.
using StatusFn = std::function<void(double gauge, const std::string& text)>;

// Calls `status` when there is one.
inline void report(const StatusFn& status, double gauge, const std::string& text) {
    if (status) status(gauge, text);
}

}  // namespace tq60
