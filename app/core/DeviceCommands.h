// The short device commands: the instrument's status, erasing its memory and
// setting its clock. Failures of the link are thrown (see Failure.h).
#pragma once

#include "DeviceInfoRows.h"
#include "Notice.h"
#include "SerialComm.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tq60 {

// The status map, with "Requesting Information..." before and "Displaying
// Information..." after.
orva::DeviceInfo readStatus(orva::SerialComm& link, const StatusFn& status = {});

// Asked before an erase on its own, with the number of records the instrument
// holds (all of them are lost).
Question confirmEraseQuestion(int records);

struct EraseOutcome {
    enum class Status {
        Erased,
        LostConnection,  // no reply
        Refused,         // the instrument answered with an error
    };
    Status status = Status::LostConnection;
    std::string reply;
    Notice notice;  // what the user is told in each case
};

// Erases the instrument's memory ("Erasing...", then "Ready"). A reply that
// holds the word "ERROR" is a failed erase. An erase cannot be cancelled by the
// caller's window; a cancel from elsewhere (Ctrl-C) throws CancelError.
EraseOutcome eraseRecords(orva::SerialComm& link, const StatusFn& status = {});

struct ClockOutcome {
    std::int64_t clock = 0;  // device seconds the instrument reports after the setting
    std::string clockText;   // ... as display text
    Notice notice;           // "Date and time updated successfully!"
};

// Sets the instrument's clock to this computer's local time, tells the user
// through `announce` (before the clock is read back, so the box comes at
// once), then reads the clock back.
ClockOutcome setClock(orva::SerialComm& link, const std::function<void(const Notice&)>& announce = {});

}  // namespace tq60
