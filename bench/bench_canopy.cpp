// The canopy analysis of 60,000 summary records (sets of 2 readings above and
// 8 below): the sets taken from the record tables, the recomputation with
// each kind of clock zone, and the tables the viewer and the files show.
#include "BenchLines.h"
#include "CanopyAnalysis.h"
#include "CanopyTables.h"

#include <chrono>
#include <cstdio>

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    constexpr int kSummaries = 60000;
    // Eleven lines per summary, 10 readings and a SUM, give 660,000 lines and 60,000 sets.
    const std::vector<std::string> lines = benchRecordLines(kSummaries * 11);
    const tq60::OutputTables tables = tq60::buildOutputTables(lines, tq60::kTimeFormat24h, true);

    auto start = std::chrono::steady_clock::now();
    const std::vector<tq60::CanopySet> sets = tq60::canopySets(tables);
    std::printf("%zu summary records (%zu records): sets taken from the tables in %.3f s\n", sets.size(), lines.size(),
                since(start));

    struct Zone {
        const char* what;
        canopy::ClockZone zone;
    };
    // The default zone is the computer's own; the offset one is given in minutes, with -420
    // meaning -07:00.
    const Zone zones[] = {
        {"this computer's zone", {}},
        {"UTC offset -07:00", {canopy::ClockZone::Kind::UtcOffset, -420, ""}},
        {"zone Europe/Madrid", {canopy::ClockZone::Kind::Named, 0, "Europe/Madrid"}},
    };
    tq60::CanopyParameters p;
    tq60::CanopyAnalysis analysis;
    for (const Zone& z : zones) {
        p.clock = z.zone;
        double best = 1e9;
        // Each zone keeps its fastest of three runs, so one slow run does not skew the figure.
        for (int run = 0; run < 3; ++run) {
            start = std::chrono::steady_clock::now();
            analysis = tq60::analyseCanopy(sets, p);
            best = std::min(best, since(start));
        }
        std::printf("recomputation (%s): %.3f s (best of 3), %zu plots\n", z.what, best, analysis.plots.size());
    }
    start = std::chrono::steady_clock::now();
    // The tables come from the analysis left by the last zone in the loop, Europe/Madrid.
    const tq60::CanopyTables shown = tq60::canopyTables(sets, analysis, p, tq60::dateNumFormat(tq60::kTimeFormat24h));
    std::printf("Canopy, Plots and Parameters tables: %.3f s (%d rows)\n", since(start), shown.canopy->GetNumberRows());
    return 0;
}
