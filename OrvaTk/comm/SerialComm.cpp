// The device connection: framing, retries, waits, opening and baud changes.
#include "SerialComm.h"

#include "Framing.h"
#include "PortTable.h"
#include "SteadySeconds.h"
#include "orvaLogging.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace orva {
namespace {

// The event loop is served at least this often while a reply is awaited.
constexpr double kYieldPeriod = 0.15;
// A reply longer than this is noise, not an answer of the instrument.
constexpr size_t kMaxReplyBytes = 1 << 20;

// The answers to "set -baud" that the loop waits for, searched anywhere in the text; a "LOW BAT"
// report makes changeBaud see the first word "LOW".
bool holdsBaudAnswer(const std::string& text) {
    return text.find("OK") != std::string::npos || text.find("ERROR") != std::string::npos ||
           text.find("LOW BAT") != std::string::npos;
}

}  // namespace

// Rate to the code sent in "set -baud <code>"; being a std::map, it is iterated in ascending rate.
const std::map<int, int> SerialComm::baudmap = {{9600, 0}, {19200, 1}, {38400, 2}, {57600, 3}, {115200, 4}};
// The rates tried when looking for the instrument, 9600 first; the last three have no baudmap
// code, so the link can be found at them but never asked to move to them.
const std::vector<int> SerialComm::probeOrder = {9600, 115200, 19200, 38400, 57600, 4800, 2400, 1200};

SerialComm::SerialComm(LinkOptions options)
    : maxbaud(options.maxbaud),
      numRetries(options.numRetries),
      timeout(options.timeout),
      pingRate(options.pingRate),
      probeTimeout(options.probeTimeout),
      stallTimeout(options.stallTimeout),
      hooks_(std::move(options.hooks)) {
    // A string port that parses as a COM name is treated as that number; any other string is used
    // as a device path and as its own label.
    const PortSpec& port = options.port;
    std::string path;
    std::optional<int> number;
    if (const int* n = std::get_if<int>(&port)) {
        number = *n;
    } else {
        const std::string& name = std::get<std::string>(port);
        number = portNumberForName(name);
        if (!number) {
            path = name;
            portLabel_ = name;
        }
    }
    if (number) {
        portLabel_ = portName(*number);
        path = devicePathForPort(*number);
        if (path.empty())
            throw PortError(PortError::Kind::Missing,
                            "Could not open port " + escapeControls(portLabel_) + ": there is no such port.");
    }

    // The port always opens at 9600; findCurBaud then finds the rate the instrument actually
    // answers at.
    ser_ = hooks_.openPort ? hooks_.openPort(path, 9600, timeout) : openSerialPort(path, 9600, timeout);
    if (!ser_) throw PortError(PortError::Kind::Other, "Could not open port " + escapeControls(portLabel_) + ".");
    try {
        // The steps run in this order, rate, firmware, then the DoQuit subscription, so a failed
        // connection leaves no listener.
        if (!findCurBaud(probeTimeout)) {
            throw ConnectError(ConnectError::Kind::NoDevice,
                               "No device was found on " + escapeControls(portLabel_) +
                                   ".\nPlease make sure your device is turned on and connected properly to your "
                                   "computer.");
        }
        identifyFirmware();
        createListeners();
    } catch (const CancelError&) {
        ser_->close();
        logLine("User cancelled!");
        throw ConnectError(ConnectError::Kind::Cancelled, "connection was cancelled!");
    } catch (...) {
        ser_->close();
        throw;
    }
}

SerialComm::~SerialComm() {
    try {
        close();
    } catch (...) {}
}

// A checkCancel hook replaces the flag entirely, so DoQuit has no effect while the hook is set.
bool SerialComm::isCancelled() const { return hooks_.checkCancel ? hooks_.checkCancel() : cancelled; }

void SerialComm::createListeners() {
    doQuitSubscription_ = subscribe("DoQuit", [this](const Message& m) { DoQuit(m); });
}

