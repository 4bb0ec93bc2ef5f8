// Realistic TQ-60 record lines: measurement sets of ABV and BLW readings, each
// closed by its SUM record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tq60sim {

struct GeneratorOptions {
    std::uint32_t seed = 1;
    int firstId = 1;
    std::int64_t startTime = 323952597;  // device seconds of the first record
    int readingsPerSetMin = 3;           // ABV and BLW readings before each SUM
    int readingsPerSetMax = 9;
};

// `sets` complete measurement sets.
std::vector<std::string> generateSets(int sets, const GeneratorOptions& options = {});

// Exactly `count` record lines: complete sets, the last one cut short when the
// count ends inside it (a set still being measured).
std::vector<std::string> generateRecords(int count, const GeneratorOptions& options = {});

// Record lines of a file, one a line; blank lines are skipped, CR LF accepted.
// Throws std::runtime_error when the file cannot be read.
std::vector<std::string> loadRecordFile(const std::string& path);

}  // namespace tq60sim
