// Memory of reading record files for the data viewer: 1,000,000 record lines
// (sets of ABV, BLW and SUM records, as the instrument sends them) read as the
// viewer reads them, with the tables it shows. Prints the file's size, the
// time, and the peak memory above the process before reading, in a process of
// its own. No display needed.
// Usage: bench_record_memory [work folder]     (or: bench_record_memory --read FILE)
#include "BenchSupport.h"
#include "RecordFile.h"
#include "RecordGenerator.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 1000000;

using bench::statusKb;

int readAndMeasure(const std::string& path) {
    const long baseKb = statusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const tq60::RecordFile file = tq60::readRecordFile(path, tq60::kTimeFormat12h);
    // The tables as the viewer's grids show them.
    const auto summary = tq60::viewedTable(*file.tables.summary);
    const auto all = tq60::viewedTable(*file.tables.all);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fileMb = static_cast<double>(fs::file_size(path)) / 1e6;
    const double aboveMb = static_cast<double>(statusKb("VmHWM") - baseKb) * 1024 / 1e6;
    std::printf("%d record lines, %d summaries, %zu unreadable; file %.1f MB\n", all->GetNumberRows(),
                summary->GetNumberRows(), file.unread.size(), fileMb);
    std::printf("  read and build        %8.2f s\n", took);
    std::printf("  peak memory above the process before reading  %8.1f MB  (%.1f times the file)\n", aboveMb,
                aboveMb / fileMb);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read") return readAndMeasure(argv[2]);
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tq60_bench_record_memory";
    fs::create_directories(dir);
    const std::string raw = (dir / "records.raw").string();
    {
        std::ofstream out(raw, std::ios::binary);
        for (const auto& l : tq60sim::generateRecords(kRecords)) out << l << '\n';
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/proc/self/exe", argv[0], "--read", raw.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    fs::remove_all(dir);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
