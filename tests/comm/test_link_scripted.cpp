// The device connection over a scripted in-memory port: exact writes, retries,
// the baud search, firmware identification and reply handling.
#include "ScriptedPort.h"

#include "Framing.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace orva;
using namespace testing_support;

namespace {

// Read time-out in seconds for every scripted link; short so failed attempts end quickly, and
// tests check the port still has it after operations that change the time-out.
constexpr double kTimeout = 0.02;

// A sound instrument at `baud` with firmware `ver`; `extra` answers further commands first.
std::function<std::string(const std::string&)> instrument(
    std::string ver = "TQ60 1.52.20", std::function<std::optional<std::string>(const std::string&)> extra = {}) {
    // extra is asked first and falls through on nullopt; an empty command is the bare "\r" probe
    // and gets only a prompt, "set -baud" is answered OK without a prompt, and anything else gets
    // "?" with one.
    return [ver, extra](const std::string& cmd) -> std::string {
        if (extra) {
            if (auto r = extra(cmd)) return *r;
        }
        if (cmd.empty()) return "\r\n>";
        if (cmd == "get -ver") return ver + "\r\n>";
        if (cmd.rfind("set -baud ", 0) == 0) return "OK\r\n";
        return "?\r\n>";
    };
}

// Only checkCancel, performBasicTests and yield reach the link; any other hook in the argument is
// dropped.
std::unique_ptr<SerialComm> open(std::shared_ptr<PortScript> script, int retries = 3, CancelCheck cancel = {},
                                 LinkHooks hooks = {}) {
    LinkOptions o = scriptedOptions(script, kTimeout);
    o.numRetries = retries;
    o.hooks.checkCancel = std::move(cancel);
    o.hooks.performBasicTests = hooks.performBasicTests;
    o.hooks.yield = hooks.yield;
    return std::make_unique<SerialComm>(o);
}

int countWrites(const PortScript& s, const std::string& bytes) {
    // Counts writes equal to bytes exactly, so "get -ver\r" does not match "get -ver\r\n".
    return static_cast<int>(std::count(s.writes.begin(), s.writes.end(), bytes));
}

}  // namespace

TEST(LinkScripted, BaudSearchProbesInOrderAndStopsAtTheFirstAnswer) {
    auto script = std::make_shared<PortScript>();
    // answersAt leaves every rate but 38400 silent.
    script->respond = answersAt(38400, instrument());
    auto link = open(script);
    EXPECT_EQ(link->ser().baudRate(), 38400);
    // numRetries probes at every silent rate, one at the rate that answers.
    std::vector<int> probeBauds;
    for (size_t i = 0; i < script->writes.size(); ++i)
        if (script->writes[i] == "\r") probeBauds.push_back(script->writeBauds[i]);
    // Silent rates get numRetries probes each: 9600, 115200 and 19200 three times, then the first
    // probe at 38400 is answered and the search stops.
    EXPECT_EQ(probeBauds, (std::vector<int>{9600, 9600, 9600, 115200, 115200, 115200, 19200, 19200, 19200, 38400}));
    // The port keeps the configured read time-out after the search.
    EXPECT_DOUBLE_EQ(link->ser().timeout(), kTimeout);
}

TEST(LinkScripted, StaleBytesEndingInAPromptAreNoAnswerToTheProbe) {
    // The rest of a packet that a cancelled download left coming, prompt
    // included, arrives while the search probes 9600; the instrument itself
    // is at 115200.
    auto script = std::make_shared<PortScript>();
    auto atMax = answersAt(115200, instrument());
    script->respond = [&](const std::string& written, int baud) -> std::string {
        // Stale text answers all three 9600 probes, so 9600 must be rejected three times before
        // the search moves on.
        if (baud == 9600 && written == "\r") return "2,ABV,323952598,1.00\r\n30 4711\r\n>";
        return atMax(written, baud);
    };
    LogCapture log;
    auto link = open(script);
    EXPECT_EQ(link->ser().baudRate(), 115200);
    EXPECT_EQ(link->firmwareStr, "TQ60 1.52.20");
    // One log line per rejected probe at 9600.
    EXPECT_EQ(log.count("not the prompt alone"), 3);
}

