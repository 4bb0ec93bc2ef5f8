#include "Console.h"

#include <windows.h>

#include <io.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace cli {
namespace {

std::atomic<bool> gStop{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
    gStop = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process when this returns: give the command
        // time to finish its clean-up (port closed, partial file removed).
        Sleep(4000);
    }
    return TRUE;
}

// One line from standard input, read on a thread of its own so that the
// caller can stop waiting for it.
struct PendingLine {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::string line;
};

}  // namespace

void handleStopRequests() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

bool stopRequested() { return gStop.load(); }

bool stdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::optional<std::string> readAnswer() {
    auto pending = std::make_shared<PendingLine>();
    std::thread([pending] {
        std::string line;
        for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
            if (c != '\r') line += static_cast<char>(c);
        }
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->line = line;
        pending->finished = true;
        pending->done.notify_all();
    }).detach();  // a read that a stop left waiting ends with the process
    std::unique_lock<std::mutex> lock(pending->mutex);
    while (!stopRequested()) {
        if (pending->done.wait_for(lock, std::chrono::milliseconds(100), [&] { return pending->finished; }))
            return stopRequested() ? std::nullopt : std::optional<std::string>(pending->line);
    }
    return std::nullopt;
}

}  // namespace cli
