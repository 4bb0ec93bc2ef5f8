// What a failure that ends a command means to the user: the window's box and
// the kind by which tq60-cli picks its exit code.
#pragma once

#include "Notice.h"

#include <exception>
#include <optional>
#include <string>

namespace tq60 {

struct Failure {
    enum class Kind {
        LostConnection,  // an exchange failed or the port went away
        Cancelled,       // the user cancelled a wait
        File,            // the output file could not be written
        Other,
    };
    Kind kind = Kind::Other;
    std::optional<Notice> notice;  // nothing for a cancel
    std::string detail;            // the failure's own text
};

Failure describeFailure(std::exception_ptr failure);

// The box for a connection lost during a command.
Notice lostConnection();
// ... for one lost after the instrument reported a low battery.
Notice lowBatteryFailure();

}  // namespace tq60