TEST(LinkScripted, NoDeviceTriesEveryRateAndClosesThePort) {
    auto script = std::make_shared<PortScript>();
    LogCapture log;
    try {
        open(script);
        FAIL() << "opened without a device";
    } catch (const ConnectError& e) {
        EXPECT_EQ(e.kind(), ConnectError::Kind::NoDevice);
        EXPECT_STREQ(e.what(),
                     "No device was found on COM3.\nPlease make sure your device is turned on and connected properly "
                     "to your computer.");
    }
    // Eight rates with three probes each, and nothing else is written.
    EXPECT_EQ(script->writes.size(), 8u * 3u);
    EXPECT_EQ(script->baudChanges, SerialComm::probeOrder);
    EXPECT_TRUE(script->closed);
    EXPECT_TRUE(log.contains("no baud rate worked!  Took "));
    // Counts substrings, so both a plain "failed!" line and a "query '' failed!" line match, one
    // pair per rate.
    EXPECT_EQ(log.count("failed!"), 8 + 8);  // "failed!" and "query '' failed!" per rate
}

TEST(LinkScripted, CancelEndsTheSearchAtOnce) {
    auto script = std::make_shared<PortScript>();
    LogCapture log;
    int yields = 0;
    LinkHooks hooks;
    hooks.yield = [&] { return ++yields, true; };
    // The user presses Cancel while 9600 is being probed.
    CancelCheck cancel = [&] { return !script->writes.empty(); };
    try {
        open(script, 3, cancel, hooks);
        FAIL() << "not cancelled";
    } catch (const ConnectError& e) {
        EXPECT_EQ(e.kind(), ConnectError::Kind::Cancelled);
        EXPECT_STREQ(e.what(), "connection was cancelled!");
    }
    EXPECT_EQ(script->writes.size(), 1u);  // the wait for the first probe's answer ended, no other attempt
    EXPECT_EQ(script->baudChanges, std::vector<int>{9600});
    EXPECT_TRUE(script->closed);
    EXPECT_TRUE(log.contains("User cancelled!"));
    // The wait served the event loop at least once before the cancel ended it.
    EXPECT_GE(yields, 1);
}

TEST(LinkScripted, QueryTriesAgainOnlyWhileTheInstrumentAnswersTheProbe) {
    // Six combinations: the instrument either still answers the bare probe or answers nothing,
    // with one, three or five attempts.
    for (bool answersProbe : {false, true}) {
        for (int retries : {1, 3, 5}) {
            SCOPED_TRACE(std::to_string(retries) + (answersProbe ? " attempts, probe answered" : " attempts, gone"));
            auto script = std::make_shared<PortScript>();
            bool silent = false;
            script->respond = answersAt(9600, [&](const std::string& cmd) {
                // Once silent, a gone instrument drops everything, while the other kind drops only
                // real commands and still answers the probe.
                if (silent && (!answersProbe || !cmd.empty())) return std::string();
                return instrument()(cmd);
            });
            auto link = open(script, retries);
            // Set after open, so the baud search and firmware query succeed first.
            silent = true;
            script->writes.clear();
            LogCapture log;
            try {
                link->query("get -sn");
                FAIL();
            } catch (const TransportError& e) {
                EXPECT_STREQ(e.what(), "There was an error communicating with attached device.");
            }
            // The command lost on the line is sent again after each answered
            // probe; an instrument that answers nothing is given up after
            // the first time-out and one probe.
            std::vector<std::string> expected{"get -sn\r"};
            // Worked example with three attempts: answered gives "get -sn", probe, "get -sn",
            // probe, "get -sn"; gone gives "get -sn" then three probes; one attempt gives only the
            // command either way.
            for (int attempt = 1; attempt < retries; ++attempt) {
                if (!answersProbe) {
                    expected.insert(expected.end(), retries, "\r");
                    break;
                }
                expected.push_back("\r");
                expected.push_back("get -sn\r");
            }
            EXPECT_EQ(script->writes, expected);
            // Each resent command times out once when the probe is answered; a gone instrument
            // times out only on the command.
            EXPECT_EQ(log.count("query timed out after 0.02!"), answersProbe ? retries : 1);
            EXPECT_TRUE(log.contains("query 'get -sn' failed!"));
        }
    }
}

