// Record lines for the benchmarks: sets of 2 readings above, 8 below and
// their summary, as the instrument sends them, with the same values each run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Uses a fixed-seed linear congruential generator, so every run yields identical lines. Each set
// is 10 readings followed by a SUM line, and a count that ends inside a set stops without its SUM.
inline std::vector<std::string> benchRecordLines(int count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    unsigned seed = 12345;
    auto rnd = [&](double lo, double hi) {
        seed = seed * 1103515245u + 12345u;
        // Takes the bits above bit 8, keeps 100000 steps, and scales them into [lo, hi).
        return lo + (hi - lo) * ((seed >> 8) % 100000) / 100000.0;
    };
    long t = 323952597;
    int id = 1;
    char buf[256];
    while (int(lines.size()) < count) {
        int first = id;
        double above = 0, below = 0;
        for (int i = 0; i < 10 && int(lines.size()) < count; ++i) {
            bool abv = i < 2;
            double base = abv ? rnd(900, 1800) : rnd(20, 600);
            (abv ? above : below) += base;
            int n = std::snprintf(buf, sizeof buf, "%d,%s,%ld", id++, abv ? "ABV" : "BLW", t++);
            for (int s = 0; s < 8; ++s) n += std::snprintf(buf + n, sizeof buf - n, ",%.2f", base * rnd(0.9, 1.1));
            // The tenth field is 0 for ABV lines and random for BLW lines.
            std::snprintf(buf + n, sizeof buf - n, ",%.2f", abv ? 0.0 : rnd(0, 2000));
            lines.push_back(buf);
        }
        if (int(lines.size()) >= count) break;
        // Sums become the means of the 2 ABV and 8 BLW bases, and tau is their ratio; one sum id
        // in three gets a note.
        above /= 2, below /= 8;
        double tau = below / above;
        const int sumId = id++;
        std::snprintf(buf, sizeof buf, "%d,SUM,%ld,%.2f,%.2f,%.3f,%.2f,%.2f,%.2f,%d,%d,%d,%d,%s", sumId, t++, above,
                      below, tau, rnd(0.1, 6), rnd(0.5, 2), rnd(0.1, 0.9), int(rnd(0, 80)), first, int(rnd(-60, 70)),
                      int(rnd(-180, 180)), sumId % 3 ? "" : "Plot north");
        lines.push_back(buf);
        t += 60;
    }
    return lines;
}
