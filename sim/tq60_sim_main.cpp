// tq60-sim: a simulated TQ-60 on a pseudo-terminal. Prints the device path to
// open, then serves until interrupted.
#include "SimulatedTQ60.h"
#include "version.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <pthread.h>
#include <signal.h>

namespace {

// Printed as is by -h and --help. The defaults it names (9600 baud, the firmware text, 40 sets,
// seed 1) are the initial values in SimOptions, Settings and GeneratorOptions, so a default
// changed there must be changed here too.
const char* kUsage = R"(Usage: tq60-sim [OPTIONS]

Plays a TQ-60 instrument on the master side of a pseudo-terminal and prints the
device path that a program opens (for instance tq60-cli --port PATH). Runs until
interrupted (Ctrl-C) or terminated.

Instrument:
  --baud RATE            rate the instrument was left at (default 9600; any of
                         1200 2400 4800 9600 19200 38400 57600 115200)
  --firmware TEXT        reply to "get -ver" (default "TQ60 1.53.4"; "?" plays
                         very old firmware that only names itself in "help")
  --help-text TEXT       reply to "help" (default: the firmware name and a
                         command list); use \r\n for line ends
  --serial TEXT          serial number (default TQ60-01042; "" for none)
  --battery TEXT         reply to "get -batt" (default 100 = good; 0 = low)
  --post TEXT            reply to "post" (default "Code Good!")
  --clock SECONDS        device seconds at start (default: local time now)
  --radio-signal HEX     "ping -stat" answers as over a radio link with this
                         signal word (36 = full strength, 1B = half); without
                         it the answer is that of a cable: "STAT <battery> FF"

Memory (default: 40 generated measurement sets):
  --sets N               generate N measurement sets (ABV/BLW readings + SUM)
  --records N            generate exactly N record lines
  --record-file FILE     load record lines from FILE, one a line
  --seed N               seed of the generator (default 1)

Faults:
  --bad-checksum K       packet K of a dump (0 = first) has a bad checksum once
  --bad-checksum-always  ... every time it is sent
  --error-on-ack N       answer the next N "ack" with ERROR (-1: always)
  --silence-after N      fall silent after N bytes sent (cable pulled)
  --silence-on COMMAND   fall silent on hearing COMMAND, leaving it unanswered
                         (an instrument that hangs: --silence-on "get -sn")
  --babble-on COMMAND    on hearing COMMAND, send bytes without end and never
                         a prompt, and answer nothing more
  --babble-rate N        ... N bytes a second (default: as fast as the rate
                         carries; 1: a byte a second)
  --no-prompt            replies never end with the ">" prompt
  --error-on-get-ver     answer "get -ver" with ERROR
  --low-bat              answer baud changes with LOW BAT (rate unchanged)
  --low-bat-changes-rate ... and change the rate all the same
  --low-bat-then-silent  ... and fall silent after the answer
  --repeat-on-ack N      answer the next N "ack" with the same packet again, as
                         an instrument that fails to advance (-1: always)
  --announce-fewer N     "dump -enum" announces N records fewer than are sent
  --error-on-erase       answer "erase -y" with ERROR and keep the records
  --error-on-set-time    answer "set -sec" with ERROR and keep the clock
  --clock-ignores-set    answer "set -sec" as if taken, but keep the clock
  --ping-reply TEXT      answer "ping -stat" with TEXT (ERROR, say)

Other:
  --link PATH            also make PATH a symbolic link to the device
  --no-pace              send as fast as possible instead of at wire speed
  --verbose              print every command heard
  --version              show the program's name and version
  -h, --help             show this text
)";

// Writes the message to standard error and ends the program with status 2, the status a bad
// command line gets. Being [[noreturn]], it can end an if with no else after it.
[[noreturn]] void usageError(const std::string& message) {
    std::cerr << "tq60-sim: " << message << "\nTry 'tq60-sim --help'.\n";
    std::exit(2);
}

// Takes the whole argument as a base-10 number. An empty text and any trailing characters end the
// program: "12x" stops strtoll at 'x', so *end is non-zero. A leading sign is accepted, which is
// how "-1" reaches the options where -1 means "every one".
long long number(const std::string& option, const char* text) {
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (!*text || *end) usageError(option + " needs a number, not '" + text + "'");
    return v;
}

// Turns the two-character sequences backslash-r and backslash-n into CR and LF, so a shell
// argument such as A\r\nB becomes A, CR, LF, B. Any other backslash, including a lone one at the
// end, is copied unchanged.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'r' || s[i + 1] == 'n')) {
            out += s[i + 1] == 'r' ? '\r' : '\n';
            // Skips the letter just consumed along with its backslash.
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Everything the command line sets.
struct Settings {
    tq60sim::SimOptions options;
    tq60sim::Faults faults;
    tq60sim::GeneratorOptions gen;
    // records of -1 means "not given", so sets is used. A non-empty recordFile wins over both.
    int sets = 40, records = -1;
    std::string recordFile;
    bool verbose = false;
};