void SerialComm::DoQuit(const Message&) { cancelled = true; }

void SerialComm::close() {
    // The timer is stopped only when a stopTimer hook exists; the port is closed only when open,
    // so a second close does nothing more.
    if (keepAlive && hooks_.stopTimer) {
        hooks_.stopTimer();
        keepAlive = false;
    }
    if (ser_ && ser_->isOpen()) ser_->close();
}

void SerialComm::updateTimer() {
    // Restarting pushes the next keep-alive ping a full pingRate away; 2.5 s becomes 2500 ms.
    if (keepAlive && hooks_.restartTimer) hooks_.restartTimer(static_cast<int>(pingRate * 1000));
}

bool SerialComm::yieldOnce() {
    lastYield_ = steadySeconds();
    if (!hooks_.yield) return true;
    bool ok = hooks_.yield();
    if (!ok) logLine("Couldn't yield in smartsleep!");
    // lastYield_ is taken again after the hook returns, so the next yield is due kYieldPeriod
    // after this one ended, however long it took.
    lastYield_ = steadySeconds();
    return ok;
}

void SerialComm::smartsleep(double seconds) {
    const double end = steadySeconds() + seconds;
    for (;;) {
        yieldOnce();
        double left = end - steadySeconds();
        // Unlike serveWait, a cancel only ends the sleep early; nothing is thrown, and a failed
        // yield does not stop it.
        if (left <= 0 || isCancelled()) return;
        // Short naps between yields: the event loop stays lively without spinning.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.02)));
    }
}

void SerialComm::serveWait(bool withYield) {
    // exchangeStart_ is non-negative only inside an ExchangeClock, so the waiting notice fires at
    // most once per exchange and never outside one.
    if (exchangeStart_ >= 0 && !waitingTold_ && steadySeconds() - exchangeStart_ >= kWaitingAfter) {
        waitingTold_ = true;
        logLine(strprintf("still waiting for the device after %.1f s", steadySeconds() - exchangeStart_));
        if (hooks_.waiting) hooks_.waiting();
    }
    if (withYield && steadySeconds() - lastYield_ >= kYieldPeriod) {
        updateTimer();  // the keep-alive must not fire inside an exchange
        yieldOnce();
    }
    if (isCancelled()) throw CancelError();
}

bool SerialComm::waitForInput(double deadline, bool withYield) {
    for (;;) {
        serveWait(withYield);
        if (ser_->inWaiting() > 0) return true;
        const double t = steadySeconds();
        if (t >= deadline) return false;
        // Wake up for the next yield (or cancel check) or at the deadline, whichever
        // comes first; the port's wait returns at once when a byte arrives.
        const double nextCheck = withYield ? lastYield_ + kYieldPeriod : t + kYieldPeriod;
        // With a yield at 10.00 s, now 10.05 s and the deadline at 12 s, the port waits at most
        // 0.10 s before the loop serves the event loop again.
        ser_->waitReadable(std::max(0.0, std::min(deadline, nextCheck) - t));
    }
}

void SerialComm::configure(const std::map<std::string, double>& settings) {
    // Only "baudrate" and "timeout" are known; other keys are logged and skipped, and the
    // remaining ones are still applied.
    for (const auto& [name, value] : settings) {
        if (name == "baudrate") {
            ser_->setBaudRate(static_cast<int>(value));
        } else if (name == "timeout") {
            ser_->setTimeout(value);
        } else {
            logLine(strprintf("Don't know what to do with %s!", name.c_str()));
        }
    }
}

