// Conversion benchmark: 65,000 record lines (ABV, BLW and SUM sets) to .xls,
// .csv and .txt with GenOutputTable, and the same workbook written by
// python3-xlwt. Prints times, our time as a ratio of xlwt's, and peak memory.
// Usage: bench_convert [python] [xlwt_convert.py] [work folder]
#include "BenchLines.h"
#include "GenOutputTable.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A time of -1 marks a run that failed or did not report.
struct Run {
    double seconds = -1;  // wall clock
    double cpu = -1;      // user + system
    long peakKb = 0;
};

double cpuOf(const struct rusage& ru) {
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// Runs fn in a child process so each figure has its own peak memory. The
// times cover fn alone (as xlwt's cover its conversion and save alone); the
// child reports them through a pipe.
template <class Fn>
Run inChild(Fn fn) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    // In the child, only the work of fn is timed, and CPU is the change in user plus system time
    // from getrusage.
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        struct rusage before {
        }, after{};
        getrusage(RUSAGE_SELF, &before);
        auto t0 = std::chrono::steady_clock::now();
        bool ok = fn();
        double times[2] = {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0};
        getrusage(RUSAGE_SELF, &after);
        times[1] = cpuOf(after) - cpuOf(before);
        ssize_t n = write(fds[1], times, sizeof times);
        // The exit status is 0 only if fn succeeded and both doubles went through the pipe whole;
        // _exit skips the exit handlers the child inherited.
        _exit(ok && n == ssize_t(sizeof times) ? 0 : 1);
    }
    close(fds[1]);
    double times[2] = {-1, -1};
    ssize_t got = read(fds[0], times, sizeof times);
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    // The rusage from wait4 is the child's, so ru_maxrss is that child's peak in kB.
    wait4(pid, &status, 0, &ru);
    Run r;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == ssize_t(sizeof times)) {
        r.seconds = times[0];
        r.cpu = times[1];
    }
    r.peakKb = ru.ru_maxrss;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::string python = argc > 1 ? argv[1] : "/usr/bin/python3";
    std::string script = argc > 2 ? argv[2] : "bench/xlwt_convert.py";
    fs::path dir = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "tq60_bench_convert";
    fs::create_directories(dir);
    const int kLines = 65000;
    const std::vector<std::string> lines = benchRecordLines(kLines);
    {
        std::ofstream out(dir / "lines.txt", std::ios::binary);
        for (const auto& l : lines) out << l << '\n';
    }
    std::printf("record lines: %d\n", kLines);

    Run ours[3];
    const char* exts[3] = {"xls", "csv", "txt"};
    for (int i = 0; i < 3; ++i) {
        std::string out = (dir / (std::string("ours.") + exts[i])).string();
        for (int rep = 0; rep < 3; ++rep) {  // best of three: the machine is shared
            Run r = inChild([&] {
                auto res = tq60::GenOutputTable(lines, out, tq60::kTimeFormat12h, true);
                // A run counts as success only if every one of the 65,000 lines was converted.
                return res.converted == kLines;
            });
            if (r.seconds < 0) {
                std::printf("ours  .%s: failed\n", exts[i]);
                return 1;
            }
            // The first repeat replaces the -1 defaults; later repeats keep the lowest wall and
            // CPU times and the highest peak.
            if (rep == 0 || r.seconds < ours[i].seconds) ours[i].seconds = r.seconds;
            if (rep == 0 || r.cpu < ours[i].cpu) ours[i].cpu = r.cpu;
            ours[i].peakKb = std::max(ours[i].peakKb, r.peakKb);
        }
        std::printf("ours  .%s: %.3f s wall, %.3f s CPU, peak memory %.1f MB, file %.1f MB\n", exts[i], ours[i].seconds,
                    ours[i].cpu, ours[i].peakKb / 1024.0, fs::file_size(out) / 1048576.0);
    }

    // python3-xlwt in its own process; its peak memory comes from wait4.
    const std::string linesPath = (dir / "lines.txt").string(), xlwtPath = (dir / "xlwt.xls").string();
    int fds[2];
    if (pipe(fds) != 0) return 1;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // The child's standard output goes into the pipe so the script's printed timings can be
        // read; 127 reports a failed exec.
        dup2(fds[1], 1);
        close(fds[0]);
        execl(python.c_str(), python.c_str(), script.c_str(), linesPath.c_str(), xlwtPath.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buf[256];
    // Reads until end of file, that is, until the child closes its output.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) output.append(buf, n);
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    Run xlwt;
    // This wall time also counts interpreter start-up, unlike the script's own figure.
    xlwt.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    xlwt.peakKb = ru.ru_maxrss;
    double xlwtSeconds = -1;
    std::size_t at = output.find("xlwt_seconds=");
    // 13 is the length of "xlwt_seconds=", so the number parsed is the one that follows it.
    if (at != std::string::npos) xlwtSeconds = std::atof(output.c_str() + at + 13);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || xlwtSeconds <= 0) {
        std::printf("xlwt  .xls: failed (%s %s)\n", python.c_str(), script.c_str());
        return 1;
    }
    double xlwtCpu = -1;
    at = output.find("xlwt_cpu=");
    // 9 is the length of "xlwt_cpu=".
    if (at != std::string::npos) xlwtCpu = std::atof(output.c_str() + at + 9);
    std::printf(
        "xlwt  .xls: %.3f s wall, %.3f s CPU converting and saving (%.3f s wall with interpreter start), "
        "peak memory %.1f MB\n",
        xlwtSeconds, xlwtCpu, xlwt.seconds, xlwt.peakKb / 1024.0);
    // Each ratio is given both ways: ours over xlwt, and how many times as long xlwt takes.
    std::printf("ratio ours/xlwt (.xls): wall %.4f (xlwt %.1f times as long), CPU %.4f (xlwt %.1f times as long)\n",
                ours[0].seconds / xlwtSeconds, xlwtSeconds / ours[0].seconds, ours[0].cpu / xlwtCpu,
                xlwtCpu / ours[0].cpu);
    return 0;
}
