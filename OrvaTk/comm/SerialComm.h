// The device connection: one open serial port to one TQ-60.
//
// Opening finds the instrument's baud rate and identifies its firmware; the
// commands send text lines and read replies up to the ">" prompt, with retries.
// No GUI here: the event-loop yield, the cancel check and the keep-alive timer
// come in as callables (LinkHooks, CancelCheck).
#pragma once

#include "Cancel.h"
#include "PingStat.h"
#include "PubSub.h"
#include "SerialPort.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orva {

// All attempts of an exchange failed.
class TransportError : public std::runtime_error {
public:
    TransportError() : std::runtime_error("There was an error communicating with attached device.") {}

protected:
    explicit TransportError(const std::string& text) : std::runtime_error(text) {}
};

// The instrument answered a baud change with "LOW BAT" and then answered
// neither at the new rate nor at the old one.
class LowBatteryError : public TransportError {
public:
    LowBatteryError() : TransportError("The device reported a low battery and then stopped answering.") {}
};

// Opening the connection failed after the port was opened: no instrument
// answered, the user cancelled the search, or the instrument was refused.
class ConnectError : public std::runtime_error {
public:
    enum class Kind { NoDevice, Cancelled, Refused };
    ConnectError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// A reply that must be a number (or a fixed form) was something else.
class ReplyError : public std::runtime_error {
public:
    explicit ReplyError(const std::string& text) : std::runtime_error(text) {}
};

// Port number counted from 0 (number n is "COM<n+1>") or a device path.
using PortSpec = std::variant<int, std::string>;

// percent of records received, estimated seconds left, (records so far, records in all)
using GuiCallback = std::function<void(double percent, double eta, std::pair<int, int> ratio)>;
// The record lines a download accepted from one packet (those it had not
// received before), and whether the packet passed its checksum; called as
// each packet is accepted. It must not throw.
using PacketFn = std::function<void(const std::vector<std::string>& records, bool checksumOk)>;
// What the connection's owner lends it: every callable may be absent.
struct LinkHooks {
    // Serves the event loop once; false when no yield could be made.
    std::function<bool()> yield;
    // The user's cancel request (absent: only the 'DoQuit' topic cancels).
    CancelCheck checkCancel;
    // Download progress.
    GuiCallback progress;
    // An exchange has waited kWaitingAfter seconds for its answer (the
    // instrument is slow, busy or gone): called once per exchange, so the
    // user can be told that the program is waiting. A packet of the download
    // counts from its last byte: one that keeps coming is no wait.
    std::function<void()> waiting;
    // Opens the port (absent: openSerialPort on the device path of the port).
    PortOpener openPort;
    // Keep-alive timer: restart as a one-shot of the given milliseconds, and stop.
    std::function<void(int milliseconds)> restartTimer;
    std::function<void()> stopTimer;
    // Lets a derived utility refuse an instrument by its firmware text; returns
    // the message, or nothing when the instrument may be used.
    std::function<std::optional<std::string>(const std::string& firmwareStr)> performBasicTests;
};

// Everything a device connection is opened with.
struct LinkOptions {
    PortSpec port = 4;
    double timeout = 4;          // read time-out of an exchange, seconds
    int numRetries = 3;          // attempts of each exchange
    int maxbaud = 115200;        // rate of the bulk download
    double probeTimeout = 0.25;  // read time-out of each probe of the baud search
    double pingRate = 5;         // keep-alive period, seconds
    // A download that brings no new packet for this long (the instrument
    // answering "ERROR" to every "ack", or sending the same packet again and
    // again) has lost its connection.
    double stallTimeout = 60;
    LinkHooks hooks;
};

// The information map of getInfo.
struct DeviceInfo {
    std::string version;         // "get -ver"
    std::string sn;              // "get -sn", "<not assigned>" when empty
    std::string battery;         // "get -batt"
    std::int64_t orvatime = 0;   // "get -sec", device seconds
    int measurements = 0;        // getNumRecords()
    std::string firmwareStatus;  // "post"
};

// Result of a bulk download.
struct DumpResult {
    enum class Status { Ok, LostConnection, Cancelled };
    Status status = Status::Ok;
    std::vector<std::string> lines;  // record lines in the order received (Ok; Cancelled: those that arrived)
    int expected = 0;                // records the instrument announced
    int badPackets = 0;              // packets kept although still bad after every retry
    int repeatedPackets = 0;         // packets that only repeated records already received: dropped
    bool outOfOrder = false;         // record ids went backwards, or some repeated: lines dropped or misplaced
    bool lowBattery = false;         // the instrument reported a low battery at a baud change
    int baud = 0;                    // rate of the transfer (Ok only)
};

class SerialComm {
public:
    static constexpr const char* targetDevice = "TQ-60";
    // Rate -> the instrument's code in "set -baud %d".
    static const std::map<int, int> baudmap;
    // Probe order of the baud search.
    static const std::vector<int> probeOrder;
    static constexpr int kPacketSize = 30;
    // Seconds an exchange waits before the waiting hook is called.
    static constexpr double kWaitingAfter = 1.5;

