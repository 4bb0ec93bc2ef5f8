// Data viewer benchmark: opens files of records in the viewer, as File, Open
// Record File does: 65,000 records as raw record lines and as the .csv the
// utility writes, and 1,000,000 records as raw record lines and as an .xlsx
// workbook. Prints the time until the first rows are on the screen, the
// longest time the window served no events meanwhile (frozen), the time of a
// scroll step of the all-records grid, and the process's peak memory. Each
// file is opened in a process of its own, so that each peak is its own. Needs
// a display (run it under xvfb-run).
// Usage: bench_viewer [work folder]          (or: bench_viewer --open FILE)
#include "DataViewer.h"
#include "GenOutputTable.h"
#include "RecordGenerator.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/notebook.h>
#include <wx/timer.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 65000;
constexpr int kManyRecords = 1000000;

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A field of /proc/self/status in kB (VmRSS: now, VmHWM: peak).
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

int openAndMeasure(const std::string& path) {
    wxApp::SetInstance(new wxApp());
    int argc = 1;
    char name[] = "bench_viewer";
    char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "bench_viewer: no display (run it under xvfb-run)\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    const long baseKb = statusKb("VmRSS:");

    // A timer of 10 ms tells how long the window served no events.
    double lastTick = now(), frozen = 0;
    wxTimer ticks;
    ticks.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        frozen = std::max(frozen, now() - lastTick);
        lastTick = now();
    });
    ticks.Start(10);
    const double start = now();
    lastTick = start;
    tq60::DataViewer* viewer = tq60::DataViewer::openFile(nullptr, path, tq60::kTimeFormat12h);
    if (!viewer) return 1;
    const double built = now();
    frozen = std::max(frozen, built - lastTick);
    while (!viewer->IsShownOnScreen()) wxYield();
    viewer->Update();
    wxYield();
    const double shown = now();
    ticks.Stop();

    // Page by page through the all-records grid, each step painted at once.
    viewer->notebook->SetSelection(1);
    wxYield();
    wxGrid* grid = viewer->allGrid;
    int xUnit = 1, yUnit = 1;
    grid->GetScrollPixelsPerUnit(&xUnit, &yUnit);
    const int page = std::max(1, grid->GetGridWindow()->GetClientSize().y / std::max(1, yUnit));
    const int steps = 200;
    const double scrollStart = now();
    for (int i = 1; i <= steps; ++i) {
        grid->Scroll(0, i * page * 97 % (grid->GetNumberRows() * grid->GetDefaultRowSize() / std::max(1, yUnit)));
        grid->Update();
    }
    const double scrolled = now();

    std::printf(
        "%-4s %7d records: first rows shown after %.2f s (read and build %.2f s, on the screen %.2f s), "
        "window frozen at most %.2f s; scroll step %.1f ms; peak memory %.0f MB (%.0f MB more than before "
        "opening)\n",
        path.substr(path.rfind('.') + 1).c_str(), grid->GetNumberRows(), shown - start, built - start, shown - built,
        frozen, (scrolled - scrollStart) / steps * 1000, statusKb("VmHWM:") / 1024.0,
        (statusKb("VmHWM:") - baseKb) / 1024.0);
    viewer->Destroy();
    wxTheApp->ProcessIdle();
    wxEntryCleanup();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--open") return openAndMeasure(argv[2]);

    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tq60_bench_viewer";
    fs::create_directories(dir);
    std::vector<std::string> files;
    for (int count : {kRecords, kManyRecords}) {
        const std::vector<std::string> lines = tq60sim::generateRecords(count);
        const std::string stem = (dir / ("records" + std::to_string(count))).string();
        const std::string raw = stem + ".raw", other = stem + (count == kRecords ? ".csv" : ".xlsx");
        {
            std::ofstream out(raw, std::ios::binary);
            for (const auto& l : lines) out << l << '\n';
        }
        tq60::GenOutputTable(lines, other, tq60::kTimeFormat12h, true);
        std::printf("%d records: %.1f MB raw, %.1f MB %s\n", count, fs::file_size(raw) / 1e6,
                    fs::file_size(other) / 1e6, other.substr(other.rfind('.') + 1).c_str());
        files.push_back(raw);
        files.push_back(other);
    }
    std::printf("Opening them in the data viewer:\n");
    std::fflush(stdout);
    int failures = 0;
    for (const std::string& file : files) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/proc/self/exe", argv[0], "--open", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    fs::remove_all(dir);
    return failures ? 1 : 0;
}
