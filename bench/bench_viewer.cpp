// Data viewer benchmark: opens a file of 65,000 records (as raw record lines,
// and as the .csv the utility writes) in the viewer and prints the time until
// the window is on the screen, the time of a scroll step of the all-records
// grid, and the process's peak memory. Each file is opened in a process of its
// own, so that each peak is its own. Needs a display (run it under xvfb-run).
// Usage: bench_viewer [work folder]          (or: bench_viewer --open FILE)
#include "DataViewer.h"
#include "GenOutputTable.h"
#include "RecordGenerator.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/app.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/notebook.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 65000;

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

    const double start = now();
    tq60::DataViewer* viewer = tq60::DataViewer::openFile(nullptr, path, tq60::kTimeFormat12h);
    if (!viewer) return 1;
    const double built = now();
    while (!viewer->IsShownOnScreen()) wxYield();
    viewer->Update();
    wxYield();
    const double shown = now();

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
        "%-4s %6d records: open %.2f s (read and build %.2f s, on the screen %.2f s); scroll step %.1f ms; "
        "peak memory %.0f MB (%.0f MB more than before opening)\n",
        path.substr(path.rfind('.') + 1).c_str(), grid->GetNumberRows(), shown - start, built - start, shown - built,
        (scrolled - scrollStart) / steps * 1000, statusKb("VmHWM:") / 1024.0, (statusKb("VmHWM:") - baseKb) / 1024.0);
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
    const std::vector<std::string> lines = tq60sim::generateRecords(kRecords);
    const std::string raw = (dir / "records.raw").string(), csv = (dir / "records.csv").string();
    {
        std::ofstream out(raw, std::ios::binary);
        for (const auto& l : lines) out << l << '\n';
    }
    tq60::GenOutputTable(lines, csv, tq60::kTimeFormat12h, true);
    std::printf("Opening %d records in the data viewer (%.1f MB raw, %.1f MB csv):\n", kRecords,
                fs::file_size(raw) / 1e6, fs::file_size(csv) / 1e6);
    std::fflush(stdout);
    int failures = 0;
    for (const std::string& file : {raw, csv}) {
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