    // Opens the port, runs the baud search and identifies the firmware. Throws
    // PortError (port cannot be opened), ConnectError (a cancel included) or
    // TransportError.
    explicit SerialComm(LinkOptions options = {});
    ~SerialComm();
    SerialComm(const SerialComm&) = delete;
    SerialComm& operator=(const SerialComm&) = delete;

    // --- transport ---
    // One exchange: the command and CR out, the reply text up to the ">" prompt
    // back, trimmed; numRetries attempts. An attempt that meets silence or no
    // prompt within the read time-out is followed by the probe of the baud
    // search: the next attempt is made only when the instrument still answers
    // it, so a silent or babbling instrument fails the exchange after one
    // time-out and the probe, not after numRetries time-outs. Every wait of the connection, the
    // first byte's included, serves the yield hook at least every 0.15 s,
    // returns as soon as bytes are waiting, and ends at once with CancelError
    // when the user cancels (readUntil without yield serves no event loop, as
    // its caller asks, but ends on a cancel all the same). Throws
    // TransportError when every attempt failed; a hang-up of the port ends the
    // attempts at once with TransportError too.
    std::string query(const std::string& cmd);
    // Before probing, discards what the line still carries (the rest of a
    // packet that a cancelled or killed download left coming) until it has
    // stayed quiet for a probe time-out; a probe counts only when answered
    // with the prompt alone.
    std::optional<int> findCurBaud(double probeSeconds = 0.25);
    std::optional<std::string> changeDeviceBaud(const std::string& cmd);
    // An answer "LOW BAT" leaves it open whether the instrument changed its
    // rate: the new rate is probed, then the old one, and the connection goes
    // on at the rate that answers (lowBattery is set); LowBatteryError when
    // neither answers.
    void changeBaud(int newbaud);
    void setMinBaud();
    // An unanswered "get -ver" (silence, or bytes without a prompt) is a
    // TransportError; "ERROR" every time leaves "Unknown" and [0, 0].
    void identifyFirmware();
    bool isCancelled() const;
    void createListeners();
    void DoQuit(const Message& message);
    void close();

    // --- instrument commands ---
    // getInfo, getNumRecords, setTime and the instrument values throw
    // TransportError, or ReplyError for a reply that must be a number and is not.
    // erase returns the reply, empty when the exchange failed. getSmartDump
    // never throws for a failed exchange, a lost port or a cancel: the result
    // says LostConnection or Cancelled. Every other command throws
    // CancelError when the user cancels one of its waits.
    DeviceInfo getInfo();
    int getNumRecords(std::optional<int> startid = std::nullopt);
    std::string setTime(std::int64_t orvatime);
    std::string erase();
    DumpResult getSmartDump(std::optional<int> startid = std::nullopt, const PacketFn& onPacket = {});
    static bool verifyChecksum(const std::string& result, const std::string& lastLine);

    SerialPort& ser() { return *ser_; }
    // "COM3" for a port number, else the device path.
    const std::string& portLabel() const { return portLabel_; }

    // ====================================================================
    // The toolkit's dormant surface: members the TQ-60 Utility never calls
    // (the maker's other utilities would). Kept working and tested
    // (tests/comm); the utility's own path is everything above.
    // ====================================================================
    // Exchanges and waits the utility does not use (the keep-alive ping
    // reads with readUntil).
    std::string passivequery(const std::string& cmd);
    std::optional<std::string> readUntil(char endChar = '\r', bool withYield = true);
    void smartsleep(double seconds);
    void configure(const std::map<std::string, double>& settings);
    std::string simpleCmd();
    void findMaxBaud();