TEST(LinkScripted, ReplyTextIsTheTrimmedTextBeforeThePrompt) {
    struct Case {
        const char* raw;
        const char* text;
    };
    // The text is cut at the first '>' and trimmed at both ends, while line breaks inside it are
    // kept.
    const Case cases[] = {
        {"abc>def", "abc"},
        {" \r\n\t>", ""},
        {"\r\nline one\r\nline two\r\n>", "line one\r\nline two"},
        {"a>b>c", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        auto script = std::make_shared<PortScript>();
        std::string raw = c.raw;
        script->respond =
            answersAt(9600, instrument("TQ60 1.52.20", [&](const std::string& cmd) -> std::optional<std::string> {
                          if (cmd == "get -sn") return raw;
                          return std::nullopt;
                      }));
        auto link = open(script);
        EXPECT_EQ(link->query("get -sn"), c.text);
    }
}

TEST(LinkScripted, MissingPromptAndOversizeRepliesFailTheExchange) {
    for (bool oversize : {false, true}) {
        SCOPED_TRACE(oversize);
        auto script = std::make_shared<PortScript>();
        script->respond =
            answersAt(9600, instrument("TQ60 1.52.20", [&](const std::string& cmd) -> std::optional<std::string> {
                          // Neither answer carries a prompt: one simply never ends, the other runs
                          // past the reply size limit.
                          if (cmd == "post")
                              return oversize ? std::string(1100000, 'x') : std::string("no prompt here");
                          return std::nullopt;
                      }));
        auto link = open(script);
        script->writes.clear();
        LogCapture log;
        EXPECT_THROW(link->query("post"), TransportError);
        // Every one of the three default attempts sends the command again and logs its own
        // failure.
        EXPECT_EQ(countWrites(*script, "post\r"), 3);
        EXPECT_EQ(log.count(oversize ? "too long" : "search for '>' timed out!"), 3);
    }
}

TEST(LinkScripted, HangUpFailsAtOnceWithoutFurtherAttempts) {
    auto script = std::make_shared<PortScript>();
    script->respond = answersAt(9600, instrument());
    auto link = open(script);
    script->writes.clear();
    // A hung-up port fails the exchange before anything is written, with no further attempt.
    script->hungUp = true;
    EXPECT_THROW(link->query("get -sn"), TransportError);
    EXPECT_TRUE(script->writes.empty());
}

TEST(LinkScripted, FirmwareIdentification) {
    struct Case {
        const char* ver;   // reply to "get -ver"
        const char* help;  // reply text to "help"
        std::vector<int> firmware;
        const char* firmwareStr;
        const char* logged;
    };
    // A clean version fills firmware from its numbers; "ERROR" falls back to Unknown; "?" makes
    // the link ask "help", whose text yields either the early-model label or, when it starts with
    // an old version name, that version's numbers while firmwareStr stays "?"; a name without
    // readable numbers keeps its text with {0, 0}.
    const Case cases[] = {
        {"TQ60 1.52.20", "", {1, 52, 20}, "TQ60 1.52.20", nullptr},
        {"TQ60 1.52", "", {1, 52}, "TQ60 1.52", nullptr},
        {"ERROR", "", {0, 0}, "Unknown", "Could not detect firmware!"},
        {"?",
         "TQ-60 PAR Meter\r\ncommands: get set",
         {0, 0},
         "TQ-60 v1-34 or earlier",
         "Found an TQ-60 with unknown firmware number"},
        {"?", "TQ60 1.30\r\ncommands", {1, 30}, "?", "very old firmware is named: TQ60 1.30"},
        {"TQ60 1.x", "", {0, 0}, "TQ60 1.x", "Unknown problem detecting firmware:"},
        {"Model9", "", {0, 0}, "Model9", "Unknown problem detecting firmware:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ver);
        auto script = std::make_shared<PortScript>();
        // The empty version is never used because extra answers "get -ver" itself.
        script->respond = answersAt(9600, instrument("", [&](const std::string& cmd) -> std::optional<std::string> {
                                        if (cmd == "get -ver") return std::string(c.ver) + "\r\n>";
                                        if (cmd == "help") return std::string(c.help) + "\r\n>";
                                        return std::nullopt;
                                    }));
        LogCapture log;
        auto link = open(script);
        EXPECT_EQ(link->firmware, c.firmware);
        EXPECT_EQ(link->firmwareStr, c.firmwareStr);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        // "ERROR" costs one exchange per attempt.
        if (std::string(c.ver) == "ERROR") {
            EXPECT_EQ(countWrites(*script, "get -ver\r"), 3);
        }
    }
}

TEST(LinkScripted, AnUnansweredFirmwareQueryFailsTheOpeningAfterOneExchange) {
    // Silent on "get -ver" alone (the probe is answered): one exchange of
    // numRetries attempts, then the transport failure, not "Unknown" after
    // numRetries exchanges.
    auto script = std::make_shared<PortScript>();
    script->respond = answersAt(9600, instrument("", [](const std::string& cmd) -> std::optional<std::string> {
                                    if (cmd == "get -ver") return std::string();
                                    return std::nullopt;
                                }));
    // The silence fails the opening as a transport error rather than falling back to Unknown.
    EXPECT_THROW(open(script), TransportError);
    EXPECT_EQ(countWrites(*script, "get -ver\r"), 3);
    // The port is closed even though the constructor threw.
    EXPECT_TRUE(script->closed);
}

TEST(LinkScripted, RefusedInstrumentAndFailedHelpCloseThePort) {
    {
        auto script = std::make_shared<PortScript>();
        script->respond = answersAt(9600, instrument("TQ60 1.40"));
        LinkHooks hooks;
        std::string seen;
        // The hook receives firmwareStr, and a returned message refuses the instrument with that
        // text as the error.
        hooks.performBasicTests = [&](const std::string& fw) -> std::optional<std::string> {
            seen = fw;
            return std::string("too old");
        };
        try {
            open(script, 3, {}, hooks);
            FAIL();
        } catch (const ConnectError& e) {
            EXPECT_EQ(e.kind(), ConnectError::Kind::Refused);
            EXPECT_STREQ(e.what(), "too old");
        }
        EXPECT_EQ(seen, "TQ60 1.40");
        EXPECT_TRUE(script->closed);
    }
    {
        auto script = std::make_shared<PortScript>();
        // "?" sends the link to "help", and a silent help ends the opening with a transport error.
        script->respond = answersAt(9600, instrument("?", [](const std::string& cmd) -> std::optional<std::string> {
                                        if (cmd == "help") return std::string();
                                        return std::nullopt;
                                    }));
        EXPECT_THROW(open(script), TransportError);
        EXPECT_TRUE(script->closed);
    }
}

TEST(LinkScripted, BaudChanges) {
    auto script = std::make_shared<PortScript>();
    // Answer to every "set -baud" command, without a prompt like the instrument's OK answer.
    std::string baudAnswer = "LOW BAT\r\n";
    script->respond =
        answersAt(9600, instrument("TQ60 1.52.20", [&](const std::string& cmd) -> std::optional<std::string> {
                      if (cmd.rfind("set -baud", 0) == 0) return baudAnswer;
                      return std::nullopt;
                  }));
    auto link = open(script);
    script->writes.clear();

    link->setMinBaud();  // already at 9600: nothing is sent
    EXPECT_TRUE(script->writes.empty());

    // 4800 is rejected before anything is sent.
    EXPECT_THROW(link->changeBaud(4800), std::out_of_range);
    EXPECT_TRUE(script->writes.empty());

    // changeDeviceBaud terminates with "\r\n", unlike the "\r" of queries, and gives "LOW" for the
    // answer "LOW BAT".
    EXPECT_EQ(link->changeDeviceBaud("set -baud 4"), std::optional<std::string>("LOW"));
    EXPECT_EQ(script->writes.back(), "set -baud 4\r\n");

    // Answered LOW BAT: the new rate is probed, then the old one, where this
    // instrument still answers; the connection goes on there.
    EXPECT_FALSE(link->lowBattery);
    script->writes.clear();
    // Worked example: three probes at 115200 go unanswered, the fourth at 9600 is answered, so the
    // link stays at 9600 and sets lowBattery.
    link->changeBaud(115200);
    EXPECT_EQ(link->ser().baudRate(), 9600);
    EXPECT_TRUE(link->lowBattery);
    EXPECT_EQ(script->baudChanges.back(), 9600);
    EXPECT_EQ(countWrites(*script, "\r"), 4);  // three probes in vain at 115200, one answered at 9600

    // At 115200 the instrument (still at 9600) hears nothing, the probe
    // neither: no answer, after one attempt and the probe.
    link->ser().setBaudRate(115200);
    script->writes.clear();
    EXPECT_EQ(link->changeDeviceBaud("set -baud 0"), std::nullopt);
    EXPECT_EQ(script->writes, (std::vector<std::string>{"set -baud 0\r\n", "\r", "\r", "\r"}));
    // From 115200 setMinBaud brings the port back to 9600.
    link->setMinBaud();
    EXPECT_EQ(link->ser().baudRate(), 9600);
}

TEST(LinkScripted, NonNumericRepliesFailTheCommands) {
    struct Case {
        const char* command;
        const char* reply;
        std::function<void(SerialComm&)> call;
    };
    // Each reply breaks one numeric rule: a time with a colon, one or three words where two
    // numbers are expected, a non-number, a negative count, an eleven-digit count, or text that is
    // neither decimal nor hex.
    const Case cases[] = {
        {"get -sec", "12:00", [](SerialComm& l) { l.getInfo(); }},
        {"dump -enum -all", "12", [](SerialComm& l) { l.getNumRecords(); }},
        {"dump -enum -all", "12 3 4", [](SerialComm& l) { l.getNumRecords(); }},
        {"dump -enum -all", "x 3", [](SerialComm& l) { l.getNumRecords(); }},
        {"dump -enum -all", "-4 3", [](SerialComm& l) { l.getNumRecords(); }},
        {"dump -enum -all", "99999999999 3", [](SerialComm& l) { l.getNumRecords(); }},
        {"get -rmode", "zero", [](SerialComm& l) { l.rmode(); }},
        {"get -rsch", "fg", [](SerialComm& l) { l.rsch(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " -> " + c.reply);
        auto script = std::make_shared<PortScript>();
        script->respond =
            answersAt(9600, instrument("TQ60 1.52.20", [&](const std::string& cmd) -> std::optional<std::string> {
                          if (cmd == c.command) return std::string(c.reply) + "\r\n>";
                          // The other two commands get valid numbers, so only the case's own
                          // command is malformed.
                          if (cmd == "get -sec") return std::string("0\r\n>");
                          if (cmd == "dump -enum -all") return std::string("0 0\r\n>");
                          return std::nullopt;
                      }));
        auto link = open(script);
        EXPECT_THROW(c.call(*link), ReplyError);
    }
}

TEST(LinkScripted, InstrumentValuesAndEraseFailure) {
    auto script = std::make_shared<PortScript>();
    bool silent = false;
    script->respond = answersAt(9600, [&](const std::string& cmd) -> std::string {
        if (silent) return {};
        if (cmd == "get -rsch") return "1A\r\n>";
        if (cmd == "get -rch") return "7\r\n>";
        return instrument()(cmd);
    });
    auto link = open(script);
    // The rsch reply is hex: "1A" reads as 26, and writing 255 sends lowercase "ff".
    EXPECT_EQ(link->rsch(), 26);
    EXPECT_EQ(link->rch(), 7);
    link->rsch(255);
    EXPECT_EQ(script->writes.back(), "set -rsch ff\r");
    // The time goes out as decimal seconds after "set -sec".
    link->setTime(0);
    EXPECT_EQ(script->writes.back(), "set -sec 0\r");
    silent = true;
    EXPECT_EQ(link->erase(), "");  // a failed erase is an empty reply, not a failure
}

TEST(LinkScripted, DoQuitMarksTheConnectionCancelled) {
    auto script = std::make_shared<PortScript>();
    script->respond = answersAt(9600, instrument());
    auto link = open(script);
    EXPECT_FALSE(link->isCancelled());
    // Any DoQuit payload cancels the connection.
    publish("DoQuit", "anything");
    EXPECT_TRUE(link->isCancelled());
    link.reset();
    publish("DoQuit");  // nobody listens after the connection is gone
}

TEST(LinkScripted, KeepAliveTimerIsRestartedByExchangesAndStoppedByClose) {
    auto script = std::make_shared<PortScript>();
    script->respond = answersAt(9600, instrument());
    std::vector<int> restarts;
    int stops = 0;
    LinkOptions o = scriptedOptions(script, kTimeout);
    // A 2.5 s ping rate becomes a 2500 ms restart.
    o.pingRate = 2.5;
    o.hooks.restartTimer = [&](int ms) { restarts.push_back(ms); };
    o.hooks.stopTimer = [&] { ++stops; };
    SerialComm link(o);
    EXPECT_TRUE(restarts.empty());  // no keep-alive running: no timer
    link.keepAlive = true;
    link.query("get -sn");
    // A single query restarts the timer at least twice while keepAlive is set.
    ASSERT_GE(restarts.size(), 2u);
    EXPECT_EQ(restarts.front(), 2500);
    link.close();
    // close stops the timer once, clears keepAlive and closes the port.
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(link.keepAlive);
    EXPECT_FALSE(link.ser().isOpen());
}

TEST(LinkScripted, PassiveQueryAndReadUntil) {
    auto script = std::make_shared<PortScript>();
    bool silent = false;
    script->respond = answersAt(9600, [&](const std::string& cmd) -> std::string {
        if (silent) return {};
        if (cmd == "ping -stat") return "STAT 87 FF\r\n>tail";
        return instrument()(cmd);
    });
    int yields = 0;
    LinkHooks hooks;
    hooks.yield = [&] { return ++yields, true; };
    auto link = open(script, 3, {}, hooks);

    // passivequery returns the text before the prompt, dropping "tail", and restores the read
    // time-out after both success and failure.
    EXPECT_EQ(link->passivequery("ping -stat"), "STAT 87 FF");
    EXPECT_DOUBLE_EQ(link->ser().timeout(), kTimeout);  // the former time-out is back
    silent = true;
    EXPECT_THROW(link->passivequery("ping -stat"), TransportError);
    EXPECT_DOUBLE_EQ(link->ser().timeout(), kTimeout);
    // The failed wait served the yield hook.
    EXPECT_GT(yields, 0);

    silent = false;
    link->ser().write("ping -stat\r");
    // readUntil returns the raw bytes, prompt and whatever followed included.
    EXPECT_EQ(link->readUntil('>', false), std::optional<std::string>("STAT 87 FF\r\n>tail"));
    LogCapture log;
    // Nothing is left to read, so the search times out and gives no value.
    EXPECT_EQ(link->readUntil('>', true), std::nullopt);
    EXPECT_TRUE(log.contains("search timed out!"));

    LogCapture unknown;
    // Known keys are applied, unknown ones are logged and skipped.
    link->configure({{"timeout", 0.05}, {"parity", 1}});
    EXPECT_DOUBLE_EQ(link->ser().timeout(), 0.05);
    EXPECT_TRUE(unknown.contains("Don't know what to do with parity!"));
}

TEST(LinkScripted, SilentWaitsServeTheEventLoopAndEndAtOnceOnCancel) {
    // Every wait for a silent instrument, the first byte's included: the yield
    // hook is served all along, and a cancel ends the wait at once.
    struct Case {
        const char* what;
        std::function<void(SerialComm&)> wait;
    };
    const std::vector<Case> cases{
        {"query", [](SerialComm& l) { l.query("get -sn"); }},
        {"passivequery", [](SerialComm& l) { l.passivequery("ping -stat"); }},
        {"changeDeviceBaud", [](SerialComm& l) { l.changeDeviceBaud("set -baud 4"); }},
        {"readUntil", [](SerialComm& l) { l.readUntil('>', true); }},
        {"readUntil without yield", [](SerialComm& l) { l.readUntil('>', false); }},
    };
    using Clock = std::chrono::steady_clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto script = std::make_shared<PortScript>();
        bool silent = false;
        script->respond =
            answersAt(9600, [&](const std::string& cmd) { return silent ? std::string() : instrument()(cmd); });
        std::vector<Clock::time_point> yields;
        // Atomic because the presser thread writes it while the link's wait reads it.
        std::atomic<bool> cancel{false};
        LinkHooks hooks;
        hooks.yield = [&] {
            yields.push_back(Clock::now());
            return true;
        };
        // One attempt, so each wait is a single time-out.
        auto link = open(
            script, 1, [&] { return cancel.load(); }, hooks);
        silent = true;
        // 1.2 s of silence leaves room for several yields.
        link->ser().setTimeout(1.2);

        // Served while it waits out the time-out.
        yields.clear();
        // With false as its second argument readUntil does not yield, yet it must still end on a
        // cancel.
        const bool yielding = std::string(c.what) != "readUntil without yield";
        try {
            c.wait(*link);
        } catch (const TransportError&) {}
        if (yielding) {
            EXPECT_GE(yields.size(), 5u);  // about eight in 1.2 s
        } else {
            EXPECT_TRUE(yields.empty());
        }

        // Cancelled 0.3 s into a wait of 60 s.
        link->ser().setTimeout(60);
        const auto start = Clock::now();
        std::thread presser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancel = true;
        });
        // The cancel 0.3 s in must end the 60 s wait with CancelError long before the time-out.
        EXPECT_THROW(c.wait(*link), CancelError);
        presser.join();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_LT(took, 3.0);
        cancel = false;
    }
}
