#include "Connection.h"

#include "PortTable.h"
#include "TextUtil.h"
#include "orvaLogging.h"
#include "orvasecond.h"

#include <stdexcept>

namespace tq60 {
namespace {

Notice connectionError(const ConnectOutcome& outcome) {
    std::string text =
        "Could not communicate with device.\nPlease make sure your serial cable is properly connected to your "
        "TQ-60 and try again.";
#ifdef __linux__
    if (outcome.portProblem == orva::PortError::Kind::Permission) {
        text += "\n\nYou are not allowed to use this port. Add your user to the \"dialout\" group "
                "(sudo usermod -aG dialout $USER), then log out and back in.";
    }
#else
    (void)outcome;
#endif
    return Notice{Notice::Kind::Error, "Connection Error", text, false};
}

}  // namespace

int portIndexFromEntry(const std::string& entry) {
    size_t at = entry.find("COM");
    if (at != std::string::npos) {
        std::string digits = entry.substr(at + 3, entry.find(' ', at) - (at + 3));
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
    if (auto number = orva::portNumberForName(text.substr(0, text.find(' ')))) return *number;
    return text;
}

Notice noPortSelected(bool portsExist) {
    return Notice{Notice::Kind::Error, "Connection Error",
                  portsExist ? "No COM port is selected.  Please select a COM port and try again!"
                             : "No communications port is available!",
                  true};
}

ConnectOutcome openLink(const orva::LinkOptions& options, const StatusFn& status) {
    report(status, 1, "Initializing communication...");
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
    orva::logLine("could not open the device connection: " + out.detail);
    out.notice = connectionError(out);
    return out;
}

void prepareLink(orva::SerialComm& link, bool syncClock, const StatusFn& status) {
    report(status, 2, "Setting min baud rate...");
    link.setMinBaud();
    if (syncClock) {
        report(status, 3, "Sync clock...");
        link.setTime(orva::getOrvaSec());
    }
}

}  // namespace tq60