int asInt(const std::string& option, const char* text) { return static_cast<int>(number(option, text)); }

// Accepts only the eight rates listed in the usage text. Any other value ends the program with
// status 2 before a simulator is made.
void checkRate(int baud) {
    static const int rates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    for (int r : rates) {
        if (r == baud) return;
    }
    usageError("unsupported rate " + std::to_string(baud));
}

// Every option: its name, whether a value follows, what it sets.
struct Option {
    const char* name;
    bool takesValue;
    void (*set)(Settings& s, const std::string& option, const char* value);
};

// Options act in command-line order, so a later one overrides an earlier one. With "--records 5
// --sets 3", --sets resets records to -1 and 3 sets are generated. With "--sets 3 --records 5",
// exactly 5 record lines are generated.
const Option kOptions[] = {
    {"--baud", true,
     [](Settings& s, const std::string& o, const char* v) {
         s.options.baud = asInt(o, v);
         checkRate(s.options.baud);
     }},
    {"--firmware", true, [](Settings& s, const std::string&, const char* v) { s.options.firmware = v; }},
    {"--help-text", true, [](Settings& s, const std::string&, const char* v) { s.options.helpText = unescape(v); }},
    {"--serial", true, [](Settings& s, const std::string&, const char* v) { s.options.serialNumber = v; }},
    {"--battery", true, [](Settings& s, const std::string&, const char* v) { s.options.battery = v; }},
    {"--post", true, [](Settings& s, const std::string&, const char* v) { s.options.post = v; }},
    {"--radio-signal", true, [](Settings& s, const std::string&, const char* v) { s.options.radioSignal = v; }},
    {"--clock", true, [](Settings& s, const std::string& o, const char* v) { s.options.clock = number(o, v); }},
    {"--sets", true,
     [](Settings& s, const std::string& o, const char* v) {
         s.sets = asInt(o, v);
         // Resetting records here makes the later of --sets and --records the one that counts.
         s.records = -1;
     }},
    {"--records", true, [](Settings& s, const std::string& o, const char* v) { s.records = asInt(o, v); }},
    {"--record-file", true, [](Settings& s, const std::string&, const char* v) { s.recordFile = v; }},
    {"--seed", true,
     [](Settings& s, const std::string& o, const char* v) { s.gen.seed = static_cast<std::uint32_t>(number(o, v)); }},
    {"--bad-checksum", true,
     [](Settings& s, const std::string& o, const char* v) { s.faults.badChecksumPacket = asInt(o, v); }},
    {"--bad-checksum-always", false,
     [](Settings& s, const std::string&, const char*) { s.faults.badChecksumAlways = true; }},
    {"--error-on-ack", true,
     [](Settings& s, const std::string& o, const char* v) { s.faults.errorOnAck = asInt(o, v); }},
    {"--silence-after", true,
     [](Settings& s, const std::string& o, const char* v) {
         s.faults.silenceAfterBytes = static_cast<long>(number(o, v));
     }},
    {"--silence-on", true, [](Settings& s, const std::string&, const char* v) { s.faults.silenceOn = v; }},
    {"--error-on-erase", false, [](Settings& s, const std::string&, const char*) { s.faults.errorOnErase = true; }},
    {"--error-on-set-time", false,
     [](Settings& s, const std::string&, const char*) { s.faults.errorOnSetClock = true; }},
    {"--clock-ignores-set", false,
     [](Settings& s, const std::string&, const char*) { s.faults.clockIgnoresSet = true; }},
    {"--ping-reply", true, [](Settings& s, const std::string&, const char* v) { s.faults.pingReply = v; }},
    {"--babble-on", true, [](Settings& s, const std::string&, const char* v) { s.faults.babbleOn = v; }},
    {"--babble-rate", true,
     [](Settings& s, const std::string& o, const char* v) {
         // The whole number becomes a double; 0 keeps the "as fast as the rate carries" meaning.
         s.faults.babbleBytesPerSecond = static_cast<double>(number(o, v));
     }},
    {"--no-prompt", false, [](Settings& s, const std::string&, const char*) { s.faults.noPrompt = true; }},
    {"--error-on-get-ver", false, [](Settings& s, const std::string&, const char*) { s.faults.errorOnGetVer = true; }},
    {"--low-bat", false, [](Settings& s, const std::string&, const char*) { s.faults.lowBattery = true; }},
    {"--low-bat-changes-rate", false,
     [](Settings& s, const std::string&, const char*) { s.faults.lowBattery = s.faults.lowBatteryChangesRate = true; }},
    {"--low-bat-then-silent", false,
     [](Settings& s, const std::string&, const char*) { s.faults.lowBattery = s.faults.lowBatteryThenSilent = true; }},
    {"--repeat-on-ack", true,
     [](Settings& s, const std::string& o, const char* v) { s.faults.repeatOnAck = asInt(o, v); }},
    {"--announce-fewer", true,
     [](Settings& s, const std::string& o, const char* v) { s.faults.announceFewer = asInt(o, v); }},
    {"--link", true, [](Settings& s, const std::string&, const char* v) { s.options.linkPath = v; }},
    {"--no-pace", false, [](Settings& s, const std::string&, const char*) { s.options.pace = false; }},
    {"--verbose", false, [](Settings& s, const std::string&, const char*) { s.verbose = true; }},
};