std::optional<std::string> SerialComm::exchangeOnce(const std::string& cmd, bool passive) {
    if (isCancelled()) throw CancelError();  // nothing new is sent once the user cancelled
    // Stale bytes are dropped and pending output sent before writing, so an old prompt cannot end
    // this reply.
    ser_->resetInputBuffer();
    ser_->resetOutputBuffer();
    ser_->drain();
    updateTimer();
    ser_->write(cmd + "\r");
    const double written = steadySeconds();
    // A passive exchange has set the port's own time-out to 0.01 s, so its limit is the time-out
    // from before that, kept in timeoutOfExchange_.
    const double limit = passive ? timeoutOfExchange_ : ser_->timeout();

    // The first byte, bounded by the read time-out; the event loop is served
    // meanwhile and a cancel ends the wait.
    std::string text;
    if (waitForInput(written + limit, true)) text = ser_->read(ser_->inWaiting());
    if (text.empty()) {
        logLine(strprintf("query timed out after %.2f!", limit));
        return std::nullopt;
    }
    auto arrived = [this] {
        // With packetsFlowing_ set, each arriving chunk restarts the clock, so the waiting notice
        // measures silence since the last byte rather than the exchange's age.
        if (packetsFlowing_ && exchangeStart_ >= 0) exchangeStart_ = steadySeconds();
    };
    arrived();

    // The limit is counted again from the first byte: with a 1 s time-out an answer may take up to
    // 1 s to start and 1 s more to reach '>'.
    const double firstByte = steadySeconds();
    while (text.find('>') == std::string::npos) {
        if (text.size() > kMaxReplyBytes) {
            logLine(strprintf("reply to '%s' too long without a prompt!", cmd.c_str()));
            return std::nullopt;
        }
        updateTimer();
        size_t n = ser_->inWaiting();
        if (n > 0) {
            text += ser_->read(n);
            arrived();
            serveWait(true);
            continue;
        }
        if (steadySeconds() - firstByte >= limit) {
            logLine("search for '>' timed out!");
            return std::nullopt;
        }
        waitForInput(firstByte + limit, true);
    }
    // Whatever followed the prompt is discarded with the buffers; the reply is the trimmed text
    // before the first '>'.
    ser_->resetOutputBuffer();
    ser_->resetInputBuffer();
    std::string reply = replyText(text);
    updateTimer();
    return reply;
}

// Marks the span of one exchange: sets exchangeStart_ and clears waitingTold_ on entry, and puts
// exchangeStart_ back to -1 on any exit, exceptions included.
struct SerialComm::ExchangeClock {
    SerialComm& link;
    explicit ExchangeClock(SerialComm& l) : link(l) {
        link.exchangeStart_ = steadySeconds();
        link.waitingTold_ = false;
    }
    ~ExchangeClock() { link.exchangeStart_ = -1; }
    ExchangeClock(const ExchangeClock&) = delete;
    ExchangeClock& operator=(const ExchangeClock&) = delete;
};

std::string SerialComm::exchange(const std::string& cmd, bool passive) {
    const double formerTimeout = ser_->timeout();
    timeoutOfExchange_ = formerTimeout;
    // timeoutOfExchange_ was taken before this change, so a passive exchange still waits its
    // former time-out for the answer.
    if (passive) ser_->setTimeout(0.01);
    const ExchangeClock clock(*this);
    // The former time-out comes back however the exchange ends.
    struct Restore {
        SerialPort& port;
        bool passive;
        double formerTimeout;
        ~Restore() {
            // A failure may have closed the port, so the time-out is only put back on an open
            // port.
            if (passive && port.isOpen()) port.setTimeout(formerTimeout);
        }
    } restore{*ser_, passive, formerTimeout};
    try {
        // At least one attempt is made even when numRetries is zero or negative; the probe runs
        // only between attempts, never after the last.
        const int attempts = std::max(1, numRetries);
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (auto reply = exchangeOnce(cmd, passive)) return *reply;
            // Another attempt helps when the command or its answer was lost
            // on the line, not when the instrument is gone or babbling.
            if (attempt + 1 < attempts && !stillAnswers()) {
                logLine("the device does not answer the probe either");
                break;
            }
        }
    } catch (const PortError& e) {
        // A hang-up or a failing port: no further attempt can succeed.
        logLine(e.what());
    } catch (const CancelError&) {
        logLine(strprintf("query '%s' cancelled", cmd.c_str()));
        throw;
    }
    logLine(strprintf("query '%s' failed!", cmd.c_str()));
    // Every path without a reply ends here: attempts used up, the probe unanswered, or a
    // PortError; a CancelError has already been rethrown.
    throw TransportError();
}

