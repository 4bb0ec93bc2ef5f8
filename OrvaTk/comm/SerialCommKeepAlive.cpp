// The keep-alive ping of the device connection and the link status it reads:
// battery, radio signal and connection type.
#include "SerialComm.h"

#include "orvaLogging.h"

#include <algorithm>
#include <cmath>

namespace orva {
namespace {

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// Runs `f` with `flag` set, clearing it however `f` ends.
template <typename F>
void withFlag(bool& flag, F&& f) {
    flag = true;
    try {
        f();
    } catch (...) {
        // Clearing before the rethrow keeps a throwing ping from leaving pinging_ set, which would
        // make every later doPing return at once.
        flag = false;
        throw;
    }
    flag = false;
}

}  // namespace

void SerialComm::startTimer() {
    logLine("creating timer...");
    keepAlive = true;
    // The hook gets the ping rate rounded to a whole number and at least 1: a pingRate of 2.6
    // gives 3, and 0.3 rounds to 0 and is raised to 1.
    if (hooks_.restartTimer) hooks_.restartTimer(std::max(1, static_cast<int>(std::lround(pingRate))));
}

void SerialComm::stopTimer() {
    logLine("stopping timer...");
    keepAlive = false;
    if (hooks_.stopTimer) hooks_.stopTimer();
}

void SerialComm::doPing() {
    // Skips the ping when keep-alive is off, when a ping is already running (its reads serve the
    // event loop, which can fire the timer again), or when there is no open port.
    if (!keepAlive || pinging_ || !ser_ || !ser_->isOpen()) return;
    if (isCancelled()) {
        logLine("no ping: the connection is being cancelled");
        return;
    }
    withFlag(pinging_, [this] {
        bool hungUp = false;
        try {
            // Drops stale input and output and waits for pending output before the first attempt.
            // Each attempt repeats this, so leftovers of a failed attempt are not taken as the
            // reply.
            ser_->resetInputBuffer();
            ser_->resetOutputBuffer();
            ser_->drain();
            // Makes at least one attempt even when numRetries is zero or negative.
            const int attempts = std::max(1, numRetries);
            // A hang-up ends the attempts and falls through to the lost-connection report.
            for (int attempt = 0; attempt < attempts && !hungUp; ++attempt) {
                ser_->resetInputBuffer();
                ser_->resetOutputBuffer();
                ser_->drain();
                std::optional<std::string> text;
                try {
                    ser_->write("ping -stat\r");
                } catch (const PortError& e) {
                    logLine("error in ping!");
                    // Only a write error of kind Lost counts as a hang-up; any other write error
                    // moves on to the next attempt.
                    hungUp = e.kind() == PortError::Kind::Lost;
                    continue;
                }
                try {
                    // Waits like every exchange: the event loop is served and a cancel ends it.
                    text = readUntil('>', true);
                } catch (const PortError& e) {
                    logLine(e.what());
                    // Any port error while reading the reply counts as a hang-up.
                    hungUp = true;
                    continue;
                }
                // An empty result from readUntil means no reply came, so the next attempt is
                // tried.
                if (!text) {
                    logLine("Yikes ping failed!  Communications was maybe lost?");
                    continue;
                }
                const PingReading reading = readPingStat(*text);
                switch (reading.problem) {
                // Each problem kind logs and moves on to the next attempt.
                case PingProblem::Error: logLine("error in ping!"); continue;
                case PingProblem::Length:
                    logLine("unexpected ping result length: " + std::to_string(reading.words.size()));
                    logLine("bad result from ping was: " + joined(reading.words));
                    continue;
                case PingProblem::Conversion:
                    logLine(strprintf("Unknown problem with ping (battery = %s, signal = %s, result = %s",
                                      reading.battery.c_str(), reading.signal.c_str(), joined(reading.words).c_str()));
                    logLine("message: " + reading.why);
                    continue;
                case PingProblem::None: break;
                }
                logLine(strprintf("battery/signal: %d %d", reading.stat->battery, reading.stat->signal));
                publish(kTopicBatteryAndSignal, batteryAndSignalMessage(reading.stat->battery, reading.stat->signal));
                // A good reading re-arms the timer and returns, which skips the lost-connection
                // report below.
                if (hooks_.restartTimer) hooks_.restartTimer(static_cast<int>(pingRate * 1000));
                return;
            }
        } catch (const CancelError&) {
            // A cancel ends the ping without stopping the timer and without reporting a lost
            // connection.
            logLine("ping cancelled");
            return;
        } catch (const PortError& e) {
            // Port errors from the buffer resets or the drain before the loop land here and are
            // reported as a loss below.
            logLine(e.what());
        }
        logLine(strprintf("ping failed more than %d times.  Connection was probably lost", numRetries));
        // The waits of the ping restarted the timer: stop it, so that pinging
        // ends until the next exchange or startTimer.
        if (hooks_.stopTimer) hooks_.stopTimer();
        publish(kTopicLostConnection);
    });
}

std::optional<int> SerialComm::getSignal() {
    // Errors of query are not caught here and pass to the caller; nullopt comes only from a reply
    // that cannot be read.
    const PingReading reading = readPingStat(query("ping -stat"));
    if (!reading.stat) {
        logLine("Couldn't figure out signal");
        return std::nullopt;
    }
    return reading.stat->signal;
}

std::optional<std::string> SerialComm::queryConnectionType() {
    std::string reply;
    try {
        reply = query("ping -stat");
    } catch (const TransportError&) {
        // A transport error gives no type instead of throwing, so updateConnectionType still
        // completes.
        return std::nullopt;
    }
    const PingReading reading = readPingStat(reply);
    if (!reading.stat) return std::nullopt;
    return std::string(reading.stat->direct ? "direct" : "radio");
}

void SerialComm::updateConnectionType() {
    const std::optional<std::string> type = queryConnectionType();
    // With no reply connectionType becomes empty, and then both isDirectConnection and isRadio
    // return false.
    connectionType = type ? *type : std::string();
    logLine("Updated connection type to: " + (type ? *type : std::string("None")));
}

bool SerialComm::isDirectConnection() const { return connectionType == "direct"; }

bool SerialComm::isRadio() const { return connectionType == "radio"; }

}  // namespace orva
