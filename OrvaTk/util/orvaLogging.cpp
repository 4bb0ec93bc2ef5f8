/*
 * Keeps two routes for text: diagnostic lines through logLine, which reach a replaceable sink or
 * else standard error, and the log file, whose shared settings (general target, level, release
 * flag, clock, start log) live in one LogState guarded by its mutex. Log objects, LogLine and
 * LogDecorator each build a line of time stamp, level and items joined by a separator. They hand
 * it to a LogTarget: a file that is appended to and flushed at every write, standard error, or
 * nothing. Writers without a target of their own ask generalLog() at each write. startLogging runs
 * first: in release mode it opens default.log, keeps a log object for it, and points descriptors 1
 * and 2 at a pipe whose reader cuts the bytes into lines with StreamLines and writes each line
 * through that object.
 */
#include "orvaLogging.h"

#include "DataDir.h"
#include "LocalTime.h"
#include "RegularFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <system_error>

#ifdef __GNUG__
#include <cxxabi.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <thread>
#else
#include <execinfo.h>
#include <poll.h>
#include <unistd.h>
#include <csignal>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

#ifndef TQ60_RELEASE_MODE
// Without the build option the program starts in release mode; setReleaseMode may change that
// before startLogging.
#define TQ60_RELEASE_MODE 1
#endif

namespace orva {
namespace {

// Guards only currentSink(); it is kept apart from LogState's mutex so that diagnostic lines never
// wait on the log-file settings.
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

// ---- module state of the log file ----

struct LogState {
    // Every field below is read or written only under this lock, and each accessor returns a copy.
    std::mutex mutex;
    // Null until setDefaultLocation runs; generalLog() returns the dead log meanwhile.
    std::shared_ptr<LogTarget> general;
    std::string location = "default.log";
    int level = 0;
    bool release = TQ60_RELEASE_MODE != 0;
    // Empty means std::time, as logTimeStamp decides at each call.
    std::function<std::time_t()> clock;
    // The log object of startLogging, open for the lifetime of the process.
    std::optional<LogFileObject> startLog;
    // startLogging routed the standard streams into startLog.
    bool streamsRouted = false;
};

LogState& state() {
    static LogState s;
    return s;
}

class DeadLog : public LogTarget {
public:
    void write(const std::string&) override {}
    void flush() override {}
};

class StderrLog : public LogTarget {
public:
    void write(const std::string& text) override { std::cerr << text; }
    void flush() override { std::cerr.flush(); }
};

// The mutex serialises writes from several threads, so two lines never interleave inside the FILE.
class FileLog : public LogTarget {
public:
    explicit FileLog(std::FILE* f) : f_(f) {}
    // Owns the stream: it is closed when the last shared_ptr to this target is released.
    ~FileLog() override { std::fclose(f_); }
    void write(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::fwrite(text.data(), 1, text.size(), f_);
        // Each line reaches the file when it is written.
        std::fflush(f_);
    }
    void flush() override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::fflush(f_);
    }

private:
    std::mutex mutex_;
    std::FILE* f_;
};

// On GNU compilers __cxa_demangle returns a malloc'd buffer, which is freed after copying; if
// demangling fails, or on other compilers, the mangled name comes back unchanged; null gives
// "unknown".
std::string demangle(const char* mangled) {
    if (!mangled) return "unknown";
#ifdef __GNUG__
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status == 0 && plain) {
        std::string out(plain);
        std::free(plain);
        return out;
    }
#endif
    return mangled;
}

// The stack of the calling thread, one frame a line.
std::string stackTrace() {
#if defined(_WIN32)
    return "(no stack trace on this platform)\n";
#else
    // At most 64 frames are taken; backtrace_symbols returns one malloc'd block, freed once, and
    // if it returns null each frame reads "?".
    void* frames[64];
    int n = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, n);
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += "  ";
        out += symbols ? symbols[i] : "?";
        out += '\n';
    }
    std::free(symbols);
    return out;
#endif
}