std::string SerialComm::query(const std::string& cmd) { return exchange(cmd, false); }

std::string SerialComm::passivequery(const std::string& cmd) { return exchange(cmd, true); }

// The empty command is answered by the prompt alone, so a working link returns "".
std::string SerialComm::simpleCmd() { return query(""); }

std::optional<std::string> SerialComm::readUntil(char endChar, bool withYield) {
    const double start = steadySeconds();
    const double limit = ser_->timeout();
    std::string text;
    // Unlike exchangeOnce, nothing is flushed or trimmed: the result is every byte read, endChar
    // and what followed it included, and no waiting notice is given since no ExchangeClock runs.
    while (text.find(endChar) == std::string::npos) {
        size_t n = ser_->inWaiting();
        if (n > 0) {
            text += ser_->read(n);
            if (text.size() > kMaxReplyBytes) break;
            continue;
        }
        if (steadySeconds() - start >= limit) break;
        waitForInput(start + limit, withYield);
    }
    if (text.find(endChar) == std::string::npos) {
        logLine("search timed out!");
        return std::nullopt;
    }
    return text;
}

void SerialComm::settleLine(double quiet, double limit) {
    const double start = steadySeconds();
    // With quiet 0.5 s and limit 3 s, a byte at 0.4 s moves the end to 0.9 s, and a line that
    // never falls silent is given up at 3 s.
    double quietUntil = start + quiet;
    size_t discarded = 0;
    ser_->resetInputBuffer();
    for (;;) {
        const double t = steadySeconds();
        if (t >= quietUntil) break;
        if (t >= start + limit) {
            logLine("the line did not fall quiet; probing all the same");
            break;
        }
        if (waitForInput(std::min(quietUntil, start + limit), true)) {
            discarded += ser_->read(ser_->inWaiting()).size();
            quietUntil = steadySeconds() + quiet;
        }
    }
    if (discarded > 0) logLine(strprintf("discarded %zu bytes left on the line", discarded));
}

bool SerialComm::probeRate() {
    const int attempts = std::max(1, numRetries);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::optional<std::string> reply;
        try {
            // exchangeOnce is called directly, not exchange, so a failed probe neither recurses
            // into stillAnswers nor throws TransportError; a CancelError still propagates.
            reply = exchangeOnce("", false);
        } catch (const PortError& e) {
            logLine(e.what());
            break;
        }
        if (!reply) continue;
        // Bytes left over from an earlier exchange can end in a prompt too;
        // only the prompt alone answers the empty command.
        if (reply->empty()) return true;
        logLine("the probe was answered '" + escapeControls(*reply) + "', not the prompt alone");
    }
    logLine("query '' failed!");
    return false;
}

bool SerialComm::stillAnswers() {
    const double former = ser_->timeout();
    // A non-passive exchangeOnce takes its limit from the port time-out, so probeTimeout bounds
    // each probe attempt.
    ser_->setTimeout(probeTimeout);
    bool answered = false;
    try {
        answered = probeRate();
    } catch (...) {
        if (ser_->isOpen()) ser_->setTimeout(former);
        throw;
    }
    ser_->setTimeout(former);
    return answered;
}

