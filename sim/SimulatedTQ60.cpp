/*
 * Emulates the instrument on a pseudo-terminal. The constructor opens a master and slave pair, can
 * link a fixed path to the slave, and starts a thread running run(). run() collects bytes from the
 * master and splits them at CR. For each command it checks the simulated line rate and the silence
 * and babble switches before handle() picks a reply method from the command table, and send()
 * writes the reply back, paced at the current baud when pace is set. State shared with the
 * caller's thread (records, clock, baud, faults, the heard log) is guarded by mutex_, and handle()
 * and its reply methods run with it held. stop() wakes the thread through a pipe, joins it and
 * closes every descriptor.
 */
#include "SimulatedTQ60.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tq60sim {
namespace {

using Clock = std::chrono::steady_clock;

// Steady-clock seconds as a double, used for pacing, babble timing and the device clock's elapsed
// time.
double now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// Maps a termios speed code back to bits per second; an unlisted code gives 0.
int speedToBaud(speed_t s) {
    switch (s) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

// The rates that set -baud selects by codes 0 to 4; the code is range-checked before it is used as
// an index here.
const int kBaudCodes[] = {9600, 19200, 38400, 57600, 115200};

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Splits on spaces and tabs only; runs of them produce no empty words.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// Accepts only a whole base-10 number: an empty string, trailing characters, or a value out of
// range (errno set) all give false.
bool toLong(const std::string& s, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// The leading number of a record line; atoll gives 0 when the line does not start with digits.
long long recordId(const std::string& line) { return std::atoll(line.c_str()); }

// Sums the bytes as signed chars, so bytes above 0x7F subtract, and keeps the low 16 bits; for
// example, the text "1 " gives 49 + 32 = 81.
unsigned checksumOf(const std::string& text) {
    long long sum = 0;
    for (char c : text) sum += static_cast<signed char>(c);
    return static_cast<unsigned>(sum & 0xFFFF);
}

// Local wall-clock seconds with the zone's offset added, less a fixed base; this is the starting
// clock when the options give none.
std::int64_t localDeviceSecondsNow() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<std::int64_t>(t) + local.tm_gmtoff - 946684800;
}

}  // namespace

SimulatedTQ60::SimulatedTQ60(SimOptions options)
    : options_(std::move(options)),
      baud_(options_.baud),
      clockBase_(options_.clock ? *options_.clock : localDeviceSecondsNow()),
      clockStart_(now()) {
    // The master is non-blocking, so reads and writes in run() and send() return EAGAIN instead of
    // stalling the thread.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        int err = errno;
        ::close(master_);
        throw std::runtime_error(std::string("pseudo-terminal setup failed: ") + std::strerror(err));
    }
    ptyPath_ = name;
    // If the slave cannot be opened, setup goes on without setting raw mode at 9600.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ >= 0) {
        termios tio{};
        ::tcgetattr(slave_, &tio);
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    // The wake pipe lets stop() end the poll in run() at once instead of waiting for its timeout.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        int err = errno;
        ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(err));
    }
    if (!options_.linkPath.empty()) {
        struct stat st {};
        // Only an existing symlink at the path is replaced; any other file there is left in place,
        // so symlink fails and the constructor throws.
        if (::lstat(options_.linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(options_.linkPath.c_str());
        if (::symlink(ptyPath_.c_str(), options_.linkPath.c_str()) != 0) {
            std::string err = std::strerror(errno);
            // No thread has started yet, so stop() here only closes the descriptors already opened
            // and throws nothing itself.
            stop();
            throw std::runtime_error("cannot make link " + options_.linkPath + ": " + err);
        }
    }
    running_ = true;
    // The thread starts last, once every descriptor it polls exists.
    thread_ = std::thread([this] { run(); });
}

SimulatedTQ60::~SimulatedTQ60() { stop(); }

std::string SimulatedTQ60::devicePath() const { return options_.linkPath.empty() ? ptyPath_ : options_.linkPath; }

void SimulatedTQ60::stop() {
    // stopping_ is set before the wake byte, so run() sees it as soon as poll returns.
    stopping_ = true;
    if (wakePipe_[1] >= 0) {
        char c = 1;
        (void)!::write(wakePipe_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    running_ = false;
    // Each descriptor is reset to -1, so a later call skips it; a second stop() finds nothing to
    // close and no thread to join.
    for (int* fd : {&master_, &slave_, &wakePipe_[0], &wakePipe_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!options_.linkPath.empty()) {
        struct stat st {};
        if (::lstat(options_.linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(options_.linkPath.c_str());
        options_.linkPath.clear();
    }
}

std::vector<std::string> SimulatedTQ60::records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

void SimulatedTQ60::setRecords(std::vector<std::string> lines) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_ = std::move(lines);
    // Replacing the records ends any dump in progress, so a later ack or nack answers ERROR.
    dumping_ = false;
}

void SimulatedTQ60::generateSets(int sets, const GeneratorOptions& options) {
    setRecords(tq60sim::generateSets(sets, options));
}

void SimulatedTQ60::generateRecords(int count, const GeneratorOptions& options) {
    setRecords(tq60sim::generateRecords(count, options));
}

void SimulatedTQ60::loadRecords(const std::string& path) { setRecords(loadRecordFile(path)); }

std::int64_t SimulatedTQ60::deviceSeconds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clockNow();
}

// Called with mutex_ held; the result is clockBase_ plus the whole seconds since clockStart_, so a
// base of 1000 set 2.7 s ago reads 1002.
std::int64_t SimulatedTQ60::clockNow() const {
    // A clock set to the end of the range stays there instead of wrapping.
    const auto elapsed = static_cast<std::int64_t>(now() - clockStart_);
    return clockBase_ > std::numeric_limits<std::int64_t>::max() - elapsed ? std::numeric_limits<std::int64_t>::max()
                                                                           : clockBase_ + elapsed;
}

void SimulatedTQ60::setDeviceSeconds(std::int64_t seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    clockBase_ = seconds;
    clockStart_ = now();
}

int SimulatedTQ60::baud() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return baud_;
}

void SimulatedTQ60::setBaud(int baud) {
    std::lock_guard<std::mutex> lock(mutex_);
    baud_ = baud;
}

Faults SimulatedTQ60::faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

void SimulatedTQ60::setFaults(const Faults& faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
    // Clearing packetsCorrupted_ lets a badChecksumPacket fault strike again under the new
    // setting.
    packetsCorrupted_.clear();
    silent_ = false;
    babbling_ = false;
    // The silence budget counts from the bytes already sent. With silenceAfterBytes 0, the next
    // reply is cut before its first byte; a negative value turns the limit off.
    silentFrom_ = faults.silenceAfterBytes >= 0 ? bytesSent_ + faults.silenceAfterBytes : -1;
}

// Each generated setter replaces one string of options_ under the lock; replies read it from the
// next command on.
#define SIM_SETTER(method, field)                      \
    void SimulatedTQ60::method(const std::string& t) { \
        std::lock_guard<std::mutex> lock(mutex_);      \
        options_.field = t;                            \
    }
SIM_SETTER(setFirmware, firmware)
SIM_SETTER(setHelpText, helpText)
SIM_SETTER(setSerialNumber, serialNumber)
SIM_SETTER(setBattery, battery)
SIM_SETTER(setPost, post)
#undef SIM_SETTER

void SimulatedTQ60::setRadioSignal(const std::optional<std::string>& signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.radioSignal = signal;
}

std::vector<std::string> SimulatedTQ60::commandsHeard() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
}

int SimulatedTQ60::commandCount(const std::string& command) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count(heard_.begin(), heard_.end(), command));
}