// Both ends lose white space; an empty or all-blank text gives "", and "  a b \n" gives "a b".
std::string strip(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string joined(const std::vector<std::string>& items, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

// ---- the standard streams into the log file ----

// Reads the stream's bytes until every writer has closed it, writing them to
// `log` line by line; a line still open is written after a short quiet time.
void pumpStream(int fd, LogFileObject log) {
    // `log` is a copy held by this function, so the file stays open for as long as the loop runs.
    StreamLines lines([&log](const std::string& piece) { log.write(piece); });
    char buf[4096];
    for (;;) {
#ifndef _WIN32
        pollfd p{fd, POLLIN, 0};
        // A 100 ms timeout with no data calls idle(), so a prompt that ends without a line feed
        // still reaches the file. On Windows _read blocks, so an open line is written only when
        // the stream ends.
        int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            lines.idle();
            continue;
        }
        ssize_t n = ::read(fd, buf, sizeof buf);
#else
        int n = _read(fd, buf, sizeof buf);
#endif
        if (n < 0 && errno == EINTR) continue;
        // Zero means that every write end of the pipe is closed; finish() then writes any line
        // still open.
        if (n <= 0) break;
        lines.feed(buf, static_cast<size_t>(n));
    }
    lines.finish();
}

#ifndef _WIN32
// A process of its own reads the pipe that stands in for standard output and
// standard error: what the program wrote before it crashed still reaches the
// file, and the program's exit handlers can log until the very end.
bool routeStreams(const LogFileObject& log) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    // Bytes still buffered in stdio would otherwise be copied into the child and written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    // The child closes its own write end, because otherwise read() would never return zero. It
    // leaves with _exit so that its inherited copies of the exit handlers and stdio buffers do not
    // run.
    if (pid == 0) {
        ::close(fds[1]);
        // A Ctrl-C or a hang-up of the terminal is for the program; this
        // process ends when the program's last writer has closed the pipe.
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGTERM, SIG_IGN);
#ifdef __linux__
        ::prctl(PR_SET_NAME, "tq60-log", 0, 0, 0);
#endif
        pumpStream(fds[0], log);
        ::_exit(0);
    }
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[1]);
    // A pipe would make standard output fully buffered.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // By now descriptors 1 and 2 are the only write ends in this process, so the reader reaches
    // end of stream once this process, and any children that inherited them, have exited.
    return true;
}
#else
bool routeStreams(const LogFileObject& log) {
    int fds[2];
    // _O_NOINHERIT keeps child processes from holding the pipe ends.
    if (_pipe(fds, 4096, _O_BINARY | _O_NOINHERIT) != 0) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    // A GUI program may start without streams: give them a descriptor first.
    if (_fileno(stdout) < 0) std::freopen("NUL", "w", stdout);
    if (_fileno(stderr) < 0) std::freopen("NUL", "w", stderr);
    // Any write to descriptors 1 and 2 now goes into the pipe; closing fds[1] leaves those two as
    // the only write ends.
    _dup2(fds[1], _fileno(stdout));
    _dup2(fds[1], _fileno(stderr));
    _close(fds[1]);
    ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    ::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
    // Unbuffered, so output written just before a crash is already in the pipe.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // The reader runs as a detached thread in this process; it owns its copy of `log` and its read
    // end.
    std::thread([fd = fds[0], log] { pumpStream(fd, log); }).detach();
    return true;
}
#endif

}  // namespace

// ---------------------------------------------------------------------------
// Diagnostic lines

std::string shortenedForLog(const std::string& text) {
    // A 5000-byte text becomes its first 4096 bytes plus "... [shortened: 5000 bytes in all]"; a
    // text of exactly 4096 bytes stays whole.
    if (text.size() <= kLongestLogLine) return text;
    return text.substr(0, kLongestLogLine) + "... [shortened: " + std::to_string(text.size()) + " bytes in all]";
}

// The sink is copied under the lock and called outside it, so a sink that logs or calls setLogSink
// cannot deadlock on sinkMutex.
void logLine(const std::string& rawText) {
    const std::string text = shortenedForLog(rawText);
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        sink = currentSink();
    }
    if (sink) {
        sink(text);
    } else {
        // One write, so that the line reaches a log pipe in one piece.
        std::cerr << (text + '\n');
    }
}

// The first vsnprintf only measures and uses a copy of the va_list, since that call consumes it.
// The +1 holds the terminating NUL, which is then trimmed. A result of zero or a format error
// gives "".
std::string strprintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), fmt, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

// The old sink is moved out before the new one goes in; an empty sink sends logLine back to
// standard error.
LogSink setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