std::optional<int> SerialComm::findCurBaud(double probeSeconds) {
    const double start = steadySeconds();
    // The member timeout is restored at the end, not the port's previous time-out, so the link
    // ends at the configured value.
    const double formerTimeout = timeout;
    ser_->setTimeout(probeSeconds);
    auto cancelledSearch = [&] {
        logLine("User cancelled!");
        ser_->setTimeout(formerTimeout);
        return ConnectError(ConnectError::Kind::Cancelled, "connection was cancelled!");
    };
    // The line is first cleared of leftover traffic by waiting for probeSeconds of silence; a port
    // failure there is only logged and probing goes on.
    try {
        // A packet at the slowest download rate takes 2.5 s.
        settleLine(probeSeconds, 3.0);
    } catch (const CancelError&) {
        throw cancelledSearch();
    } catch (const PortError& e) {
        logLine(e.what());
    }
    for (int rate : probeOrder) {
        yieldOnce();
        // Each rate is tried after a yield and a cancel check; the first rate whose probe gets the
        // bare prompt is returned and left set on the port.
        if (isCancelled()) throw cancelledSearch();
        ser_->setBaudRate(rate);
        bool answered = false;
        try {
            answered = probeRate();
        } catch (const CancelError&) {
            throw cancelledSearch();
        }
        if (answered) {
            ser_->setTimeout(formerTimeout);
            return rate;
        }
        logLine("failed!");
    }
    logLine(strprintf("no baud rate worked!  Took %.2fs to check baud rates", steadySeconds() - start));
    ser_->setTimeout(formerTimeout);
    return std::nullopt;
}

std::optional<std::string> SerialComm::changeDeviceBaud(const std::string& cmd) {
    const ExchangeClock clock(*this);
    const int attempts = std::max(1, numRetries);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (isCancelled()) throw CancelError();
        // Unlike exchangeOnce, this writes CR LF and flushes nothing first.
        ser_->write(cmd + "\r\n");
        const double limit = ser_->timeout();
        std::string text;
        if (waitForInput(steadySeconds() + limit, true)) text = ser_->read(ser_->inWaiting());
        if (text.empty()) {
            if (attempt + 1 < attempts && !stillAnswers()) break;  // gone, or already at another rate
            continue;
        }
        const double firstByte = steadySeconds();
        // The answer may arrive in pieces, so the whole text gathered so far is searched after
        // each read.
        bool answered = holdsBaudAnswer(text);
        while (!answered && text.size() <= kMaxReplyBytes) {
            size_t n = ser_->inWaiting();
            if (n > 0) {
                text += ser_->read(n);
                answered = holdsBaudAnswer(text);
                continue;
            }
            if (steadySeconds() - firstByte >= limit) break;
            waitForInput(firstByte + limit, true);
        }
        if (!answered) {
            if (attempt + 1 < attempts && !stillAnswers()) break;  // gone, or already at another rate
            continue;
        }
        auto words = splitWords(text);
        // The result is the first white-space word of everything read: "OK" for "OK\r\n>", "LOW"
        // for a "LOW BAT" report.
        std::string word = words.empty() ? std::string() : words.front();
        logLine("change baud said: " + word);
        ser_->resetInputBuffer();
        ser_->resetOutputBuffer();
        return word;
    }
    return std::nullopt;
}

void SerialComm::changeBaud(int newbaud) {
    const int code = baudmap.at(newbaud);  // a rate the instrument does not know fails before anything is sent
    const int oldbaud = ser_->baudRate();
    auto answer = changeDeviceBaud(strprintf("set -baud %d", code));
    logLine("changeBaud: " + (answer ? escapeControls(*answer) : std::string("None")));
    // The local rate is switched whatever the answer, even none or "ERROR".
    ser_->setBaudRate(newbaud);
    ser_->resetInputBuffer();
    ser_->resetOutputBuffer();
    if (answer == std::optional<std::string>("LOW")) findRateAfterLowBattery(oldbaud, newbaud);
}

