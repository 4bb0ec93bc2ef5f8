// tq60-cli analyse against an independent computation from the published
// equations (tests/app/canopy_reference.py, in Python with its own zone data).
#include "TestPaths.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testsupport::ProcessRun;

// run starts a program with dir_ given to runProgram. reference runs the Python reference script
// with the given arguments after it.
class CliAnalyse : public testsupport::ScratchHomeTest {
protected:
    ProcessRun run(const std::string& program, std::vector<std::string> args) {
        return testsupport::runProgram(program, std::move(args), dir_);
    }
    ProcessRun reference(std::vector<std::string> args) {
        args.insert(args.begin(), testpaths::kCanopyReferenceScript);
        return run(testpaths::kPython, std::move(args));
    }
};

}  // namespace

TEST_F(CliAnalyse, MatchesTheReferenceComputation) {
    const std::string raw = path("records.raw");
    // The reference script writes records.raw. The "7" is passed to it unchanged.
    ASSERT_EQ(reference({"generate", raw, "7"}).code, 0);
    struct Case {
        std::vector<std::string> options;
    };
    // The cases cover a named zone, a fixed offset with a location, chi or mean leaf angle,
    // absorptivity and beam fraction.
    const std::vector<Case> cases = {
        {{"--time-zone", "Europe/Madrid", "--chi", "1.5", "--absorptivity", "0.85"}},
        {{"--mean-leaf-angle", "30", "--utc-offset", "-05:30", "--latitude", "41.65", "--longitude", "-0.88",
          "--beam-fraction", "0.4"}},
        {{"--time-zone", "Australia/Sydney", "--chi", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1]);
        std::vector<std::string> args = {"analyse", raw, path("canopy.csv"), "--plots", path("plots.csv")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessRun cli = run(testpaths::kCli, args);
        ASSERT_EQ(cli.code, 0) << cli.err;
        EXPECT_NE(cli.err.find("Analysed 60 summary records of " + raw), std::string::npos) << cli.err;
        // The reference recomputes the figures from the raw file with the same options and
        // compares them with both written files. It exits with 0 when they agree.
        std::vector<std::string> check = {"check", raw, path("canopy.csv"), path("plots.csv")};
        check.insert(check.end(), c.options.begin(), c.options.end());
        const ProcessRun checked = reference(check);
        EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
        EXPECT_NE(checked.out.find("checked 60 records, 4 plots"), std::string::npos) << checked.out;
    }
    // The reference tells other parameters apart: x = 1 does not give the figures of x = 0.
    std::vector<std::string> other = {"check",           raw,           path("canopy.csv"),
                                      path("plots.csv"), "--time-zone", "Australia/Sydney"};
    // The last files were written with --chi 0. Checking them without --chi must fail with 1,
    // which shows the reference can tell the two apart.
    EXPECT_EQ(reference(other).code, 1);
}

TEST_F(CliAnalyse, RefusesWhatItCannotUse) {
    const std::string raw = path("records.raw");
    {
        std::ofstream f(raw);
        // A single above reading and no summary record.
        f << "351,ABV,323952597,4.30,5.50,5.40,4.70,4.80,4.90,4.80,4.40,0.00\n";
    }
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // The expected exit codes are 8 for an input without summaries, 1 for an unreadable input and
    // 2 for any refused option or output name.
    const std::vector<Case> cases = {
        {{"analyse", raw, path("out.csv")}, 8, "holds no summary records"},
        {{"analyse", path("missing.raw"), path("out.csv")}, 1, "missing.raw"},
        {{"analyse", raw, path("out.pdf")}, 2, "out.pdf"},
        {{"analyse", raw, path("out.csv"), "--time-zone", "Europe/Atlantis"}, 2, "\"Europe/Atlantis\""},
        {{"analyse", raw, path("out.csv"), "--utc-offset", "7"}, 2, "--utc-offset needs an offset"},
        {{"analyse", raw, path("out.csv"), "--latitude", "40"}, 2, "--latitude and --longitude together"},
        {{"analyse", raw, path("out.csv"), "--chi", "1", "--mean-leaf-angle", "40"}, 2, "once each"},
        {{"analyse", raw, path("out.csv"), "--absorptivity", "2"}, 2, "absorptivity must be from 0.5 to 1"},
        {{"analyse", raw, path("out.csv"), "--chi", "x"}, 2, "--chi needs a number"},
    };
    for (const Case& c : cases) {
        const ProcessRun cli = run(testpaths::kCli, c.args);
        EXPECT_EQ(cli.code, c.code) << c.args.back() << ": " << cli.err;
        EXPECT_NE(cli.err.find(c.message), std::string::npos) << cli.err;
    }
    // Every case was refused before anything was written.
    EXPECT_FALSE(testsupport::fs::exists(path("out.csv")));
}