// The sink captures `this`, and the destructor puts back the sink it replaced, so nested captures
// must end in the reverse order of their creation.
LogCapture::LogCapture() {
    previous_ = setLogSink([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    });
}

LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

bool LogCapture::contains(const std::string& fragment) const { return count(fragment) > 0; }

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

// Counts lines that contain the fragment, not occurrences; an empty fragment counts every line.
int LogCapture::count(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& line : lines_) {
        if (line.find(fragment) != std::string::npos) ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------
// The log file

std::shared_ptr<LogTarget> deadLog() {
    // The same object on every call, made on first use.
    static const std::shared_ptr<LogTarget> dead = std::make_shared<DeadLog>();
    return dead;
}

std::shared_ptr<LogTarget> stderrLog() {
    static const std::shared_ptr<LogTarget> err = std::make_shared<StderrLog>();
    return err;
}

// An empty path gives null without trying to open; on failure the reason goes to `why` when it is
// given.
std::shared_ptr<LogTarget> openLogTarget(const std::string& path, std::string* why) {
    if (path.empty()) return nullptr;
    try {
        // A pipe or device in the log's place is refused, never waited on.
        return std::make_shared<FileLog>(openRegularFile(path, OpenFor::Appending));
    } catch (const FileError& e) {
        if (why) *why = e.what();
        return nullptr;
    }
}

// A copy of the shared_ptr is returned, so the target stays alive while the caller writes, even if
// setDefaultLocation replaces it meanwhile.
std::shared_ptr<LogTarget> generalLog() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.general ? s.general : deadLog();
}

std::string defaultLocation() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.location;
}

int logLevel() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.level;
}

bool releaseMode() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.release;
}

void setReleaseMode(bool release) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.release = release;
}

void setLogClock(std::function<std::time_t()> clock) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.clock = std::move(clock);
}

// The clock is copied under the lock and called outside it, so a clock that itself logs cannot
// deadlock.
std::string logTimeStamp() {
    std::function<std::time_t()> clock;
    {
        LogState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        clock = s.clock;
    }
    const std::time_t now = clock ? clock() : std::time(nullptr);
    const std::tm t = localTime(now);
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Hour 0 shows as 12 AM and hour 13 as 01 PM; tm_mon counts from 0 and indexes months, and
    // tm_year counts from 1900.
    const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    return strprintf("[%02d:%02d:%02d%s, %02d %s %04d]", hour12, t.tm_min, t.tm_sec, t.tm_hour < 12 ? "AM" : "PM",
                     t.tm_mday, months[t.tm_mon], t.tm_year + 1900);
}

// Works on bytes, so every byte of a multi-byte UTF-8 character goes: "naïve" becomes "nave".
std::string cleanUnicode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x80) out += c;
    }
    return out;
}

// With a name, the target is fixed here: the opened file, or else the general log as it is at
// construction.
LogFileObject::LogFileObject(std::string seperator_, int level_, const std::optional<std::string>& filename)
    : seperator(std::move(seperator_)), level(level_) {
    if (!filename) return;  // follows the general log
    file = openLogTarget(*filename);
    if (!file) file = generalLog();
}

// The text is shortened before non-ASCII bytes are dropped, so the 4096 limit counts the original
// bytes; the level is read anew at every write.
void LogFileObject::write(const std::string& toLog) {
    if (toLog == "\n" || toLog == " ") return;
    if (level > logLevel()) return;
    const std::string sep = cleanUnicode(seperator);
    std::string line = logTimeStamp() + sep + cleanUnicode(level) + sep + cleanUnicode(shortenedForLog(toLog)) + "\n";
    (file ? file : generalLog())->write(line);
}

void LogFileObject::flush() { (file ? file : generalLog())->flush(); }

LogFileObject getLogFile(const std::string& seperator, int level, const std::optional<std::string>& filename) {
    return LogFileObject(seperator, level, filename);
}

// u8path keeps UTF-8 folder names intact on Windows.
std::string defaultLogPath(const std::string& appname) {
    return (std::filesystem::u8path(getDataDir(appname)) / "default.log").u8string();
}

