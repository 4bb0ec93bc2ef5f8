// Opening a device connection for a command, and what its failures mean to
// the user. The caller sequences the steps: openLink, then its own checks of
// the open connection, then prepareLink.
#pragma once

#include "Notice.h"
#include "SerialComm.h"

#include <memory>
#include <optional>
#include <string>

namespace tq60 {

// Port index of a port list entry: the decimal number after the first "COM" up
// to the first blank, minus one ("COM12 TQ-60 Simulator (busy)" -> 11). Throws
// std::runtime_error when the entry carries no port number.
int portIndexFromEntry(const std::string& entry);

// A port named on the command line: a port number from 0, a port list entry or
// COM name ("COM33", "COM33 FT232R USB UART"), or a device path. Throws
// std::invalid_argument for a number outside the port numbers.
orva::PortSpec portFromArgument(const std::string& text);

// The box when no port is selected in the window, for a computer with ports
// and for one without any.
Notice noPortSelected(bool portsExist);

struct ConnectOutcome {
    enum class Status {
        Connected,
        PortUnavailable,  // the port cannot be opened: missing, held by another program, no permission
        NoDevice,         // no rate of the baud search was answered
        Cancelled,        // the user cancelled during the search or the identification
        Refused,          // the link refused the instrument by its firmware text
        Failed,           // an exchange of the identification failed, or another failure
    };
    Status status = Status::Failed;
    std::unique_ptr<orva::SerialComm> link;  // Connected only
    // Every failure: the window's "Connection Error" box, and the link's own
    // text (what tq60-cli prints).
    Notice notice;
    std::string detail;
    std::optional<orva::PortError::Kind> portProblem;  // PortUnavailable only
    std::string portLabel;                             // "COM12" or the device path, as shown
};

// Who is told what to try: the window's user (pick another port, Find the
// TQ-60) or tq60-cli's ("tq60-cli ports").
enum class ConnectAdvice { Window, CommandLine };

// The text for a failed opening of `port` ("COM12", a device path): what
// happened (no answer, "in use by another program", no such port, not a
// serial port, no permission) and what to try.
std::string connectionErrorText(ConnectOutcome::Status status, std::optional<orva::PortError::Kind> problem,
                                const std::string& port, ConnectAdvice advice = ConnectAdvice::Window);

// What the user is told while an exchange waits for the instrument on `port`
// longer than SerialComm::kWaitingAfter: "Waiting for the TQ-60 on COM12...".
std::string waitingText(const orva::PortSpec& port);

// Shows "Initializing communication...", opens the port, finds the instrument's
// rate and identifies its firmware. Never throws: every failure is an outcome.
// With a status line and no waiting hook of its own, the connection shows
// waitingText on that line (at the opening's gauge) whenever one of its
// exchanges waits long, for as long as it lives.
ConnectOutcome openLink(const orva::LinkOptions& options, const StatusFn& status = {});

// Brings instrument and port to 9600 and, with `syncClock`, sets the
// instrument's clock to this computer's local time (setClock). Link failures
// are thrown; a clock that could not be set is the notice for the user (the
// command goes on).
std::optional<Notice> prepareLink(orva::SerialComm& link, bool syncClock, const StatusFn& status = {});

}  // namespace tq60