int SimulatedTQ60::linesAtWrongRate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return wrongRate_;
}

void SimulatedTQ60::clearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    heard_.clear();
    wrongRate_ = 0;
}

// Reads the output speed currently set on the master descriptor, without taking mutex_; it returns
// 0 when tcgetattr fails or the speed is not listed.
int SimulatedTQ60::hostBaud() const {
    termios tio{};
    if (::tcgetattr(master_, &tio) != 0) return 0;
    return speedToBaud(::cfgetospeed(&tio));
}

void SimulatedTQ60::run() {
    std::string pending;
    char buf[4096];
    while (!stopping_) {
        const double babbleDue = babble();
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        // Without babble, poll wakes at least every 500 ms. While babbling, it wakes when the next
        // chunk is due, plus 1 ms so the truncated wait never becomes zero.
        int r = ::poll(fds, 2, babbleDue < 0 ? 500 : static_cast<int>(babbleDue * 1000) + 1);
        if (stopping_) break;
        if (r <= 0) continue;
        if (fds[0].revents & POLLIN) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) pending.append(buf, static_cast<size_t>(n));
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Nobody on the other side; wait for the host to come back.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        size_t cr;
        // Each CR ends one command; an LF after it stays in pending and is removed by trimmed at
        // the start of the next line.
        while (!stopping_ && (cr = pending.find('\r')) != std::string::npos) {
            std::string line = trimmed(pending.substr(0, cr));
            pending.erase(0, cr + 1);
            std::optional<Reply> reply;
            int rate;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // While silent or babbling, commands are dropped without being logged or answered.
                if (silent_ || babbling_) continue;
                rate = baud_;
                if (hostBaud() != rate) {
                    // On a wire these bytes would arrive as noise: nothing to answer.
                    ++wrongRate_;
                    continue;
                }
                // Every line received at the right rate is logged, including the ones that switch
                // silence or babble on.
                heard_.push_back(line);
                if (!faults_.silenceOn.empty() && line == faults_.silenceOn) {
                    silent_ = true;
                    continue;
                }
                if (!faults_.babbleOn.empty() && line == faults_.babbleOn) {
                    babbling_ = true;
                    babbleNext_ = now();
                    continue;
                }
                reply = handle(line);
            }
            if (!reply) continue;
            // The reply goes out at the rate in force when the command arrived; a baud change is
            // stored only after the OK has been sent, so that answer itself still goes out at the
            // old rate.
            send(reply->bytes, rate);
            if (reply->newBaud) {
                std::lock_guard<std::mutex> lock(mutex_);
                baud_ = *reply->newBaud;
            }
        }
        if (pending.size() > 4096) pending.clear();  // noise without line ends
    }
}

