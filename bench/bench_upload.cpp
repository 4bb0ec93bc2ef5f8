// Upload benchmark: peak memory of sending a 7.9 MB attachment with the
// feedback form's multipart post to the support server on loopback. The file
// is streamed from disk, so the peak should stay within a few MB of the idle
// process. Not a test: it only reports.
#include "FeedbackScript.h"
#include "orvaLogging.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// Makes the peak figure start again from the present size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Server {
    pid_t pid = -1;
    std::string base;
};

Server startServer(const fs::path& dir) {
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, (dir / "server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = TQ60_SUPPORT_SERVER, db = (dir / "feedback.db").string();
    std::vector<std::string> args = {program, "--db", db, "--port", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Server s;
    if (posix_spawn(&s.pid, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') s.base += c;
    close(out[0]);
    return s;
}

}  // namespace

int main() {
    orva::setLogSink([](const std::string& line) { std::fprintf(stderr, "log: %s\n", line.c_str()); });
    const fs::path dir = fs::temp_directory_path() / ("tq60_bench_upload_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const size_t size = 7900000;
    {
        std::ofstream f(dir / "attachment.bin", std::ios::binary);
        std::string block(65536, '\0');
        unsigned x = 12345;
        for (size_t done = 0; done < size; done += block.size()) {
            for (char& ch : block) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
            f.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
        }
    }
    std::ofstream(dir / "default.log") << "2026-01-01::INFO::bench\n";
    Server server = startServer(dir);
    if (server.base.empty()) {
        std::fprintf(stderr, "the support server did not start\n");
        return 1;
    }

    orva::FeedbackValues values;
    values.name = "Bench";
    values.feedback = "7.9 MB attachment";
    orva::HttpOptions options = orva::scriptOptions();
    options.userAgent = "OrvaFeedbackObject bench";

    // Warm up: libraries loaded, TLS and resolver set up, as in a running utility.
    orva::callScriptMultipart(server.base, orva::kFeedbackScript,
                              orva::buildFeedbackForm(values, "bench", "bench", {(dir / "default.log").string()}),
                              options);

    values.file = (dir / "attachment.bin").string();
    const orva::FeedbackForm form =
        orva::buildFeedbackForm(values, "bench", "bench", {(dir / "default.log").string()});
    resetPeak();
    const long idleKb = statusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const orva::ScriptAnswer answer = orva::callScriptMultipart(server.base, orva::kFeedbackScript, form, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peakKb = statusKb("VmHWM");

    // The same measure around reading the file whole, to show what it would have cost.
    resetPeak();
    const long beforeReadKb = statusKb("VmRSS");
    long wholeKb = 0;
    {
        std::ifstream in(dir / "attachment.bin", std::ios::binary);
        std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        wholeKb = statusKb("VmHWM") - beforeReadKb;
    }

    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    fs::remove_all(dir);

    std::printf("attachment            %10.1f MB\n", size / 1e6);
    std::printf("answer                %s (status %ld)\n", answer.text.c_str(), answer.status);
    std::printf("elapsed               %10.2f s\n", seconds);
    std::printf("resident before       %10.1f MB\n", idleKb / 1024.0);
    std::printf("peak during upload    %10.1f MB\n", peakKb / 1024.0);
    std::printf("peak above idle       %10.1f MB\n", (peakKb - idleKb) / 1024.0);
    std::printf("(reading it whole     %10.1f MB above idle)\n", wholeKb / 1024.0);
    return orva::isScriptCompleted(answer.text) ? 0 : 1;
}
