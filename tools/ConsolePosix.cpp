/*
 * Turns SIGINT, SIGTERM and SIGHUP into one atomic stop flag and reads a typed answer one byte at
 * a time. Before each poll it checks the flag, and it gives up with nothing once a stop is seen.
 */
#include "Console.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <unistd.h>

namespace cli {
namespace {

// Atomic, since the signal handler writes it while other code reads it.
std::atomic<bool> gStop{false};

void onStopSignal(int) { gStop = true; }

}  // namespace

void handleStopRequests() {
    // Without SA_RESTART: a signal also ends a wait for an answer at a prompt.
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &stop, nullptr);
}

bool stopRequested() { return gStop.load(); }

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::optional<std::string> readAnswer() {
    std::string line;
    while (!stopRequested()) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        // The 100 ms timeout rechecks the flag even when a signal lands between the check and
        // poll.
        const int ready = ::poll(&in, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return line;
        if (ready == 0) continue;
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of input or a read error returns the partial line typed so far.
        if (n <= 0 || c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

}  // namespace cli
