// tq60-cli's firmware check against the simulated TQ-60 and our support
// server on loopback: every command refuses an instrument it may not use with
// the window's text and exit code 10, "firmware" reports on newer firmware,
// and a compatible instrument never waits on the network.
#include "MakerInfo.h"
#include "RawSocketServer.h"
#include "SimulatedTQ60.h"
#include "SupportServer.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using testsupport::ChildProcess;
using testsupport::ProcessRun;

constexpr int kIncompatible = 10;
constexpr int kLookupFailed = 11;

class CliFirmware : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directories(dir_ / "docs");
        server_ = std::make_unique<testsupport::SupportServerProcess>(
            dir_, std::vector<std::string>{"--documents", (dir_ / "docs").string()});
        tq60sim::SimOptions options;
        options.pace = false;
        sim_ = std::make_unique<tq60sim::SimulatedTQ60>(options);
        sim_->generateSets(2);
    }
    void TearDown() override {
        sim_.reset();
        server_.reset();
        TempDirTest::TearDown();
    }

    void publish(const std::string& body) { std::ofstream(dir_ / "docs" / "TQ60Firmware.txt") << body; }
    void unpublish() { fs::remove(dir_ / "docs" / "TQ60Firmware.txt"); }
    std::string base() const { return server_->base(); }
    int lookups() const {
        const std::string log = server_->log();
        int n = 0;
        for (size_t at = 0; (at = log.find("GET /versionfinder/TQ60Firmware.txt", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    // The lookups logged so far, once `expected` have been (the server logs a
    // request after answering it) or after two seconds.
    int lookupsOnceLogged(int expected) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (lookups() < expected && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return lookups();
    }

    // Short probes, each tried as often as the program's default: one late
    // answer on a loaded machine is taken by the next try.
    ProcessRun cli(std::vector<std::string> args, const std::string& server = "") {
        std::vector<std::string> all{"--port",          sim_->devicePath(),
                                     "--timeout",       "1",
                                     "--probe-timeout", "0.1",
                                     "--server-url",    server.empty() ? base() : server};
        all.insert(all.end(), args.begin(), args.end());
        fs::create_directories(dir_ / "run");
        return ChildProcess(testpaths::kCli, std::move(all), dir_ / "run").wait();
    }

    std::unique_ptr<testsupport::SupportServerProcess> server_;
    std::unique_ptr<tq60sim::SimulatedTQ60> sim_;
};

TEST_F(CliFirmware, EveryCommandRefusesAnInstrumentItMayNotUse) {
    const std::string fwAddress = base() + "/fw/tq60-1.60.hex";
    publish("1.60 " + fwAddress + "\n");
    const std::string host = base().substr(base().find("://") + 3);
    // No question the command line cannot ask; every address with its scheme;
    // the maker's contact details where the instrument has to go back.
    const orva::MakerInfo& m = orva::maker();
    const std::string sendBack = "is out of date.\nYou need to send your device to Orvane for an update.\nContact " +
                                 m.name + ": " + m.supportEmail + ", " + m.telephone + ".";
    auto updateRequired = [&](const std::string& firmwareStr) {
        return "Your firmware, " + firmwareStr +
               ", is out of date and incompatible with this utility.\nVersion TQ60 1.60 is now available. You must "
               "download a firmware update from\nhttp://" +
               host + "/updates to use this utility.\nDownload the update from " + fwAddress;
    };
    const std::string notTq60 = "Communication failed: not connected to a compatible TQ-60.";
    struct Case {
        const char* firmware;
        bool errorOnGetVer;
        std::string text;  // empty: usable
        int lookups;       // the published version is looked up only when it is named
    };
    const Case cases[] = {
        {"TQ60 1.48.9", false, "Your firmware, TQ60 1.48.9, " + sendBack, 0},
        {"?", false, "Your firmware, TQ-60 v1-34 or earlier, " + sendBack, 0},
        {"TQ60 1.49", false, updateRequired("TQ60 1.49"), 1},
        {"TQ60 1.52", false, updateRequired("TQ60 1.52"), 1},
        {"TQ60 1.52.20", false, "", 0},
        {"TQ60 1.53.4", true, notTq60, 0},
        {"XR90 2.01", false, notTq60, 0},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        sim_->setFirmware(c.firmware);
        tq60sim::Faults faults;
        faults.errorOnGetVer = c.errorOnGetVer;
        sim_->setFaults(faults);
        ProcessRun r = cli({"info"});
        if (c.text.empty()) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_NE(r.out.find("TQ60 1.52.20"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.code, kIncompatible);
            EXPECT_EQ(r.err, "tq60-cli: " + c.text + "\n");
            EXPECT_EQ(r.out, "");
        }
        expected += c.lookups;
        EXPECT_EQ(lookupsOnceLogged(expected), expected);
    }

    // The other commands that talk to the instrument refuse it the same way
    // and leave it untouched.
    sim_->setFaults({});
    sim_->setFirmware("TQ60 1.50");
    const size_t records = sim_->records().size();
    sim_->clearLog();
    for (std::vector<std::string> command :
         {std::vector<std::string>{"download", (dir_ / "r.xls").string()}, std::vector<std::string>{"erase", "--yes"},
          std::vector<std::string>{"set-time"}}) {
        SCOPED_TRACE(command[0]);
        ProcessRun r = cli(command);
        EXPECT_EQ(r.code, kIncompatible);
        EXPECT_EQ(r.err, "tq60-cli: " + updateRequired("TQ60 1.50") + "\n");
    }
    EXPECT_FALSE(fs::exists(dir_ / "r.xls"));
    EXPECT_EQ(sim_->records().size(), records);
    for (const auto& heard : sim_->commandsHeard()) {
        for (const char* command : {"erase", "set -sec", "dump", "get -sn"}) {
            EXPECT_NE(heard.rfind(command, 0), 0u) << heard;
        }
    }
}

TEST_F(CliFirmware, FirmwareReportsOnNewerFirmware) {
    const std::string fwAddress = base() + "/fw/tq60.hex";
    struct Report {
        const char* firmware;
        std::string published;  // empty: none (the lookup fails)
        std::string out;
        int code;
    };
    const Report reports[] = {
        {"TQ60 1.53.4", "",
         "Unable to check for a newer firmware.\nThe maker's server could not give the version (HTTP status 404): try "
         "again later.\nYour firmware is TQ60 1.53.4.\n",
         kLookupFailed},
        {"TQ60 1.53.4", "newest " + fwAddress,
         "Unable to check for a newer firmware.\nThe maker's server gave an answer that could not be understood: try "
         "again later.\nYour firmware is TQ60 1.53.4.\n",
         kLookupFailed},
        {"TQ60 1.60", "1.60.0 " + fwAddress,
         "Your firmware TQ60 1.60 is compatible, but a newer one, TQ60 1.60.0, is available.\nDownload the update "
         "from " +
             fwAddress + "\n",
         0},
        {"TQ60 1.61", "1.60 " + fwAddress,
         "Your firmware (TQ60 1.61) is newer than the latest that is publicly available.\n", 0},
        {"TQ60 1.60", "1.60 " + fwAddress, "Your firmware (TQ60 1.60) is the latest available.\n", 0},
    };
    int expected = 0;
    for (const Report& r : reports) {
        SCOPED_TRACE(std::string(r.firmware) + " / " + r.published);
        sim_->setFirmware(r.firmware);
        if (r.published.empty()) {
            unpublish();
        } else {
            publish(r.published + "\n");
        }
        ProcessRun run = cli({"firmware"});
        EXPECT_EQ(run.code, r.code) << run.err;
        EXPECT_EQ(run.out, r.out);
        EXPECT_EQ(lookupsOnceLogged(++expected), expected);
    }

    // An incompatible instrument gets the refusal, not a report.
    sim_->setFirmware("TQ60 1.48");
    ProcessRun refused = cli({"firmware"});
    EXPECT_EQ(refused.code, kIncompatible);
    EXPECT_EQ(refused.out, "");

    // Without --server-url the environment names the server.
    sim_->setFirmware("TQ60 1.60");
    publish("1.60 " + fwAddress + "\n");
    ::setenv("TQ60_SERVER_URL", base().c_str(), 1);
    std::vector<std::string> args{"--port", sim_->devicePath(), "--timeout", "1", "--probe-timeout", "0.1", "firmware"};
    ProcessRun fromEnv = ChildProcess(testpaths::kCli, args, dir_).wait();
    ::unsetenv("TQ60_SERVER_URL");
    EXPECT_EQ(fromEnv.out, "Your firmware (TQ60 1.60) is the latest available.\n") << fromEnv.err;

    // A server address that is not http(s) is a usage error.
    for (const char* bad : {"ftp://example.org", "example.org", "http://"}) {
        ProcessRun r = cli({"firmware"}, bad);
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_NE(r.err.find("--server-url needs an http or https address"), std::string::npos) << r.err;
    }
}

TEST_F(CliFirmware, ACompatibleInstrumentNeverWaitsOnTheNetwork) {
    testsupport::RawSocketServer stalled([](int, testsupport::RawSocketServer& server) { server.hold(); });
    ProcessRun info = cli({"info"}, stalled.base());
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(stalled.accepted(), 0);

    // The report does ask, and ends after its second with the fallback.
    const auto start = std::chrono::steady_clock::now();
    ProcessRun report = cli({"firmware"}, stalled.base());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("firmware with a stalled server took %.2f s\n", seconds);
    EXPECT_EQ(report.code, kLookupFailed);
    EXPECT_EQ(report.out,
              "Unable to check for a newer firmware.\nThe maker's server did not answer in time: try "
              "again later.\nYour firmware is TQ60 1.53.4.\n");
    EXPECT_EQ(stalled.accepted(), 1);

    // No server at all on the address: the network is the first suspect.
    ProcessRun nobody = cli({"firmware"}, "http://127.0.0.1:1");
    EXPECT_EQ(nobody.code, kLookupFailed);
    EXPECT_EQ(nobody.out,
              "Unable to check for a newer firmware.\nThe maker's server could not be reached: check "
              "that this computer is connected to the internet, then try again.\nYour firmware is TQ60 "
              "1.53.4.\n");
}

}  // namespace
