// A simulated TQ-60 on the master side of a pseudo-terminal.
//
// It runs on its own thread and speaks the instrument's line protocol: commands
// end in CR, replies end with the prompt ">", the baud change is answered "OK",
// "ERROR" or "LOW BAT" at the old rate. It answers only when the host's side of
// the terminal is set to the simulator's current rate, and paces its output at
// the wire speed of that rate (10 bits a byte), so baud search and download
// timings behave as with the instrument.
//
// In-process use (tests, a demo):
//   tq60sim::SimulatedTQ60 sim;                 // 9600 baud, local clock
//   sim.generateSets(20);                        // or setRecords / loadRecords
//   orva::registerPort(96, sim.devicePath(), "Simulated TQ-60");  // reachable as COM97
//   ... open orva::SerialComm on port 96 (or on sim.devicePath()) ...
//   sim.stop();                                  // or let the destructor do it
#pragma once

#include "RecordGenerator.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tq60sim {

// Faults, each off by default. They may be changed while the simulator runs.
struct Faults {
    // Packet k of a dump (0 = the first packet, the terminator counts too) is
    // sent with a wrong checksum: the first time only, or every time.
    int badChecksumPacket = -1;
    bool badChecksumAlways = false;
    // The next n "ack" commands are answered "ERROR" (-1: every one).
    int errorOnAck = 0;
    // After this many more bytes sent, the simulator falls silent for good, as
    // if the cable were pulled (-1: off).
    long silenceAfterBytes = -1;
    // Falls silent for good on hearing this command line, which is left
    // unanswered ("": off): an instrument that hangs in the middle of a command.
    std::string silenceOn;
    // On hearing this command line the instrument answers it with bytes that
    // never end and never hold the prompt, and answers nothing more ("":
    // off): a line full of noise, or an instrument gone astray.
    // babbleBytesPerSecond paces them (0: as fast as the rate carries; 1: a
    // byte a second).
    std::string babbleOn;
    double babbleBytesPerSecond = 0;
    // Replies are sent without their ">" prompt.
    bool noPrompt = false;
    // "get -ver" is answered "ERROR".
    bool errorOnGetVer = false;
    // Baud changes are answered "LOW BAT" and the rate stays; with
    // lowBatteryChangesRate the rate changes all the same; with
    // lowBatteryThenSilent the instrument falls silent for good after the
    // answer (its battery gave out).
    bool lowBattery = false;
    bool lowBatteryChangesRate = false;
    bool lowBatteryThenSilent = false;
    // The next n "ack" commands are answered with the packet just sent, as by
    // an instrument that fails to advance (-1: every one).
    int repeatOnAck = 0;
    // "dump -enum" announces this many records fewer than are sent.
    int announceFewer = 0;
    // "erase -y" is answered "ERROR" and nothing is erased.
    bool errorOnErase = false;
    // "set -sec" is answered "ERROR" and the clock stays.
    bool errorOnSetClock = false;
    // "set -sec" is answered as if taken, but the clock stays.
    bool clockIgnoresSet = false;
    // "ping -stat" is answered with this text instead of the link status ("": off).
    std::string pingReply;
};

struct SimOptions {
    int baud = 9600;                       // rate at start (any rate of the probe order)
    std::string firmware = "TQ60 1.53.4";  // reply to "get -ver" ("?" for very old firmware)
    std::string helpText;                  // reply to "help"; empty: a help text naming the firmware
    std::string serialNumber = "TQ60-01042";
    std::string battery = "100";      // reply to "get -batt": "100" good, "0" low
    std::string post = "Code Good!";  // reply to "post"
    // "ping -stat" answers "STAT <battery> FF" for a cable (absent), or
    // "STAT <battery> RF <signal>" over a radio link with this hexadecimal
    // signal word ("36" is full strength).
    std::optional<std::string> radioSignal;
    std::optional<std::int64_t> clock;  // device seconds at start; absent: the computer's local time
    bool pace = true;                   // send at wire speed
    std::string linkPath;               // also reachable through this symbolic link (made and removed)
};

class SimulatedTQ60 {
public:
    // Opens the pseudo-terminal and starts the simulator's thread.
    // Throws std::runtime_error when no pseudo-terminal can be had.
    explicit SimulatedTQ60(SimOptions options = {});
    ~SimulatedTQ60();
    SimulatedTQ60(const SimulatedTQ60&) = delete;
    SimulatedTQ60& operator=(const SimulatedTQ60&) = delete;

