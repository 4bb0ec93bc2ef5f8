// What the benchmark programs share: the process's memory figures and the
// support server started on a free loopback port.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace bench {

// A figure of /proc/self/status in kB ("VmRSS": now, "VmHWM": the peak).
inline long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

#ifdef TQ60_SUPPORT_SERVER
struct Server {
    pid_t pid = -1;
    std::string base;  // empty when it did not start
};

// Starts tq60-support-server with `args` and "--port 0", its standard error
// into `logFile`; returns once it has printed its address.
inline Server startSupportServer(std::vector<std::string> args, const std::string& logFile) {
    Server s;
    int out[2];
    if (::pipe(out) != 0) return s;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = TQ60_SUPPORT_SERVER;
    args.insert(args.begin(), program);
    args.insert(args.end(), {"--port", "0"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool started = posix_spawn(&s.pid, program.c_str(), &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    char c;
    while (started && ::read(out[0], &c, 1) == 1 && c != '\n') s.base += c;
    ::close(out[0]);
    return s;
}

#endif

}  // namespace bench
