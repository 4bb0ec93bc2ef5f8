/*
 * Builds realistic instrument record lines from a seeded std::mt19937, so the same seed and
 * options repeat the same lines, and reads record lines back from a file. A Generator carries the
 * running record id and device time from one set to the next. generateSets and generateRecords
 * each make a fresh Generator and call readingsForNextSet and then set in turn. loadRecordFile
 * only trims each line and does not parse it.
 */
#include "RecordGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

namespace tq60sim {
namespace {

// Formats one double with a printf pattern; snprintf cuts any result longer than 63 characters.
std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

class Generator {
public:
    explicit Generator(const GeneratorOptions& o) : o_(o), rng_(o.seed), id_(o.firstId), time_(o.startTime) {}

    // One set of `readings` ABV/BLW lines, and its SUM line when `withSum`.
    void set(int readings, bool withSum, std::vector<std::string>& out) {
        std::uniform_real_distribution<double> uni(0.0, 1.0);
        const double above = 900 + 1300 * uni(rng_);            // clear-sky PAR, umol m-2 s-1
        const double cover = 0.05 + 0.75 * uni(rng_);           // fraction of light the canopy lets through
        const double zenith = std::round(15 + 55 * uni(rng_));  // sun's zenith angle
        const int rawId = id_;
        double sumAbove = 0, sumBelow = 0;
        int nAbove = 0, nBelow = 0;
        for (int i = 0; i < readings; ++i) {
            // The first reading of a set is always ABV, so avgAbove below has at least one sample;
            // each later reading is ABV with a chance of 0.2.
            const bool isAbove = i == 0 || uni(rng_) < 0.2;
            // Each reading line is id, ABV or BLW, and time, followed by eight segment levels and
            // one external level, each with two decimals.
            std::string line = std::to_string(id_++) + (isAbove ? ",ABV," : ",BLW,") + std::to_string(time_);
            double segSum = 0;
            for (int s = 0; s < 8; ++s) {
                double level = isAbove ? above * (0.97 + 0.06 * uni(rng_))
                                       : above * cover * (0.3 + 1.4 * uni(rng_) * uni(rng_) + 0.3 * uni(rng_));
                segSum += level;
                line += "," + fmt("%.2f", level);
            }
            const double external = above * (0.98 + 0.04 * uni(rng_));
            line += "," + fmt("%.2f", external);
            out.push_back(line);
            (isAbove ? sumAbove : sumBelow) += segSum / 8;
            (isAbove ? nAbove : nBelow) += 1;
            // Each reading moves the device time on by 2 to 7 seconds.
            time_ += 2 + static_cast<int>(6 * uni(rng_));
        }
        // A set that is cut short ends here without its SUM line, which is what generateRecords
        // needs for a final partial set.
        if (!withSum) return;
        const double avgAbove = sumAbove / std::max(1, nAbove);
        // With no BLW readings, the below average equals the above one, so tau becomes 1 and lai
        // becomes 0.
        const double avgBelow = nBelow ? sumBelow / nBelow : avgAbove;
        const double tau = std::min(1.0, avgBelow / avgAbove);
        const double chi = 0.5 + 1.5 * uni(rng_);
        const double k = std::sqrt(chi * chi + std::pow(std::tan(zenith * 3.14159265358979 / 180), 2)) /
                         (chi + 1.774 * std::pow(chi + 1.182, -0.733));
        // tau is floored at 0.001 and k at 0.1 so that the logarithm and the division stay finite;
        // for example, tau 0.2 with k 0.8 gives lai of about 2.01.
        const double lai = std::max(0.0, -std::log(std::max(tau, 1e-3)) / std::max(k, 0.1));
        const double fb = 0.4 + 0.5 * uni(rng_);
        // Three of the seven notes are empty, so roughly three SUM lines in seven end with an
        // empty last field.
        static const char* notes[] = {"", "", "", "plot A", "north row", "irrigated", "check"};
        // A SUM line holds id, SUM, time, the above and below averages, tau, lai, chi, fb, zenith,
        // the first reading's id, latitude, longitude and a note.
        std::string line = std::to_string(id_++) + ",SUM," + std::to_string(time_) + "," + fmt("%.2f", avgAbove) + "," +
                           fmt("%.2f", avgBelow) + "," + fmt("%.3f", tau) + "," + fmt("%.2f", lai) + "," +
                           fmt("%.2f", chi) + "," + fmt("%.2f", fb) + "," + fmt("%.0f", zenith) + "," +
                           std::to_string(rawId) + "," + std::to_string(latitude_) + "," + std::to_string(longitude_) +
                           "," + notes[rng_() % 7];
        out.push_back(line);
        // A gap of 60 to 659 seconds separates one set from the next.
        time_ += 60 + static_cast<int>(600 * uni(rng_));
    }

    int readingsForNextSet() {
        // A maximum below the minimum is raised to the minimum, so every set then has
        // readingsPerSetMin readings.
        std::uniform_int_distribution<int> d(o_.readingsPerSetMin,
                                             std::max(o_.readingsPerSetMin, o_.readingsPerSetMax));
        return d(rng_);
    }

private:
    GeneratorOptions o_;
    std::mt19937 rng_;
    int id_;
    std::int64_t time_;
    int latitude_ = 47;
    int longitude_ = -117;
};

}  // namespace

std::vector<std::string> generateSets(int sets, const GeneratorOptions& options) {
    Generator g(options);
    std::vector<std::string> out;
    for (int i = 0; i < sets; ++i) g.set(g.readingsForNextSet(), true, out);
    return out;
}

std::vector<std::string> generateRecords(int count, const GeneratorOptions& options) {
    Generator g(options);
    std::vector<std::string> out;
    while (static_cast<int>(out.size()) < count) {
        const int left = count - static_cast<int>(out.size());
        const int readings = g.readingsForNextSet();
        // A set fits only if its readings plus its SUM line fit in what is left; otherwise the
        // rest is filled by a set without SUM, so the total is exactly count. For example, count
        // 10 with draws of 6 and then 5 gives 7 lines, then 3 left, so 3 readings and no SUM.
        if (readings + 1 <= left) g.set(readings, true, out);
        else g.set(left, false, out);
    }
    return out;
}

std::vector<std::string> loadRecordFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read record file " + path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos) continue;
        out.push_back(line.substr(b));
    }
    return out;
}

}  // namespace tq60sim