    // The path the host opens ("/dev/pts/N", or the link path when given).
    std::string devicePath() const;
    // The pseudo-terminal's own path ("/dev/pts/N").
    std::string ptyPath() const { return ptyPath_; }

    // Stops the thread and closes the pseudo-terminal (the host sees a hang-up).
    void stop();
    bool running() const { return running_; }

    // Record memory.
    std::vector<std::string> records() const;
    void setRecords(std::vector<std::string> lines);
    // Replaces the memory by `sets` generated measurement sets.
    void generateSets(int sets, const GeneratorOptions& options = {});
    // Replaces the memory by exactly `count` generated record lines.
    void generateRecords(int count, const GeneratorOptions& options = {});
    void loadRecords(const std::string& path);

    // Clock in device seconds. "set -sec" takes 0 to 4294967295 (a 32-bit
    // counter without sign) and answers any other value "ERROR".
    std::int64_t deviceSeconds() const;
    void setDeviceSeconds(std::int64_t seconds);

    // Settings and faults.
    int baud() const;
    void setBaud(int baud);  // as if the instrument had been left at this rate
    Faults faults() const;
    void setFaults(const Faults& faults);
    void setFirmware(const std::string& text);
    void setHelpText(const std::string& text);
    void setSerialNumber(const std::string& text);
    void setBattery(const std::string& text);
    void setPost(const std::string& text);
    void setRadioSignal(const std::optional<std::string>& signal);  // absent: cabled directly

    // What the simulator heard: every command line it handled, in order (at
    // the right rate), and how many lines it ignored because the host's rate
    // was not its own.
    std::vector<std::string> commandsHeard() const;
    int commandCount(const std::string& command) const;
    int linesAtWrongRate() const;
    void clearLog();

private:
    struct Reply {
        std::string bytes;
        std::optional<int> newBaud;  // rate to take after the reply went out
    };

    using Words = std::vector<std::string>;
    // A command the instrument answers: its words ("*": any one word) and
    // the member that answers it.
    struct Command {
        std::vector<const char*> words;
        Reply (SimulatedTQ60::*reply)(const Words& w);
    };
    static const std::vector<Command>& commands();

    void run();
    // The reply to a command line, from the command table; "?" for a command
    // it does not know. Under mutex_.
    std::optional<Reply> handle(const std::string& line);
    Reply answer(const std::string& text) const;  // the text, CR LF and the prompt
    Reply replyVersion(const Words& w);
    Reply replyHelp(const Words& w);
    Reply replySerialNumber(const Words& w);
    Reply replyClock(const Words& w);
    Reply replyBattery(const Words& w);
    Reply replyPost(const Words& w);
    Reply setClock(const Words& w);
    Reply erase(const Words& w);
    Reply announce(long long count);
    Reply countAll(const Words& w);
    Reply countRange(const Words& w);
    Reply startDump(size_t begin, const std::string& sizeWord);
    Reply dumpAll(const Words& w);
    Reply dumpRange(const Words& w);
    Reply ack(const Words& w);
    Reply nack(const Words& w);
    Reply setBaudCommand(const Words& w);
    Reply pingStat(const Words& w);
    Reply radioValue(const Words& w);
    Reply acknowledge(const Words& w);
    std::int64_t clockNow() const;  // under mutex_
    std::string packetText(size_t begin, size_t count, bool corrupt) const;
    std::string sendPacket(bool resend);
    void send(const std::string& bytes, int baud);
    // Sends the babble that is due; the seconds until more is due (-1: none).
    double babble();
    int hostBaud() const;

    SimOptions options_;
    int master_ = -1;
    int slave_ = -1;  // kept open so the master never sees EIO between host sessions
    int wakePipe_[2] = {-1, -1};
    std::string ptyPath_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    std::vector<std::string> records_;
    int baud_;
    Faults faults_;
    std::int64_t clockBase_;
    double clockStart_;
    long bytesSent_ = 0;
    long silentFrom_ = -1;  // bytesSent_ value at which silence begins
    bool silent_ = false;
    bool babbling_ = false;
    double babbleNext_ = 0;  // when the next babble bytes are due
    std::vector<std::string> heard_;
    int wrongRate_ = 0;

    // Dump in progress.
    bool dumping_ = false;
    size_t dumpBegin_ = 0;  // index of the first record of the current packet
    size_t dumpCount_ = 0;  // records in the current packet
    size_t packetSize_ = 30;
    int packetIndex_ = 0;
    std::vector<int> packetsCorrupted_;  // packet indexes already sent with a bad checksum
};

}  // namespace tq60sim