    // --- keep-alive (SerialCommKeepAlive.cpp): never started by the utility ---
    // The timer belongs to the connection's owner and is driven through the
    // hooks restartTimer and stopTimer; when it expires, the owner calls
    // doPing. Every exchange restarts it for pingRate seconds (updateTimer).
    // startTimer arms it for pingRate milliseconds: the first ping follows at once.
    void startTimer();
    void stopTimer();
    // One keep-alive ping with numRetries attempts; nothing when keepAlive is
    // false or a ping is already running (a timer event during the ping's own
    // waits, which serve the event loop). Success publishes
    // kTopicBatteryAndSignal and rearms the timer; when every attempt failed,
    // or the port hung up, it publishes kTopicLostConnection and stops the
    // timer (the next exchange rearms it). Never throws.
    void doPing();
    // Restarts the keep-alive timer; every exchange calls it.
    void updateTimer();
    // The signal of "ping -stat" (kDirectSignal for a direct connection), or
    // nothing when the answer cannot be read. Throws TransportError.
    std::optional<int> getSignal();
    // "direct", "radio", or nothing when the exchange fails or the answer
    // cannot be read.
    std::optional<std::string> queryConnectionType();
    void updateConnectionType();
    bool isDirectConnection() const;
    bool isRadio() const;

    // --- instrument values (radio channels and others) ---
    std::string setPADC(int padc);
    int rmode();
    void rmode(int value);
    int rch();
    void rch(int value);
    int rsch();
    void rsch(int value);
    std::string rver();
    void rver(const std::string& value);

    // --- fields (the windows may rewrite maxbaud and numRetries while open) ---
    int maxbaud;
    int numRetries;
    double timeout;
    double pingRate;  // keep-alive
    double probeTimeout;
    double stallTimeout;
    bool lowBattery = false;  // a baud change was answered "LOW BAT"
    bool keepAlive = false;   // keep-alive
    bool cancelled = false;
    std::vector<int> firmware{0, 0};
    std::string firmwareStr = "Unknown";
    std::string connectionType = "direct";  // keep-alive

private:
    bool yieldOnce();
    // Serves the event loop when it is due and throws CancelError once the
    // user cancelled: called by every wait at least every 0.15 s.
    void serveWait(bool withYield);
    // Waits until input is waiting or `deadline` passes, serving the event loop
    // every 0.15 s when `withYield`; true when input is waiting.
    bool waitForInput(double deadline, bool withYield);
    std::optional<std::string> exchangeOnce(const std::string& cmd, bool passive);
    // Discards input until the line has been quiet for `quiet` seconds (at
    // most `limit` seconds in all).
    void settleLine(double quiet, double limit);
    // Probes the port's present rate: true when the empty command is answered
    // with the prompt alone, within numRetries attempts.
    bool probeRate();
    // After a failed attempt: whether the instrument still answers the probe
    // at the port's rate (within the probe time-out).
    bool stillAnswers();
    // After "LOW BAT": probes `newbaud`, then `oldbaud`, and leaves the port at
    // the rate that answers; LowBatteryError when neither does.
    void findRateAfterLowBattery(int oldbaud, int newbaud);
    std::string exchange(const std::string& cmd, bool passive);
    // The packets of a download after its rate change, up to the terminator
    // "0 80"; throws TransportError, PortError or CancelError.
    struct DumpProgress;
    void receivePackets(std::optional<int> startid, int expected, DumpProgress& run);
    void reportProgress(int count, int expected, double start);

    bool pinging_ = false;
    double lastYield_ = 0;
    double timeoutOfExchange_ = 0;
    // While an exchange (or a baud change) runs: when it began, and whether
    // the waiting hook was called for it; kept by an ExchangeClock.
    struct ExchangeClock;
    double exchangeStart_ = -1;
    bool waitingTold_ = false;
    bool packetsFlowing_ = false;  // receivePackets runs: bytes restart the clock
    std::string portLabel_;
    LinkHooks hooks_;
    std::unique_ptr<SerialPort> ser_;
    Subscription doQuitSubscription_;
};

}  // namespace orva
