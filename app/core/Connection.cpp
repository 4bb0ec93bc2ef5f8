/*
 * Turns the steps of opening a device connection into outcomes and texts for the user. openLink
 * wraps the construction of orva::SerialComm, sorts each exception into a ConnectOutcome status,
 * and builds the error notice through connectionErrorText, which appends tryNext's advice.
 * prepareLink then sets the rate and, if asked, the clock through setClock. The port helpers turn
 * list entries and command-line text into port indexes and orva::PortSpec values.
 */
#include "Connection.h"

#include "DeviceCommands.h"
#include "PortTable.h"
#include "TextUtil.h"
#include "orvaLogging.h"
#include "orvasecond.h"

#include <stdexcept>
#include <variant>

namespace tq60 {
namespace {

// The port as the user knows it: "COM12" for a port number, else the path.
std::string portLabelOf(const orva::PortSpec& port) {
    // An int alternative is a port number named by orva::portName; otherwise the string
    // alternative is shown with its control characters escaped.
    if (const int* n = std::get_if<int>(&port)) return orva::portName(*n);
    return orva::escapeControls(std::get<std::string>(port));
}

}  // namespace

namespace {

// What to try next, in the window and on the command line.
std::string tryNext(ConnectAdvice advice, bool portMissing) {
    // On the command line a missing port gets advice to plug the adapter in again and check the
    // port list, and other failures get a different text; the window gets one text for both.
    if (advice == ConnectAdvice::CommandLine) {
        return portMissing ? "Plug the TQ-60's cable or USB adapter in; \"tq60-cli ports\" lists the ports there "
                             "are (an adapter plugged in again may have a new number)."
                           : "Make sure the TQ-60 is plugged in and switched on, or try another port (\"tq60-cli "
                             "ports\" lists them).";
    }
    return "Please make sure your TQ-60 is plugged in and switched on, pick another port, or let the utility find it "
           "(Actions, Find the TQ-60), and try again.";
}

}  // namespace

std::string connectionErrorText(ConnectOutcome::Status status, std::optional<orva::PortError::Kind> problem,
                                const std::string& port, ConnectAdvice advice) {
    using Kind = orva::PortError::Kind;
    // Only a port that could not be opened and carries a kind gets a specific text. Lost, Other
    // and every other status fall through to the generic text below. Busy and Permission end with
    // their own remedy instead of tryNext.
    if (status == ConnectOutcome::Status::PortUnavailable && problem) {
        switch (*problem) {
        case Kind::Busy:
            return port +
                   " is in use by another program.\nClose the program that holds it (another TQ-60 "
                   "Utility or a terminal program, say), or pick another port, and try again.";
        case Kind::Permission:
            return "You are not allowed to use " + port +
                   ". Add your user to the \"dialout\" group (sudo usermod -aG dialout $USER), then log out and "
                   "back in.";
        case Kind::Missing: return "There is no port " + port + " on this computer.\n" + tryNext(advice, true);
        case Kind::NotSerial: return port + " is not a serial port.\n" + tryNext(advice, true);
        case Kind::Lost:
        case Kind::Other: break;
        }
    }
    return "Could not communicate with device on " + port + ".\n" + tryNext(advice, false);
}

int portIndexFromEntry(const std::string& entry) {
    size_t at = entry.find("COM");
    if (at != std::string::npos) {
        // The length runs from after "COM" to the first blank after it. With no blank, find gives
        // npos, the unsigned length wraps to a huge value and substr stops at the end. For "COM12
        // TQ-60 Simulator (busy)" the digits are "12".
        std::string digits = entry.substr(at + 3, entry.find(' ', at) - (at + 3));
        // At most eight digits keep std::stoi within int. An empty or non-digit run, as in "COMX",
        // ends in the runtime_error below. Only the first "COM" in the entry is looked at.
        bool numeric = !digits.empty() && digits.size() < 9;
        for (char c : digits) numeric = numeric && c >= '0' && c <= '9';
        if (numeric) return std::stoi(digits) - 1;
    }
    throw std::runtime_error("The selected port \"" + entry + "\" has no port number.");
}

orva::PortSpec portFromArgument(const std::string& text) {
    std::int64_t n = 0;
    if (orva::parseInteger(text, n)) {
        if (n < 0 || n > orva::kMaxPortNumber) throw std::invalid_argument("port number out of range: " + text);
        return static_cast<int>(n);
    }
    // Only the text before the first blank is matched as a name, so "COM33 FT232R USB UART" is
    // looked up as "COM33". Text that no name matches is kept whole as a device path.
    if (auto number = orva::portNumberForName(text.substr(0, text.find(' ')))) return *number;
    return text;
}

Notice noPortSelected(bool portsExist) {
    return Notice{Notice::Kind::Error, "Connection Error",
                  portsExist ? "No COM port is selected. Please select a COM port and try again."
                             : "No communications port is available.",
                  true};
}

std::string waitingText(const orva::PortSpec& port) { return "Waiting for the TQ-60 on " + portLabelOf(port) + "..."; }

ConnectOutcome openLink(const orva::LinkOptions& given, const StatusFn& status) {
    constexpr double kOpeningGauge = 1;
    report(status, kOpeningGauge, "Initializing communication...");
    orva::LinkOptions options = given;
    // A hook the caller set is kept. The text is built once and the status function is copied into
    // the lambda, so the hook does not depend on this call's locals.
    if (status && !options.hooks.waiting) {
        options.hooks.waiting = [status, text = waitingText(options.port)] { report(status, kOpeningGauge, text); };
    }
    ConnectOutcome out;
    using Status = ConnectOutcome::Status;
    try {
        out.link = std::make_unique<orva::SerialComm>(options);
        out.status = Status::Connected;
        return out;
    } catch (const orva::PortError& e) {
        out.status = Status::PortUnavailable;
        out.portProblem = e.kind();
        out.detail = e.what();
    } catch (const orva::ConnectError& e) {
        switch (e.kind()) {
        case orva::ConnectError::Kind::NoDevice: out.status = Status::NoDevice; break;
        case orva::ConnectError::Kind::Cancelled: out.status = Status::Cancelled; break;
        case orva::ConnectError::Kind::Refused: out.status = Status::Refused; break;
        }
        out.detail = e.what();
    } catch (const std::exception& e) {
        out.status = Status::Failed;
        out.detail = e.what();
    }
    // Only failures reach here, since success returns from inside the try. The notice uses the
    // window's advice, which is the default of connectionErrorText.
    orva::logLine("could not open the device connection: " + out.detail);
    out.portLabel = portLabelOf(options.port);
    out.notice = Notice{Notice::Kind::Error, "Connection Error",
                        connectionErrorText(out.status, out.portProblem, out.portLabel), false};
    return out;
}

std::optional<Notice> prepareLink(orva::SerialComm& link, bool syncClock, const StatusFn& status) {
    report(status, 2, "Setting min baud rate...");
    link.setMinBaud();
    if (!syncClock) return std::nullopt;
    report(status, 3, "Sync clock...");
    ClockOutcome clock = setClock(link);
    if (clock.set()) return std::nullopt;
    return std::move(clock.notice);
}

}  // namespace tq60
