// Finding the port a TQ-60 answers on: every listed port is asked in turn
// ("get -ver" at each of the instrument's rates, about a second a port), and
// the first that a TQ-60 answers is the one. Nothing is sent to any port
// unless the user asks for the search.
#pragma once

#include "Cancel.h"
#include "Notice.h"
#include "SerialComm.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tq60 {

// What one port answered.
struct PortAnswer {
    enum class Kind {
        TQ60,    // a TQ-60 answered
        Other,   // something answered, but not a TQ-60
        Silent,  // nothing answered at any rate
        Busy,    // in use by another program
        Failed,  // the port could not be opened (missing, no permission, not a serial port)
    };
    Kind kind = Kind::Silent;
    std::string firmware;  // what identified itself (TQ60 and Other)
};

// Asks one port, opened from `base` (its hooks: the port opener and the
// cancel check; its port) with short waits. Throws orva::CancelError when the
// user cancelled.
PortAnswer askPort(const orva::LinkOptions& base);

struct FindOutcome {
    enum class Status { Found, NotFound, Cancelled, NoPorts };
    Status status = Status::NotFound;
    std::optional<size_t> index;  // Found: the entry a TQ-60 answered on
    std::string firmware;         // Found: its firmware
    Notice notice;                // what the user is told (nothing shown for Cancelled)
};

// Asks the ports of `entries` in order with `ask` (the entry in, its answer
// out) until a TQ-60 answers; `progress` gets the gauge (0 to 100) and a
// status line before each port. A CancelError from `ask` ends the search as
// Cancelled.
FindOutcome findInstrument(const std::vector<std::string>& entries,
                           const std::function<PortAnswer(const std::string& entry)>& ask,
                           const StatusFn& progress = {});

}  // namespace tq60
