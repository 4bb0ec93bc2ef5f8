// The short device commands: the instrument's status, erasing its memory and
// setting its clock. Failures of the link are thrown (see Failure.h).
#pragma once

#include "DeviceInfoRows.h"
#include "Notice.h"
#include "SerialComm.h"

#include <cstdint>
#include <functional>
#include <optional>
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

// How far the clock read back after a setting may be from the time sent
// (plus the seconds the exchanges took) for the setting to count.
constexpr std::int64_t kClockTolerance = 5;

struct ClockOutcome {
    enum class Status {
        Set,           // the clock read back shows the time sent
        OutOfRange,    // this computer's clock is outside what the instrument's clock holds: nothing sent
        Refused,       // the instrument answered the setting with an error
        NotConfirmed,  // the clock read back is not the time sent
    };
    Status status = Status::NotConfirmed;
    std::int64_t sent = 0;   // device seconds of this computer's clock
    std::int64_t clock = 0;  // device seconds the instrument reports after the setting
    std::string clockText;   // ... as display text
    std::string reply;       // the instrument's answer to the setting
    Notice notice;           // "Date and time updated successfully!", or why not
    bool set() const { return status == Status::Set; }
};

// Sets the instrument's clock to this computer's local time (`computerClock`
// device seconds; absent: now), reads it back and accepts the setting only
// when the clock read back is within kClockTolerance of the time sent. A
// computer clock the instrument cannot hold (before 2000, after
// orva::kMaxDeviceClock) is not sent. The notice says what happened.
ClockOutcome setClock(orva::SerialComm& link, std::optional<std::int64_t> computerClock = std::nullopt);

}  // namespace tq60
