// tq60-cli and the TQ-60 Utility's preferences: they give the defaults of its
// options, its options override them, "prefs" shows them and their file, and a
// damaged file is told once and kept aside. Each test runs the program with a
// scratch home of its own.
#include "DataDir.h"
#include "GenOutputTable.h"
#include "Preferences.h"
#include "SimulatedTQ60.h"
#include "TestPaths.h"
#include "UtilityPrefs.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using orva::PrefsMap;
using orva::PrefsSection;
using testsupport::ProcessRun;
using testsupport::slurp;

class CliPrefs : public testsupport::ScratchHomeTest {
protected:
    ProcessRun cli(std::vector<std::string> args) {
        return testsupport::runProgram(testpaths::kCli, std::move(args), dir_);
    }
    std::string prefsFile() const {
        return (dir_ / "home" / "data" / "Orvane" / "TQ-60 Utility" / "TQ-60 Utility preferences.pickle").string();
    }
};

TEST_F(CliPrefs, PrefsShowsTheValuesAndTheirFile) {
    ProcessRun none = cli({"prefs"});
    ASSERT_EQ(none.code, 0) << none.err;
    const std::string defaults =
        "\n[Data File]\n"
        "  include_headers    true\n"
        "  time_format        Use Windows Regional and Language Options\n"
        "\n[Communications]\n"
        "  command_retries    3\n"
        "  max_baud           115200\n"
        "\n[Application]\n"
        "  check_updates      true\n"
        "  clock_sync         true\n"
        "  detailed_log       false\n";
    EXPECT_EQ(none.out, "Preferences file: " + prefsFile() + " (none saved: the defaults apply)\n" + defaults);
    EXPECT_EQ(none.err, "");

    // A saved map: the values in force, so a stored section that lacks keys
    // shows them at their defaults; a section of a later version is shown too.
    orva::savePrefs(
        {{"Communications", PrefsSection{{"command_retries", 7LL}, {"max_baud", 38400LL}}},
         {"Data File", PrefsSection{{"include_headers", false}, {"time_format", std::string(tq60::kTimeFormat24h)}}},
         {"Application", PrefsSection{{"detailed_log", true}}},
         {"Later", PrefsSection{{"ratio", 0.5}}}},
        tq60::kAppTitle);
    ASSERT_EQ(orva::getPrefsFile(tq60::kAppTitle), prefsFile());
    ProcessRun saved = cli({"prefs"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(saved.out, "Preferences file: " + prefsFile() +
                             "\n"
                             "\n[Data File]\n"
                             "  include_headers    false\n"
                             "  time_format        dd Mmm YYYY with 24-hour time\n"
                             "\n[Communications]\n"
                             "  command_retries    7\n"
                             "  max_baud           38400\n"
                             "\n[Application]\n"
                             "  check_updates      true\n"
                             "  clock_sync         true\n"
                             "  detailed_log       true\n"
                             "\n[Later]\n"
                             "  ratio              0.5\n");
    EXPECT_EQ(cli({"prefs", "extra"}).code, 2);

    // Values the preferences dialog does not offer, or that do not read as
    // their kind, show as the defaults that are in force instead.
    orva::savePrefs({{"Communications", PrefsSection{{"command_retries", 1000000LL}, {"max_baud", 4800LL}}},
                     {"Data File", PrefsSection{{"include_headers", std::string("yes")},
                                                {"time_format", std::string("yyyy-mm-dd")}}}},
                    tq60::kAppTitle);
    ProcessRun odd = cli({"prefs"});
    ASSERT_EQ(odd.code, 0) << odd.err;
    EXPECT_EQ(odd.out, "Preferences file: " + prefsFile() + "\n" + defaults);
}

TEST_F(CliPrefs, DownloadTakesItsDefaultsFromThePreferencesAndOptionsOverrideThem) {
    tq60sim::SimOptions o;
    o.clock = 322304984;
    o.pace = false;
    tq60sim::SimulatedTQ60 sim(o);
    sim.generateRecords(70);
    // The first packet after the dump command keeps a bad checksum: it is asked
    // for again once per retry, and the file holds what arrived.
    tq60sim::Faults f;
    f.badChecksumPacket = 1;
    f.badChecksumAlways = true;
    sim.setFaults(f);
    const auto records = sim.records();
    const std::vector<std::string> port = {"--port", sim.devicePath(), "--timeout", "2", "--probe-timeout", "0.2"};
    auto download = [&](const std::string& file, std::vector<std::string> options) {
        std::vector<std::string> args = port;
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("download");
        args.push_back((dir_ / file).string());
        sim.clearLog();
        return cli(args);
    };
    auto expected = [&](const std::string& name, const char* timeFormat, bool headers) {
        tq60::GenOutputTable(records, (dir_ / name).string(), timeFormat, headers);
        return slurp(dir_ / name);
    };

    orva::savePrefs(
        {{"Communications", PrefsSection{{"command_retries", 5LL}, {"max_baud", 19200LL}}},
         {"Data File", PrefsSection{{"include_headers", false}, {"time_format", std::string(tq60::kTimeFormat24h)}}}},
        tq60::kAppTitle);
    ProcessRun fromPrefs = download("prefs.csv", {});
    EXPECT_EQ(fromPrefs.code, 9) << fromPrefs.err;  // incomplete: the damaged packet
    EXPECT_EQ(slurp(dir_ / "prefs.csv"), expected("expected-prefs.csv", tq60::kTimeFormat24h, false));
    EXPECT_EQ(sim.commandCount("set -baud 1"), 1);  // 19200
    EXPECT_EQ(sim.commandCount("nack"), 5);

    ProcessRun fromOptions =
        download("options.csv", {"--max-baud", "57600", "--retries", "2", "--headers", "--time-format", "12h"});
    EXPECT_EQ(fromOptions.code, 9) << fromOptions.err;
    EXPECT_EQ(slurp(dir_ / "options.csv"), expected("expected-options.csv", tq60::kTimeFormat12h, true));
    EXPECT_EQ(sim.commandCount("set -baud 3"), 1);  // 57600
    EXPECT_EQ(sim.commandCount("nack"), 2);

    // A stored rate the TQ-60 does not know gives the default rate, not a
    // failure; a million retries give the default three, not days of asking.
    orva::savePrefs({{"Communications", PrefsSection{{"command_retries", 1000000LL}, {"max_baud", 4800LL}}}},
                    tq60::kAppTitle);
    ProcessRun oddRate = download("odd.csv", {"--no-headers"});
    EXPECT_EQ(oddRate.code, 9) << oddRate.err;
    EXPECT_EQ(sim.commandCount("set -baud 4"), 1);  // 115200
    EXPECT_EQ(sim.commandCount("nack"), 3);
    EXPECT_EQ(slurp(dir_ / "odd.csv"), expected("expected-odd.csv", tq60::kTimeFormatRegional, false));
}

TEST_F(CliPrefs, DamagedPreferencesAreToldOnceKeptAsideAndTheDefaultsUsed) {
    // A file with a code that names program code: refused, never run.
    const std::string damaged = "(dp1\nS'Data File'\np2\ncos\nsystem\n(S'touch " + (dir_ / "ran").string() + "'\ntR.";
    fs::create_directories(fs::path(prefsFile()).parent_path());
    std::ofstream(prefsFile(), std::ios::binary) << damaged;

    ProcessRun first = cli({"prefs"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string told = "tq60-cli: The preferences file of the TQ-60 Utility could not be used because";
    EXPECT_EQ(first.err.rfind(told, 0), 0u) << first.err;
    EXPECT_EQ(first.err.find(told, 1), std::string::npos) << first.err;  // once
    EXPECT_NE(first.err.find(prefsFile() + ".damaged"), std::string::npos) << first.err;
    EXPECT_NE(first.out.find("(none saved: the defaults apply)"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("  command_retries    3\n"), std::string::npos) << first.out;
    EXPECT_EQ(slurp(prefsFile() + ".damaged"), damaged);
    EXPECT_FALSE(fs::exists(dir_ / "ran"));

    ProcessRun second = cli({"prefs"});
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(slurp(prefsFile() + ".damaged"), damaged);
}

TEST_F(CliPrefs, PrefsShowsNamesAndValuesFromTheFileEscaped) {
    orva::savePrefs({{"Data File\x1b[2J", PrefsSection{{std::string("key\0cut", 7), std::string("\x1b]0;owned\x07")},
                                                       {"rtl\xe2\x80\xae"
                                                        "exe.txt",
                                                        true}}}},
                    tq60::kAppTitle);
    ProcessRun r = cli({"prefs"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\n[Data File\\x1b[2J]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  key\\x00cut         \\x1b]0;owned\\x07\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  rtl\\xe2\\x80\\xaeexe.txt"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST_F(CliPrefs, APipeInPlaceOfThePreferencesFileIsSetAside) {
    fs::create_directories(fs::path(prefsFile()).parent_path());
    ASSERT_EQ(::mkfifo(prefsFile().c_str(), 0600), 0);
    testsupport::ChildProcess child(testpaths::kCli, {"prefs"}, dir_);
    // Before, the program waited for a writer to the pipe for ever.
    const auto start = std::chrono::steady_clock::now();
    auto ended = [&] {  // exited, not yet reaped
        std::string stat = testsupport::slurp("/proc/" + std::to_string(child.pid()) + "/stat");
        return stat.size() > stat.rfind(')') + 2 && stat[stat.rfind(')') + 2] == 'Z';
    };
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20) && !ended())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(ended()) << "tq60-cli waits on the pipe";
    ProcessRun r = child.wait();
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("could not be used because it is not a regular file"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("  command_retries    3\n"), std::string::npos) << r.out;
    EXPECT_EQ(fs::symlink_status(prefsFile() + ".damaged").type(), fs::file_type::fifo);
    EXPECT_EQ(cli({"prefs"}).err, "");
}

}  // namespace
