// Workbook benchmark: 60,456 record lines, then 71,415 with an annotation on
// every summary record, each written as our .xlsx workbook (the sheets' XML
// streamed into the zip package), as our .xls workbook, and as the same .xlsx
// workbook by python3-openpyxl in its write-only mode. Each
// writer runs in a fresh process that reads the record lines from a file, so
// each peak memory is its own. Prints times, ratios and peak memory.
// Usage: bench_xlsx [python] [openpyxl_convert.py] [work folder]
//        bench_xlsx --write LINES_FILE OUT   (one conversion; prints its times)
#include "BenchLines.h"
#include "GenOutputTable.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 60456;
constexpr int kAnnotatedRecords = 71415;

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The child's side: reads the lines, converts and writes, prints the times.
int writeOnce(const char* linesPath, const char* out) {
    // Each line in a string of its own size, as a download hands them over.
    std::vector<std::string> lines;
    {
        std::ifstream in(linesPath, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t p = 0, e; p < text.size(); p = e + 1) {
            e = text.find('\n', p);
            if (e == std::string::npos) e = text.size();
            lines.emplace_back(text, p, e - p);
        }
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds();
    const auto result = tq60::GenOutputTable(lines, out, tq60::kTimeFormat12h, true);
    std::printf("seconds=%.6f\ncpu=%.6f\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), cpuSeconds() - c0);
    return result.converted == int(lines.size()) ? 0 : 1;
}

struct Run {
    double seconds = -1, cpu = -1;
    long peakKb = 0;
};

double valueOf(const std::string& output, const std::string& key) {
    std::size_t at = output.find(key + "=");
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + key.size() + 1);
}

// Runs a program, collects what it prints and its peak memory.
Run runChild(const std::vector<std::string>& argv, const std::string& prefix) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) output.append(buf, n);
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    Run r;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        r.seconds = valueOf(output, prefix + "seconds");
        r.cpu = valueOf(output, prefix + "cpu");
    }
    r.peakKb = ru.ru_maxrss;
    return r;
}

// Best time of three (the machine is shared), highest peak.
Run bestOfThree(const std::vector<std::string>& argv, const std::string& prefix) {
    Run best;
    for (int rep = 0; rep < 3; ++rep) {
        Run r = runChild(argv, prefix);
        if (r.seconds < 0) return r;
        if (best.seconds < 0 || r.seconds < best.seconds) best.seconds = r.seconds;
        if (best.cpu < 0 || r.cpu < best.cpu) best.cpu = r.cpu;
        best.peakKb = std::max(best.peakKb, r.peakKb);
    }
    return best;
}

void print(const char* what, const Run& r, const fs::path& file) {
    std::printf("%-22s %.3f s wall, %.3f s CPU, peak memory %.1f MB, file %.1f MB\n", what, r.seconds, r.cpu,
                r.peakKb / 1024.0, fs::exists(file) ? fs::file_size(file) / 1048576.0 : 0.0);
}

// Every summary record with an annotation (the usual lines give one in three
// the same short one): text cells of some length, quotes, a comma and a
// character outside ASCII.
std::vector<std::string> annotated(std::vector<std::string> lines) {
    int n = 0;
    for (auto& line : lines) {
        if (line.find(",SUM,") == std::string::npos) continue;
        line.erase(line.rfind(',') + 1);
        line += "Plot \"B" + std::to_string(++n % 40) + "\", transect north of the Z\xC3\xBCrich road, clear sky";
    }
    return lines;
}

std::string writeLines(const fs::path& path, const std::vector<std::string>& lines, std::size_t count) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) out << lines[i] << '\n';
    return path.string();
}

// Our .xlsx and .xls and openpyxl's .xlsx of the same lines (the .xls of the
// first 65,535 when there are more: the ratio is then per record); false
// when a run failed.
bool compare(const std::string& name, const std::vector<std::string>& lines, const fs::path& dir,
             const std::string& python, const std::string& script) {
    constexpr std::size_t kXlsRecords = 65535;
    const std::string linesPath = writeLines(dir / (name + ".txt"), lines, lines.size());
    const std::size_t xlsCount = std::min(lines.size(), kXlsRecords);
    const std::string xlsLinesPath =
        xlsCount == lines.size() ? linesPath : writeLines(dir / (name + "-xls.txt"), lines, xlsCount);
    std::printf("\n%s: %zu record lines\n", name.c_str(), lines.size());
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path xlsx = dir / (name + ".xlsx"), xls = dir / (name + ".xls"), theirs = dir / (name + "-openpyxl.xlsx");
    const Run ourXlsx = bestOfThree({self, "--write", linesPath, xlsx.string()}, "");
    const Run ourXls = bestOfThree({self, "--write", xlsLinesPath, xls.string()}, "");
    const Run openpyxl = runChild({python, script, linesPath, theirs.string()}, "openpyxl_");
    if (ourXlsx.seconds < 0 || ourXls.seconds < 0 || openpyxl.seconds < 0) {
        std::printf("a run failed (ours .xlsx %.3f, ours .xls %.3f, openpyxl %.3f)\n", ourXlsx.seconds, ourXls.seconds,
                    openpyxl.seconds);
        return false;
    }
    print("ours .xlsx", ourXlsx, xlsx);
    print(xlsCount == lines.size() ? "ours .xls" : "ours .xls (65,535)", ourXls, xls);
    print("openpyxl write-only", openpyxl, theirs);
    const double perRecord = double(xlsCount) / double(lines.size());
    std::printf(".xlsx takes %.1f times as long as .xls%s (wall; %.1f times the CPU); target at most 3\n",
                ourXlsx.seconds * perRecord / ourXls.seconds, xlsCount == lines.size() ? "" : " a record",
                ourXlsx.cpu * perRecord / ourXls.cpu);
    std::printf("openpyxl takes %.1f times as long as ours (.xlsx, wall; %.1f times the CPU); target at least 10\n",
                openpyxl.seconds / ourXlsx.seconds, openpyxl.cpu / ourXlsx.cpu);
    std::printf("ours .xlsx peak %.1f MB; target under 40 MB\n", ourXlsx.peakKb / 1024.0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--write") return writeOnce(argv[2], argv[3]);
    const std::string python = argc > 1 ? argv[1] : "/usr/bin/python3";
    const std::string script = argc > 2 ? argv[2] : "bench/openpyxl_convert.py";
    const fs::path dir = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "tq60_bench_xlsx";
    fs::create_directories(dir);
    const bool ok = compare("records", benchRecordLines(kRecords), dir, python, script) &&
                    compare("annotated", annotated(benchRecordLines(kAnnotatedRecords)), dir, python, script);
    return ok ? 0 : 1;
}
