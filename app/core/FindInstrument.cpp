/*
 * Searches the listed ports one by one for a TQ-60. askPort opens a single port with short waits
 * and sorts what answered into a PortAnswer; open and connect errors become kinds, and only a
 * cancel escapes it. findInstrument runs a caller-supplied asker over the entries and reports
 * progress before each one. It stops at the first TQ-60, and otherwise ends with a warning that
 * lists every port's answer. whatAnswered writes the one-line summary used both in the log and in
 * that warning.
 */
#include "FindInstrument.h"

#include "FirmwareCheck.h"
#include "PortMemory.h"
#include "TextUtil.h"
#include "orvaLogging.h"

namespace tq60 {
namespace {

// Port names and firmware text have their control characters escaped before they reach the log or
// a box; the return after the switch covers a kind value outside the enumerators.
std::string whatAnswered(const std::string& entry, const PortAnswer& answer) {
    const std::string port = orva::escapeControls(portNameOfEntry(entry));
    switch (answer.kind) {
    case PortAnswer::Kind::TQ60: return port + ": a TQ-60";
    case PortAnswer::Kind::Other: return port + ": another device (" + orva::escapeControls(answer.firmware) + ")";
    case PortAnswer::Kind::Silent: return port + ": no answer";
    case PortAnswer::Kind::Busy: return port + ": in use by another program";
    case PortAnswer::Kind::Failed: return port + ": could not be opened";
    }
    return port;
}

}  // namespace

PortAnswer askPort(const orva::LinkOptions& base) {
    // Works on a copy, so the caller's own timeouts, retries and hooks are left as they were for
    // later connections.
    orva::LinkOptions options = base;
    options.timeout = 1;
    options.numRetries = 1;
    options.probeTimeout = 0.12;  // eight rates: about a second
    // Only the yield and progress hooks are cleared; the port opener and the cancel check from
    // base stay in use for the probe.
    options.hooks.yield = nullptr;
    options.hooks.progress = nullptr;
    try {
        orva::SerialComm link(options);
        PortAnswer answer;
        answer.firmware = link.firmwareStr;
        // Whatever answered counts as a TQ-60 only if its firmware text names it (namesTQ60); any
        // other reply is Other, with its text kept for the summary.
        answer.kind = namesTQ60(link.firmwareStr) ? PortAnswer::Kind::TQ60 : PortAnswer::Kind::Other;
        link.close();
        return answer;
    } catch (const orva::PortError& e) {
        orva::logLine(std::string("find: ") + e.what());
        return {e.kind() == orva::PortError::Kind::Busy ? PortAnswer::Kind::Busy : PortAnswer::Kind::Failed, ""};
    } catch (const orva::ConnectError& e) {
        // A cancelled connect is turned into CancelError so the search can stop; a refused connect
        // means something did answer, hence Other; any other connect failure counts as Silent.
        if (e.kind() == orva::ConnectError::Kind::Cancelled) throw orva::CancelError();
        orva::logLine(std::string("find: ") + e.what());
        return {e.kind() == orva::ConnectError::Kind::Refused ? PortAnswer::Kind::Other : PortAnswer::Kind::Silent, ""};
    } catch (const orva::CancelError&) {
        throw;
    } catch (const std::exception& e) {
        orva::logLine(std::string("find: ") + e.what());
        return {PortAnswer::Kind::Silent, ""};
    }
}

FindOutcome findInstrument(const std::vector<std::string>& entries,
                           const std::function<PortAnswer(const std::string& entry)>& ask, const StatusFn& progress) {
    FindOutcome out;
    const std::string title = "Find the TQ-60";
    if (entries.empty()) {
        out.status = FindOutcome::Status::NoPorts;
        out.notice = {Notice::Kind::Error, title,
                      "No communications port is available.\nPlug the TQ-60's cable or USB adapter in and try again.",
                      true};
        return out;
    }
    std::vector<std::string> lines;
    const size_t n = entries.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string port = orva::escapeControls(portNameOfEntry(entries[i]));
        // The gauge is set before port i of n is asked, e.g. the third of four ports shows 100 * 2
        // / 4 = 50, so it never reaches 100 during the search.
        report(progress, 100.0 * static_cast<double>(i) / static_cast<double>(n),
               orva::strprintf("Looking for the TQ-60 on %s (%zu of %zu)...", port.c_str(), i + 1, n));
        PortAnswer answer;
        try {
            answer = ask(entries[i]);
        } catch (const orva::CancelError&) {
            orva::logLine("find: cancelled at " + port);
            out.status = FindOutcome::Status::Cancelled;
            return out;
        }
        orva::logLine("find: " + whatAnswered(entries[i], answer));
        if (answer.kind == PortAnswer::Kind::TQ60) {
            out.status = FindOutcome::Status::Found;
            out.index = i;
            out.firmware = answer.firmware;
            out.notice = {Notice::Kind::Info, title,
                          "A TQ-60 (" + orva::escapeControls(answer.firmware) + ") answered on " +
                              orva::escapeControls(entries[i]) + ".\nThis port is now selected.",
                          true};
            return out;
        }
        lines.push_back(whatAnswered(entries[i], answer));
    }
    // Reached only when no entry answered as a TQ-60; the status keeps its default NotFound, and
    // each port's line is listed in the order asked.
    std::string text = "No TQ-60 answered on any port:\n";
    for (const std::string& line : lines) text += "\n    " + line;
    text += "\n\nPlug the TQ-60 in, switch it on, and try again.";
    out.notice = {Notice::Kind::Warning, title, text, true};
    return out;
}

}  // namespace tq60
