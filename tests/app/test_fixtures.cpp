// The simulated TQ-60's 40 measurement sets (what the demo holds), kept in
// tests/fixtures/sets40.raw, and the .csv and .txt files the utility writes
// from them, kept beside it: a change of the conversion shows up as a
// readable diff of these files. Run with TQ60_UPDATE_FIXTURES=1 to write
// them anew after a change that is meant (then read the diff).
#include "GenOutputTable.h"
#include "RecordGenerator.h"
#include "TestPaths.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::slurp;

const fs::path kFixtures = testpaths::kFixtures;

bool updating() {
    const char* update = std::getenv("TQ60_UPDATE_FIXTURES");
    return update && std::string(update) == "1";
}

// The same bytes as the fixture, or the fixture written when updating.
void expectFixture(const std::string& name, const std::string& bytes) {
    if (updating()) testsupport::writeFile(kFixtures / name, bytes);
    EXPECT_TRUE(slurp(kFixtures / name) == bytes)
        << name << " differs from what the utility writes now: run the test with TQ60_UPDATE_FIXTURES=1 "
        << "and read the diff of tests/fixtures";
}

class Fixtures : public testsupport::TempDirTest {};

TEST_F(Fixtures, TheSimulatorHoldsTheFortySetsOfTheFixture) {
    std::string raw;
    for (const std::string& line : tq60sim::generateSets(40)) raw += line + "\n";
    expectFixture("sets40.raw", raw);
}

TEST_F(Fixtures, FilesWrittenFromTheFortySetsAreTheFixtures) {
    // The C locale: the regional date format is the built-in one.
    ::setenv("LC_ALL", "C", 1);
    const std::vector<std::string> lines = tq60sim::loadRecordFile((kFixtures / "sets40.raw").string());
    ASSERT_FALSE(lines.empty());
    struct Case {
        const char* name;
        const char* timeFormat;
        bool headers;
    };
    const Case cases[] = {
        {"sets40-24h.csv", tq60::kTimeFormat24h, true},
        {"sets40-12h-nolabels.csv", tq60::kTimeFormat12h, false},
        {"sets40-regional.txt", tq60::kTimeFormatRegional, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tq60::ConvertResult result = tq60::GenOutputTable(lines, path(c.name), c.timeFormat, c.headers);
        EXPECT_EQ(result.converted, static_cast<int>(lines.size()));
        expectFixture(c.name, slurp(path(c.name)));
    }
}

}  // namespace