// A missing file, something other than a regular file, or a size error each give false. With
// kMaxLogSize at 1000000, a file of 1000000 bytes is moved and one of 999999 stays.
bool trimLog(const std::string& appname, const std::string& filename) {
    namespace fs = std::filesystem;
    const fs::path log = fs::u8path(getDataDir(appname)) / fs::u8path(filename);
    std::error_code ec;
    if (!fs::is_regular_file(log, ec)) return false;
    const auto size = fs::file_size(log, ec);
    if (ec || static_cast<long long>(size) < kMaxLogSize) return false;
    fs::path backup = log;
    backup += ".backup";
    fs::rename(log, backup, ec);  // replaces an older backup
    if (ec) {
        logLine("could not move " + log.u8string() + " aside: " + ec.message());
        return false;
    }
    return true;
}

// The order matters: the folder must exist before trimLog and the log file, and trimming comes
// before opening, so this run appends to a fresh file.
void startLogging(const std::string& appname) {
    try {
        getPrefsDir(appname);
    } catch (const std::exception& e) {
        // Without a data folder there is no log file: the streams stay.
        std::cerr << "could not make the data folder; no log file: " << e.what() << '\n';
        return;
    }
    // At every start, so that the log cannot grow without bound.
    trimLog(appname);
    // In developer mode no general log or start log is set up here.
    if (!releaseMode()) {
        std::cout << "\n\nRunning in developer mode" << std::endl;
        return;
    }
    const std::string path = defaultLogPath(appname);
    std::string why;
    std::shared_ptr<LogTarget> file = openLogTarget(path, &why);
    if (!file) {
        std::cerr << "could not open the log file " << path << ": " << why
                  << "; output stays on the standard streams\n";
        return;
    }
    // This object has its own file, so its lines go to default.log whatever the general log later
    // becomes.
    LogFileObject log("::", 0, std::nullopt);
    log.file = file;
    log.write("\n\nRunning in release mode...");
    {
        LogState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // It is stored before routing, so the object outlives this function.
        s.startLog = log;
    }
    if (!routeStreams(log)) {
        // errno is whatever the failing pipe or fork call left.
        log.write(std::string("could not route the standard streams into the log: ") + std::strerror(errno));
        return;
    }
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.streamsRouted = true;
}

bool streamsInRunLog() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.streamsRouted;
}

// A negative level throws before the lock is taken, so the level stays as it was.
bool setLogLevel(long long level) {
    if (level < 0) throw LogTypeError("Value Must Be An Integer Greater Than or Equal to Zero(0)");
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.level = static_cast<int>(level);
    return true;
}

// In developer mode standard error becomes the general log and the recorded location is left
// unchanged. In release mode the location is recorded only when that file opened. Otherwise the
// fallback in the user's folder is tried, then the dead log.
void setDefaultLocation(const std::string& location) {
    std::shared_ptr<LogTarget> target;
    bool named = false;
    if (!releaseMode()) {
        target = stderrLog();
    } else {
        target = openLogTarget(location);
        named = target != nullptr;
        if (!target) {
            target = openLogTarget((std::filesystem::u8path(getUserDir()) / "orvane_vantrel_default.log").u8string());
        }
        if (!target) target = deadLog();
    }
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.general = target;
    if (named) s.location = location;
}

LogLine::LogLine(std::string seperator, int level, std::shared_ptr<LogTarget> sink)
    : seperator_(std::move(seperator)), level_(level), sink_(std::move(sink)) {}

// The level is compared with logLevel() at each call, not when the function is made.
bool LogLine::operator()(const std::string& text) const {
    if (level_ > logLevel()) return false;
    return writeItems({text});
}

bool LogLine::operator()(const std::vector<std::string>& items) const {
    if (level_ > logLevel()) return false;
    return writeItems(items);
}

// Only the items are stripped; the stamp and level are not. With "::", level 2 and items {" a ",
// "b\n"} the line is "[stamp]::2::a::b". Each line is flushed, and the result is always true.
bool LogLine::writeItems(const std::vector<std::string>& items) const {
    std::vector<std::string> all{logTimeStamp(), std::to_string(level_)};
    for (const auto& item : items) all.push_back(strip(item));
    sink_->write(joined(all, seperator_) + "\n");
    sink_->flush();
    return true;
}

// An empty name, or a file that fails to open, binds the general log as it is now; later changes
// to it are not seen.
LogLine getLogLine(const std::string& seperator, int level, const std::string& filename) {
    std::shared_ptr<LogTarget> sink = filename.empty() ? nullptr : openLogTarget(filename);
    return LogLine(seperator, level, sink ? sink : generalLog());
}