double SimulatedTQ60::babble() {
    double perSecond = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns -1 when not babbling; otherwise it returns the seconds until the next chunk is
        // due.
        if (!babbling_ || silent_) return -1;
        // With no rate given, the noise fills the line at baud/10 bytes a second; at 9600 that is
        // 960 bytes a second, or 19 bytes per 20 ms chunk.
        perSecond = faults_.babbleBytesPerSecond > 0 ? faults_.babbleBytesPerSecond : baud_ / 10.0;
    }
    const double t = now();
    if (t < babbleNext_) return babbleNext_ - t;
    // 20 ms worth at a time (at least a byte); noise that holds no prompt
    // and none of the baud change's answers. Bytes the host does not take
    // are dropped, as on a wire.
    const size_t n = std::max<size_t>(1, static_cast<size_t>(perSecond * 0.02));
    const std::string noise(n, '~');
    (void)!::write(master_, noise.data(), noise.size());
    // The next chunk is due once the line time of this one has passed.
    babbleNext_ = t + n / perSecond;
    return babbleNext_ - t;
}

void SimulatedTQ60::send(const std::string& bytes, int baud) {
    const double bytesPerSecond = baud / 10.0;
    // When pacing, chunks hold 4 ms of line time, for example 46 bytes at 115200; without pacing
    // the whole reply is one chunk.
    const size_t chunk =
        options_.pace ? std::max<size_t>(1, static_cast<size_t>(bytesPerSecond * 0.004)) : bytes.size();
    const double start = now();
    size_t sent = 0;
    while (sent < bytes.size() && !stopping_) {
        size_t n = std::min(chunk, bytes.size() - sent);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (silent_) return;
            // The silence budget can cut a chunk short; the next pass then finds nothing allowed
            // and turns silent, while the bytes already sent stay sent.
            if (silentFrom_ >= 0) {
                long allowed = silentFrom_ - bytesSent_;
                if (allowed <= 0) {
                    silent_ = true;
                    return;
                }
                n = std::min(n, static_cast<size_t>(allowed));
            }
            // Bytes are counted under the lock before they are written, so the budget check in the
            // next pass sees them.
            bytesSent_ += static_cast<long>(n);
        }
        size_t done = 0;
        while (done < n && !stopping_) {
            ssize_t w = ::write(master_, bytes.data() + sent + done, n - done);
            if (w > 0) {
                done += static_cast<size_t>(w);
            } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else {
                return;
            }
        }
        sent += n;
        if (options_.pace) {
            // Each due time is measured from the start of the reply, so small oversleeps do not
            // add up across chunks.
            const double due = start + sent / bytesPerSecond;
            const double wait = due - now();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
}

// A packet is its records, each followed by CR LF, then the record count, a space, and the
// checksum of all the text before it. Corruption adds one modulo 65536.
std::string SimulatedTQ60::packetText(size_t begin, size_t count, bool corrupt) const {
    std::string text;
    for (size_t i = begin; i < begin + count; ++i) text += records_[i] + "\r\n";
    text += std::to_string(count) + " ";
    unsigned sum = checksumOf(text);
    if (corrupt) sum = (sum + 1) & 0xFFFF;
    return text + std::to_string(sum);
}

std::string SimulatedTQ60::sendPacket(bool resend) {
    // A fresh packet takes up to packetSize_ records from dumpBegin_. Past the end it takes 0
    // records, which gives the terminator packet "0 " plus its checksum. A resend keeps the
    // previous dumpCount_.
    if (!resend) dumpCount_ = std::min(packetSize_, records_.size() - std::min(dumpBegin_, records_.size()));
    bool corrupt = false;
    // The chosen packet is corrupted only on its first sending unless badChecksumAlways is set;
    // packetsCorrupted_ records which packets have already been spoiled.
    if (faults_.badChecksumPacket == packetIndex_) {
        bool before =
            std::find(packetsCorrupted_.begin(), packetsCorrupted_.end(), packetIndex_) != packetsCorrupted_.end();
        corrupt = faults_.badChecksumAlways || !before;
        if (corrupt && !before) packetsCorrupted_.push_back(packetIndex_);
    }
    return packetText(dumpBegin_, dumpCount_, corrupt);
}

// The commands the instrument answers, by their words ("*": any one word).
const std::vector<SimulatedTQ60::Command>& SimulatedTQ60::commands() {
    // handle() tries these entries in order, comparing word count and then each word, and the
    // first match wins.
    static const std::vector<Command> table = {
        {{"get", "-ver"}, &SimulatedTQ60::replyVersion},
        {{"help"}, &SimulatedTQ60::replyHelp},
        {{"get", "-sn"}, &SimulatedTQ60::replySerialNumber},
        {{"get", "-sec"}, &SimulatedTQ60::replyClock},
        {{"get", "-batt"}, &SimulatedTQ60::replyBattery},
        {{"post"}, &SimulatedTQ60::replyPost},
        {{"set", "-sec", "*"}, &SimulatedTQ60::setClock},
        {{"erase", "-y"}, &SimulatedTQ60::erase},
        {{"dump", "-enum", "-all"}, &SimulatedTQ60::countAll},
        {{"dump", "-enum", "-range", "*"}, &SimulatedTQ60::countRange},
        {{"dump", "-all", "*"}, &SimulatedTQ60::dumpAll},
        {{"dump", "-range", "*", "*"}, &SimulatedTQ60::dumpRange},
        {{"ack"}, &SimulatedTQ60::ack},
        {{"nack"}, &SimulatedTQ60::nack},
        {{"set", "-baud", "*"}, &SimulatedTQ60::setBaudCommand},
        {{"ping", "-stat"}, &SimulatedTQ60::pingStat},
        {{"get", "-rmode"}, &SimulatedTQ60::radioValue},
        {{"get", "-rch"}, &SimulatedTQ60::radioValue},
        {{"get", "-rsch"}, &SimulatedTQ60::radioValue},
        {{"get", "-rver"}, &SimulatedTQ60::radioValue},
        {{"set", "-rmode", "*"}, &SimulatedTQ60::acknowledge},
        {{"set", "-rch", "*"}, &SimulatedTQ60::acknowledge},
        {{"set", "-rsch", "*"}, &SimulatedTQ60::acknowledge},
        {{"set", "-rver", "*"}, &SimulatedTQ60::acknowledge},
        {{"set", "-padc", "*"}, &SimulatedTQ60::acknowledge},
    };
    return table;
}

std::optional<SimulatedTQ60::Reply> SimulatedTQ60::handle(const std::string& line) {
    const Words w = words(line);
    // A blank line gets an empty answer: just CR LF and the prompt.
    if (w.empty()) return answer("");
    for (const Command& c : commands()) {
        if (c.words.size() != w.size()) continue;
        bool match = true;
        for (size_t i = 0; i < w.size() && match; ++i)
            match = std::string_view(c.words[i]) == "*" || w[i] == c.words[i];
        if (match) return (this->*c.reply)(w);
    }
    // Any command not in the table is answered with "?".
    return answer("?");
}

SimulatedTQ60::Reply SimulatedTQ60::answer(const std::string& text) const {
    // Every prompted reply is the text, then CR LF, then ">" unless noPrompt is set.
    return Reply{text + "\r\n" + (faults_.noPrompt ? "" : ">"), std::nullopt};
}

SimulatedTQ60::Reply SimulatedTQ60::replyVersion(const Words&) {
    return answer(faults_.errorOnGetVer ? "ERROR" : options_.firmware);
}

SimulatedTQ60::Reply SimulatedTQ60::replyHelp(const Words&) {
    if (!options_.helpText.empty()) return answer(options_.helpText);
    std::string name = options_.firmware == "?" ? "TQ-60 PAR Meter" : options_.firmware;
    return answer(name + "\r\ncommands: get set dump erase post ping help");
}

SimulatedTQ60::Reply SimulatedTQ60::replySerialNumber(const Words&) { return answer(options_.serialNumber); }

SimulatedTQ60::Reply SimulatedTQ60::replyClock(const Words&) { return answer(std::to_string(clockNow())); }

SimulatedTQ60::Reply SimulatedTQ60::replyBattery(const Words&) { return answer(options_.battery); }

SimulatedTQ60::Reply SimulatedTQ60::replyPost(const Words&) { return answer(options_.post); }

SimulatedTQ60::Reply SimulatedTQ60::setClock(const Words& w) {
    long long s;
    // Only values from 0 to 4294967295 are accepted.
    if (faults_.errorOnSetClock || !toLong(w[2], s) || s < 0 || s > 4294967295LL) return answer("ERROR");
    // With clockIgnoresSet, the command answers as a success but the clock runs on unchanged.
    if (faults_.clockIgnoresSet) return answer("");
    // The clock fields are written directly because handle() runs with mutex_ held.
    clockBase_ = s;
    clockStart_ = now();
    return answer("");
}

SimulatedTQ60::Reply SimulatedTQ60::erase(const Words&) {
    if (faults_.errorOnErase) return answer("ERROR");
    // Erasing also ends any dump in progress.
    records_.clear();
    dumping_ = false;
    return answer("Memory erased");
}

// "N LAST": the records announced (fewer with the fault) and the last id.
SimulatedTQ60::Reply SimulatedTQ60::announce(long long count) {
    // For example, 120 records with announceFewer 5 announce "115" followed by the last id; the
    // count is never below 0, and the last id is 0 on an empty memory.
    return answer(std::to_string(std::max(0LL, count - faults_.announceFewer)) + " " +
                  std::to_string(records_.empty() ? 0 : recordId(records_.back())));
}

SimulatedTQ60::Reply SimulatedTQ60::countAll(const Words&) { return announce(static_cast<long long>(records_.size())); }

SimulatedTQ60::Reply SimulatedTQ60::countRange(const Words& w) {
    long long id;
    if (!toLong(w[3], id)) return answer("ERROR");
    return announce(
        std::count_if(records_.begin(), records_.end(), [&](const std::string& r) { return recordId(r) >= id; }));
}

SimulatedTQ60::Reply SimulatedTQ60::startDump(size_t begin, const std::string& sizeWord) {
    long long size;
    // A packet size must be from 1 to 1000 records; the first packet goes out as the command's own
    // answer.
    if (!toLong(sizeWord, size) || size < 1 || size > 1000) return answer("ERROR");
    dumping_ = true;
    dumpBegin_ = begin;
    packetSize_ = static_cast<size_t>(size);
    packetIndex_ = 0;
    return answer(sendPacket(false));
}

SimulatedTQ60::Reply SimulatedTQ60::dumpAll(const Words& w) { return startDump(0, w[2]); }

SimulatedTQ60::Reply SimulatedTQ60::dumpRange(const Words& w) {
    long long id;
    if (!toLong(w[2], id)) return answer("ERROR");
    // begin is the first record whose id is at least the given one, or the end when there is none,
    // which makes the first packet the terminator.
    size_t begin = static_cast<size_t>(
        std::find_if(records_.begin(), records_.end(), [&](const std::string& r) { return recordId(r) >= id; }) -
        records_.begin());
    return startDump(begin, w[3]);
}

SimulatedTQ60::Reply SimulatedTQ60::ack(const Words&) {
    // An ack outside a dump, like an ack of the terminator below, is answered with ERROR.
    if (!dumping_) return answer("ERROR");
    if (faults_.errorOnAck != 0) {
        // A positive errorOnAck is used up one ack at a time; a negative one never runs out.
        // repeatOnAck counts down the same way.
        if (faults_.errorOnAck > 0) --faults_.errorOnAck;
        return answer("ERROR");
    }
    // A repeat resends the current packet unchanged, but never the terminator.
    if (faults_.repeatOnAck != 0 && dumpCount_ > 0) {
        if (faults_.repeatOnAck > 0) --faults_.repeatOnAck;
        return answer(sendPacket(true));
    }
    if (dumpCount_ == 0) {  // the terminator was acknowledged
        dumping_ = false;
        return answer("ERROR");
    }
    // Only a plain ack moves past the packet just sent and numbers the next one.
    dumpBegin_ += dumpCount_;
    ++packetIndex_;
    return answer(sendPacket(false));
}

SimulatedTQ60::Reply SimulatedTQ60::nack(const Words&) {
    if (!dumping_) return answer("ERROR");
    // A nack resends the same records; a badChecksumPacket fault spoils the resend again only with
    // badChecksumAlways.
    return answer(sendPacket(true));
}

SimulatedTQ60::Reply SimulatedTQ60::setBaudCommand(const Words& w) {
    long long code;
    // The answer carries no prompt: the host reads it only up to the word and
    // changes its rate right after, so a late prompt would end its next reply.
    if (!toLong(w[2], code) || code < 0 || code > 4) return Reply{"ERROR\r\n", std::nullopt};
    if (faults_.lowBattery) {
        // "LOW BAT\r\n" is 9 bytes, so exactly that answer gets through before silence starts.
        if (faults_.lowBatteryThenSilent) silentFrom_ = bytesSent_ + 9;  // after "LOW BAT\r\n"
        // After LOW BAT the rate changes only with lowBatteryChangesRate; otherwise the simulated
        // line stays at the old rate.
        return Reply{"LOW BAT\r\n",
                     faults_.lowBatteryChangesRate ? std::optional<int>(kBaudCodes[code]) : std::nullopt};
    }
    // run() stores the new rate only after this OK has been sent.
    return Reply{"OK\r\n", kBaudCodes[code]};
}

SimulatedTQ60::Reply SimulatedTQ60::pingStat(const Words&) {
    if (!faults_.pingReply.empty()) return answer(faults_.pingReply);
    // The level is the leading integer of the battery text, and 0 when the text does not start
    // with a number.
    long long level = std::atoll(options_.battery.c_str());
    // With a radio signal set the reply reads "STAT level RF signal"; without one it ends in "FF".
    if (options_.radioSignal) return answer("STAT " + std::to_string(level) + " RF " + *options_.radioSignal);
    return answer("STAT " + std::to_string(level) + " FF");
}

SimulatedTQ60::Reply SimulatedTQ60::radioValue(const Words& w) {
    // The radio reads always give fixed values, whatever the set commands sent.
    if (w[1] == "-rmode") return answer("0");
    if (w[1] == "-rch") return answer("1");
    if (w[1] == "-rsch") return answer("ff");
    return answer("1.0");  // -rver
}

// The set commands for radio and padc are answered with an empty reply and change nothing.
SimulatedTQ60::Reply SimulatedTQ60::acknowledge(const Words&) { return answer(""); }

}  // namespace tq60sim
