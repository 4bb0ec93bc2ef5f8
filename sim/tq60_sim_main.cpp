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
  --no-prompt            replies never end with the ">" prompt
  --error-on-get-ver     answer "get -ver" with ERROR
  --low-bat              answer baud changes with LOW BAT (rate unchanged)
  --low-bat-changes-rate ... and change the rate all the same
  --low-bat-then-silent  ... and fall silent after the answer
  --repeat-on-ack N      answer the next N "ack" with the same packet again, as
                         an instrument that fails to advance (-1: always)
  --announce-fewer N     "dump -enum" announces N records fewer than are sent
  --error-on-erase       answer "erase -y" with ERROR and keep the records
  --ping-reply TEXT      answer "ping -stat" with TEXT (ERROR, say)

Other:
  --link PATH            also make PATH a symbolic link to the device
  --no-pace              send as fast as possible instead of at wire speed
  --verbose              print every command heard
  --version              show the program's name and version
  -h, --help             show this text
)";

[[noreturn]] void usageError(const std::string& message) {
    std::cerr << "tq60-sim: " << message << "\nTry 'tq60-sim --help'.\n";
    std::exit(2);
}

long long number(const std::string& option, const char* text) {
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (!*text || *end) usageError(option + " needs a number, not '" + text + "'");
    return v;
}

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'r' || s[i + 1] == 'n')) {
            out += s[i + 1] == 'r' ? '\r' : '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    tq60sim::SimOptions options;
    tq60sim::Faults faults;
    tq60sim::GeneratorOptions gen;
    int sets = 40, records = -1;
    std::string recordFile;
    bool verbose = false;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usageError(a + " needs a value");
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--version") {
            std::cout << "tq60-sim " << tq60::kVersionText << "\n";
            return 0;
        } else if (a == "--baud") {
            options.baud = static_cast<int>(number(a, value()));
            static const int rates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
            bool ok = false;
            for (int r : rates) ok = ok || r == options.baud;
            if (!ok) usageError("unsupported rate " + std::to_string(options.baud));
        } else if (a == "--firmware") {
            options.firmware = value();
        } else if (a == "--help-text") {
            options.helpText = unescape(value());
        } else if (a == "--serial") {
            options.serialNumber = value();
        } else if (a == "--battery") {
            options.battery = value();
        } else if (a == "--post") {
            options.post = value();
        } else if (a == "--radio-signal") {
            options.radioSignal = value();
        } else if (a == "--clock") {
            options.clock = number(a, value());
        } else if (a == "--sets") {
            sets = static_cast<int>(number(a, value()));
            records = -1;
        } else if (a == "--records") {
            records = static_cast<int>(number(a, value()));
        } else if (a == "--record-file") {
            recordFile = value();
        } else if (a == "--seed") {
            gen.seed = static_cast<std::uint32_t>(number(a, value()));
        } else if (a == "--bad-checksum") {
            faults.badChecksumPacket = static_cast<int>(number(a, value()));
        } else if (a == "--bad-checksum-always") {
            faults.badChecksumAlways = true;
        } else if (a == "--error-on-ack") {
            faults.errorOnAck = static_cast<int>(number(a, value()));
        } else if (a == "--silence-after") {
            faults.silenceAfterBytes = static_cast<long>(number(a, value()));
        } else if (a == "--silence-on") {
            faults.silenceOn = value();
        } else if (a == "--error-on-erase") {
            faults.errorOnErase = true;
        } else if (a == "--ping-reply") {
            faults.pingReply = value();
        } else if (a == "--no-prompt") {
            faults.noPrompt = true;
        } else if (a == "--error-on-get-ver") {
            faults.errorOnGetVer = true;
        } else if (a == "--low-bat") {
            faults.lowBattery = true;
        } else if (a == "--low-bat-changes-rate") {
            faults.lowBattery = faults.lowBatteryChangesRate = true;
        } else if (a == "--low-bat-then-silent") {
            faults.lowBattery = faults.lowBatteryThenSilent = true;
        } else if (a == "--repeat-on-ack") {
            faults.repeatOnAck = static_cast<int>(number(a, value()));
        } else if (a == "--announce-fewer") {
            faults.announceFewer = static_cast<int>(number(a, value()));
        } else if (a == "--link") {
            options.linkPath = value();
        } else if (a == "--no-pace") {
            options.pace = false;
        } else if (a == "--verbose") {
            verbose = true;
        } else {
            usageError("unknown option " + a);
        }
    }

    // Signals are taken by sigwait below, not by the simulator's thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        tq60sim::SimulatedTQ60 sim(options);
        if (!recordFile.empty()) sim.loadRecords(recordFile);
        else if (records >= 0) sim.generateRecords(records, gen);
        else sim.generateSets(sets, gen);
        sim.setFaults(faults);

        std::cout << sim.devicePath() << std::endl;
        std::cerr << "tq60-sim: " << sim.records().size() << " records, " << options.baud << " baud, firmware \""
                  << options.firmware << "\" on " << sim.ptyPath() << "; Ctrl-C stops." << std::endl;

        if (verbose) {
            // Report commands as they come, until a stop signal arrives.
            size_t shown = 0;
            for (;;) {
                timespec wait{0, 200 * 1000 * 1000};
                if (sigtimedwait(&stopSignals, nullptr, &wait) > 0) break;
                auto heard = sim.commandsHeard();
                for (; shown < heard.size(); ++shown) std::cerr << "tq60-sim: heard \"" << heard[shown] << "\"" << std::endl;
            }
        } else {
            int sig = 0;
            sigwait(&stopSignals, &sig);
        }
        sim.stop();
    } catch (const std::exception& e) {
        std::cerr << "tq60-sim: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