// localSink_ is opened only when logging is on, since LoggedCall returns before writing anything
// when logging_ is false.
LogDecorator::LogDecorator(std::string seperator, bool logging, bool local, int level, const std::string& filename)
    : seperator_(std::move(seperator)), logging_(logging), local_(local), level_(level) {
    if (logging_ && local_) {
        localSink_ = openLogTarget(filename);
        if (!localSink_) localSink_ = generalLog();
    }
}

std::shared_ptr<LogTarget> LogDecorator::sink() const { return local_ ? localSink_ : generalLog(); }

// For name "load", two arguments, level 0 and local on, the line is "stamp::0::load::2::0".
void LogDecorator::writeEntry(const std::string& name, size_t positional) const {
    if (level_ > logLevel()) return;
    std::vector<std::string> items{logTimeStamp(), std::to_string(level_), name};
    if (local_) {
        items.push_back(std::to_string(positional));
        items.push_back("0");  // C++ has no named arguments
    }
    auto out = sink();
    out->write(joined(items, seperator_) + "\n");
    out->flush();
}

// The level is not checked here, so every failure is logged. The trace is taken inside the
// wrapper's handler after unwinding, so it lists the frames of the wrapper and its callers.
void LogDecorator::writeFailure(const std::string& name, const char* mangledType, const std::string& what) const {
    std::string type = mangledType ? demangle(mangledType) : "unknown";
#ifdef __GNUG__
    if (!mangledType) {
        if (const std::type_info* t = abi::__cxa_current_exception_type()) type = demangle(t->name());
    }
#endif
    auto out = sink();
    out->write(joined({logTimeStamp(), "ERROR", name, type, what}, seperator_) + "\n");
    out->write("*****Begin Stack Trace*****\n");
    out->write(stackTrace());
    out->write("***** End Stack Trace *****\n");
    out->flush();
}

LogDecorator getLogDecorator(const std::string& seperator, bool logging, bool local, int level,
                             const std::string& filename) {
    return LogDecorator(seperator, logging, local, level, filename);
}

// ---------------------------------------------------------------------------

void StreamLines::feed(const char* data, size_t size) {
    // Each pass takes the bytes up to the next line feed, or to the end of the chunk. For example,
    // with 4000 bytes pending, a 200-byte chunk with no line feed sets longLine_ to 4200 and
    // appends 96 bytes, filling pending_ to 4096. A later 50-byte chunk ending in a line feed
    // brings the count to 4250, and one shortened line reports 4250 bytes in all.
    for (size_t i = 0; i < size;) {
        const char* nl = static_cast<const char*>(std::memchr(data + i, '\n', size - i));
        const size_t end = nl ? static_cast<size_t>(nl - data) : size;
        const size_t n = end - i;
        if (longLine_) {
            longLine_ += n;  // only counted: its beginning is kept already
        } else if (pending_.size() + n > kLongestLogLine) {
            longLine_ = pending_.size() + n;
            pending_.append(data + i, kLongestLogLine - pending_.size());
        } else {
            pending_.append(data + i, n);
        }
        if (!nl) break;
        // If idle() already wrote that long line, the line feed only resets the state; an empty
        // short line writes nothing.
        if (longLine_) {
            if (!told_) emitShortened("in all");
        } else if (!pending_.empty()) {
            piece_(pending_);
        }
        pending_.clear();
        longLine_ = 0;
        told_ = false;
        i = end + 1;
    }
}

// `how` is "in all" when the line feed came, or "so far" at a quiet time; told_ prevents a second
// write of the same line.
void StreamLines::emitShortened(const char* how) {
    piece_(pending_ + "... [shortened: " + std::to_string(longLine_) + " bytes " + how + "]");
    told_ = true;
}

// A short open line is written and cleared, so its continuation later becomes a separate line. A
// long open line keeps its pending_ text and count, so the line feed that closes it writes nothing
// more.
void StreamLines::idle() {
    if (longLine_) {
        if (!told_) emitShortened("so far");
        return;  // the rest of that line is left out as it comes
    }
    if (!pending_.empty()) piece_(pending_);
    pending_.clear();
}

}  // namespace orva