// The settings of the command line; --help and --version print and end the
// program, a bad command line ends it with status 2.
Settings parseArguments(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Handled when reached, so any option before it has already been parsed: "--baud 7 --help"
        // ends with status 2, not with the help text.
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (a == "--version") {
            std::cout << "tq60-sim " << tq60::kVersionText << "\n";
            std::exit(0);
        }
        // Exact match on the whole argument, so there is no "--name=value" form and no
        // abbreviation.
        const Option* option = nullptr;
        for (const Option& o : kOptions) {
            if (a == o.name) option = &o;
        }
        if (!option) usageError("unknown option " + a);
        const char* value = nullptr;
        // The next argument is taken as the value whatever it looks like: "--firmware --verbose"
        // sets the firmware text to "--verbose".
        if (option->takesValue) {
            if (i + 1 >= argc) usageError(a + " needs a value");
            value = argv[++i];
        }
        option->set(s, a, value);
    }
    return s;
}

// Plays the instrument until a stop signal (SIGINT, SIGTERM, SIGHUP) arrives.
int serve(const Settings& s) {
    // Signals are taken by sigwait below, not by the simulator's thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // The mask must be set before the simulator's thread is created, because a new thread inherits
    // its creator's mask. Otherwise a stop signal could be delivered to that thread, its default
    // action would end the process, and stop() would never run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        // The constructor opens the pseudo-terminal and starts serving; a throw lands in the catch
        // below.
        tq60sim::SimulatedTQ60 sim(s.options);
        // A record file wins over --records, which wins over --sets.
        if (!s.recordFile.empty()) sim.loadRecords(s.recordFile);
        else if (s.records >= 0) sim.generateRecords(s.records, s.gen);
        else sim.generateSets(s.sets, s.gen);
        // The thread is already running here, so a command that arrives before this line is
        // answered with the default Faults.
        sim.setFaults(s.faults);

        // The device path is the only text on standard output, flushed by endl, so a script can
        // read its first line and open it. Everything else goes to standard error.
        std::cout << sim.devicePath() << std::endl;
        std::cerr << "tq60-sim: " << sim.records().size() << " records, " << s.options.baud << " baud, firmware \""
                  << s.options.firmware << "\" on " << sim.ptyPath() << "; Ctrl-C stops." << std::endl;

        if (s.verbose) {
            // Report commands as they come, until a stop signal arrives.
            size_t shown = 0;
            for (;;) {
                // Polls every 200 ms. sigtimedwait returns the signal number (positive) when a
                // stop signal is pending, and -1 on timeout, which just leads to another round.
                timespec wait{0, 200 * 1000 * 1000};
                if (sigtimedwait(&stopSignals, nullptr, &wait) > 0) break;
                // Each call returns a fresh copy of the log. Nothing here clears it, so the log
                // only grows and shown stays a valid index of the next unprinted line.
                auto heard = sim.commandsHeard();
                for (; shown < heard.size(); ++shown)
                    std::cerr << "tq60-sim: heard \"" << heard[shown] << "\"" << std::endl;
            }
        } else {
            int sig = 0;
            // Blocks until SIGINT, SIGTERM or SIGHUP. Because these are blocked, sigwait consumes
            // the signal and the default handler never runs.
            sigwait(&stopSignals, &sig);
        }
        // Stopping closes the pseudo-terminal, so a host still connected sees a hang-up.
        sim.stop();
    } catch (const std::exception& e) {
        std::cerr << "tq60-sim: " << e.what() << std::endl;
        // Status 1 marks a failure while running, apart from status 2 for a bad command line.
        return 1;
    }
    return 0;
}

}  // namespace

// parseArguments may end the program itself for --help, --version or a usage error; otherwise the
// status is serve's.
int main(int argc, char** argv) { return serve(parseArguments(argc, argv)); }