void SerialComm::findRateAfterLowBattery(int oldbaud, int newbaud) {
    // An instrument low on battery may or may not have taken the new rate.
    lowBattery = true;
    logLine("the device reported a low battery; looking for its rate");
    const double formerTimeout = ser_->timeout();
    ser_->setTimeout(probeTimeout);
    // The new rate is tried first, then the old; the port is left at whichever answers, and when
    // both are equal the break ends after one try.
    for (int rate : {newbaud, oldbaud}) {
        ser_->setBaudRate(rate);
        bool answered = false;
        try {
            answered = probeRate();
        } catch (...) {
            ser_->setTimeout(formerTimeout);
            throw;
        }
        if (answered) {
            logLine(strprintf("the device answers at %d baud", rate));
            ser_->setTimeout(formerTimeout);
            return;
        }
        if (rate == oldbaud) break;
    }
    ser_->setTimeout(formerTimeout);
    logLine("the device answers at neither rate after its low battery report");
    // The port is left at the old rate, the last one tried.
    throw LowBatteryError();
}

void SerialComm::setMinBaud() {
    if (ser_->baudRate() != 9600) {
        logLine("changing to slow baud (9600)...");
        changeBaud(9600);
    }
}

void SerialComm::findMaxBaud() {
    std::optional<int> best;
    // Rates go in ascending order; each is requested after two logged empty queries and then set
    // locally, so best ends as the highest rate whose request got a reply other than "ERROR". An
    // unanswered empty query throws TransportError out of the search.
    for (const auto& [rate, code] : baudmap) {
        yieldOnce();
        logLine("trying " + std::to_string(rate) + ": '" + query("") + "'");
        logLine("again: '" + query("") + "'");
        auto answer = changeDeviceBaud(strprintf("set -baud %d", code));
        ser_->setBaudRate(rate);
        if (answer && *answer != "ERROR") best = rate;
    }
    if (!best) {
        logLine("\nno working baudrate found!");
        return;
    }
    // This final request goes out at the rate the loop left the port at, the highest in baudmap.
    changeDeviceBaud(strprintf("set -baud %d", baudmap.at(*best)));
    ser_->setBaudRate(*best);
}

void SerialComm::identifyFirmware() {
    std::string reply;
    const int attempts = std::max(1, numRetries);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Unanswered (silence, or bytes without a prompt) even after query's
        // own attempts: the instrument is not talking, and asking again only
        // multiplies the wait.
        reply = query("get -ver");
        // Only an ERROR reply is asked again; an unanswered query throws TransportError, ending
        // the connection attempt.
        if (reply.find("ERROR") == std::string::npos) break;
        logLine("get ver answered ERROR; retrying!");
    }
    // An empty reply or a persisting ERROR gives firmware 0.0 and "Unknown" without failing the
    // connection.
    if (reply.empty() || reply.find("ERROR") != std::string::npos) {
        logLine("Could not detect firmware! (Perhaps the battery was too low for successful communication)");
        firmwareStr = "Unknown";
        firmware = {0, 0};
        return;
    }
    if (hooks_.performBasicTests) {
        // A hook returning a message refuses the instrument with that message as a ConnectError of
        // kind Refused.
        if (auto message = hooks_.performBasicTests(reply)) throw ConnectError(ConnectError::Kind::Refused, *message);
    }
    firmwareStr = reply;
    std::string name = reply;
    // A bare "?" is followed by "help", whose first line up to the CR, trimmed, becomes the name,
    // asked again while it is still "?"; firmwareStr keeps the "?".
    if (reply == "?") {
        ser_->resetInputBuffer();
        ser_->resetOutputBuffer();
        for (int attempt = 0; attempt < attempts && name == "?"; ++attempt) {
            std::string help = query("help");
            name = trim(help.substr(0, help.find('\r')));
            logLine("very old firmware is named: " + name);
        }
    }
    std::string why;
    if (auto version = parseFirmwareVersion(name, &why)) {
        firmware = *version;
        return;
    }
    // Firmware is 0.0 when the name parses to nothing; a name containing targetDevice gets a fixed
    // firmwareStr instead of the raw reply.
    firmware = {0, 0};
    if (name.find(targetDevice) != std::string::npos) {
        firmwareStr = "TQ-60 v1-34 or earlier";
        logLine(strprintf("Found an %s with unknown firmware number", targetDevice));
    } else {
        logLine("Unknown problem detecting firmware: " + why);
    }
}

}  // namespace orva
