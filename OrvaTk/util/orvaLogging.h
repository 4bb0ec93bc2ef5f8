// Diagnostic log lines of the toolkit, and the application's log file.
//
// Every module writes its diagnostics through logLine(); by default they go to
// standard error. The installed program (release mode) starts with
// startLogging(), which sends standard output and standard error, at the level
// of the file descriptors, into "default.log" in the data folder as
// time-stamped lines, so the output of libraries reaches it too. Tests install
// a sink to read what was logged.
//
// Besides, the module has log objects (getLogFile), a level filter
// (setLogLevel), a general log (setDefaultLocation), log-line functions
// (getLogLine), call-logging wrappers (getLogDecorator) and a size-based
// rotation (trimLog).
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace orva {

// ---------------------------------------------------------------------------
// Diagnostic lines

using LogSink = std::function<void(const std::string& line)>;

// Writes one diagnostic line (no trailing newline needed).
void logLine(const std::string& text);

// The longest text one log line holds; a longer one is cut there and ends
// with how long it was ("... [shortened: 104857600 bytes in all]").
constexpr std::size_t kLongestLogLine = 4096;
std::string shortenedForLog(const std::string& text);

// printf-style convenience for the log texts that carry numbers. The C99
// formats (%zu, %lld) everywhere: on Windows the runtime's own printf family
// (__USE_MINGW_ANSI_STDIO) formats them, and the compiler checks for it.
#ifdef __MINGW32__
#define ORVA_PRINTF_FORMAT gnu_printf
#else
#define ORVA_PRINTF_FORMAT printf
#endif
std::string strprintf(const char* fmt, ...) __attribute__((format(ORVA_PRINTF_FORMAT, 1, 2)));

// Replaces the sink; returns the previous one. An empty sink restores stderr.
LogSink setLogSink(LogSink sink);

// Captures log lines for as long as it lives (tests). Lines may come from
// any thread; contains() and count() may be asked meanwhile, lines() once no
// other thread logs.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(const std::string& fragment) const;
    int count(const std::string& fragment) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    LogSink previous_;
};

// ---------------------------------------------------------------------------
// The log file

// A value of the wrong kind handed to the module.
class LogTypeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Size in bytes at which trimLog moves a log aside.
constexpr long long kMaxLogSize = 1000000;

// Where log text goes: a file opened for appending, standard error, or nowhere.
// A file target hands every write to the system at once, so that a crash loses
// nothing already logged.
class LogTarget {
public:
    virtual ~LogTarget() = default;
    virtual void write(const std::string& text) = 0;
    virtual void flush() = 0;
};

// The sink whose write and flush do nothing.
std::shared_ptr<LogTarget> deadLog();
// Standard error.
std::shared_ptr<LogTarget> stderrLog();
// The file `path` opened for appending (created if missing); null when it
// cannot be opened.
std::shared_ptr<LogTarget> openLogTarget(const std::string& path, std::string* why = nullptr);

// The general log: the sink of log objects without a file of their own, of
// log-line functions made without a file and of the global call wrapper. It
// starts as the dead log.
std::shared_ptr<LogTarget> generalLog();
// The general log's file name, for information ("default.log" at start).
std::string defaultLocation();
// The global level: a message of level L is written only when L <= logLevel().
int logLevel();

// Release mode (the installed program) or developer mode. The build option
// TQ60_RELEASE_MODE gives the default; a program may choose before
// startLogging (the demo runs in developer mode).
bool releaseMode();
void setReleaseMode(bool release);

// The clock of the time stamps: seconds since the epoch. Empty: the system's.
void setLogClock(std::function<std::time_t()> clock);

// "[03:04:05PM, 05 Mar 2012]": the local wall-clock time of the log clock,
// English month and AM/PM whatever the locale.
std::string logTimeStamp();

// The ASCII form of a value: every character outside ASCII (every byte from
// 0x80 up) dropped. Other values are first turned into their text form.
std::string cleanUnicode(const std::string& text);
inline std::string cleanUnicode(const char* text) { return cleanUnicode(std::string(text ? text : "")); }
template <typename T>
std::string cleanUnicode(const T& value) {
    std::ostringstream out;
    out << value;
    return cleanUnicode(out.str());
}

// A log object: every write becomes one line "stamp<sep>level<sep>text".
class LogFileObject {
public:
    // `filename` absent: writes go to the general log as it is at each write.
    // Empty, or a file that cannot be opened: the general log as it is now.
    // Otherwise the file, opened for appending.
    explicit LogFileObject(std::string seperator = "::", int level = 0,
                           const std::optional<std::string>& filename = std::string());

    // Writes stamp, level and text joined by the separator, plus a line feed,
    // when the object's level is not above logLevel(). A text that is exactly
    // "\n" or exactly " " adds nothing. Line feeds inside the text are written
    // unchanged. Non-ASCII characters are dropped.
    void write(const std::string& toLog);
    void flush();

    std::shared_ptr<LogTarget> file;  // null: the general log at each write
    std::string seperator;
    int level;
};

// A new log object; defaults "::", 0 and the empty name.
LogFileObject getLogFile(const std::string& seperator = "::", int level = 0,
                         const std::optional<std::string>& filename = std::string());

// The log file of an application: "default.log" in its data folder.
std::string defaultLogPath(const std::string& appname);

// The very first step of a program, before any thread starts: makes the data
// folder of `appname`, moves an oversized log aside (trimLog) and, in release
// mode, writes "Running in release mode..." to "default.log" and routes
// standard output and standard error into it. In developer mode it prints
// "Running in developer mode" and leaves the streams alone.
void startLogging(const std::string& appname);

// True once startLogging has sent standard output and standard error into
// "default.log" (release mode, in this process).
bool streamsInRunLog();

// Moves the file `filename` of the data folder of `appname` to the same path
// plus ".backup" (replacing an older one) when it is kMaxLogSize bytes or
// more. Returns true when it moved the file.
bool trimLog(const std::string& appname, const std::string& filename = "default.log");

// Sets the global level. A negative value fails with LogTypeError and leaves
// the level as it was; so does a value that is not an integer.
bool setLogLevel(long long level);
template <typename T, typename = std::enable_if_t<!std::is_integral_v<T>>>
bool setLogLevel(const T&) {
    throw LogTypeError("Value Passed Must Be An Integer");
}

// Makes the general log: standard error in developer mode; in release mode
// the file `location` opened for appending, or, when that fails,
// "orvane_vantrel_default.log" in the user's folder.
void setDefaultLocation(const std::string& location);
inline void setDefaultLocation(const char* location) { setDefaultLocation(std::string(location ? location : "")); }
template <typename T, typename = std::enable_if_t<!std::is_convertible_v<T, std::string>>>
void setDefaultLocation(const T&) {
    throw LogTypeError("Value Passed Must Be A String");
}

// A log-line function: writes "stamp<sep>level<sep>item<sep>item..." with
// every item stripped of white space at both ends, flushes, and returns true;
// returns false without writing when its level is above logLevel() (read at
// each call).
class LogLine {
public:
    LogLine(std::string seperator, int level, std::shared_ptr<LogTarget> sink);

    bool operator()(const std::string& text) const;
    bool operator()(const char* text) const { return (*this)(std::string(text ? text : "")); }
    bool operator()(const std::vector<std::string>& items) const;
    // Anything else is not a text or a list.
    template <typename T>
    bool operator()(const T&) const {
        if (level_ > logLevel()) return false;
        throw LogTypeError("input must be either a string or list");
    }

private:
    bool writeItems(const std::vector<std::string>& items) const;

    std::string seperator_;
    int level_;
    std::shared_ptr<LogTarget> sink_;
};

// The sink is fixed now: the general log as it is when `filename` is empty,
// else the file opened for appending (the general log if that fails).
LogLine getLogLine(const std::string& seperator = "::", int level = 0, const std::string& filename = "");

// Call-logging wrappers. wrap(name, operation) gives a callable that, on every
// call, writes an entry line (when the level allows), calls the operation and
// returns its result. When the operation throws, it writes, whatever the
// level, the line "stamp<sep>ERROR<sep>name<sep>type<sep>text", then
// "*****Begin Stack Trace*****", a stack trace and
// "***** End Stack Trace *****", and throws the same failure on.
template <typename F>
class LoggedCall;

class LogDecorator {
public:
    LogDecorator(std::string seperator, bool logging, bool local, int level, const std::string& filename);

    // C++ has no names of functions at run time: the caller gives it.
    template <typename F>
    LoggedCall<F> wrap(std::string name, F operation) const {
        return LoggedCall<F>(*this, std::move(name), std::move(operation));
    }

private:
    template <typename F>
    friend class LoggedCall;

    void writeEntry(const std::string& name, size_t positional) const;
    // `mangledType`: the failure's type as typeid gives it; null: unknown.
    void writeFailure(const std::string& name, const char* mangledType, const std::string& what) const;
    std::shared_ptr<LogTarget> sink() const;

    std::string seperator_;
    bool logging_;
    bool local_;
    int level_;
    std::shared_ptr<LogTarget> localSink_;
};

// An operation wrapped by a LogDecorator.
template <typename F>
class LoggedCall {
public:
    LoggedCall(const LogDecorator& owner, std::string name, F operation)
        : owner_(owner), name_(std::move(name)), operation_(std::move(operation)) {}

    const std::string& name() const { return name_; }

    template <typename... Args>
    decltype(auto) operator()(Args&&... args) {
        if (!owner_.logging_) return operation_(std::forward<Args>(args)...);
        owner_.writeEntry(name_, sizeof...(Args));
        try {
            return operation_(std::forward<Args>(args)...);
        } catch (const std::exception& e) {
            owner_.writeFailure(name_, typeid(e).name(), e.what());
            throw;
        } catch (...) {
            owner_.writeFailure(name_, nullptr, "");
            throw;
        }
    }

private:
    LogDecorator owner_;
    std::string name_;
    F operation_;
};

// `local`: the file `filename` is opened once, here, and the wrappers write
// there; otherwise they write to the general log as it is at each call.
LogDecorator getLogDecorator(const std::string& seperator = "::", bool logging = true, bool local = false,
                             int level = 0, const std::string& filename = "");

// ---------------------------------------------------------------------------
// Output of the standard streams, cut into the pieces a log object writes.

// Cuts the bytes of a stream into lines: each complete line, without its line
// feed, goes to `piece` as one write (an empty line adds nothing); a line
// still open is written when the stream goes quiet (idle()) or ends. A line
// longer than kLongestLogLine is written once, shortened, with its length
// (or, when it is still open at a quiet time, the length so far).
class StreamLines {
public:
    explicit StreamLines(std::function<void(const std::string&)> piece) : piece_(std::move(piece)) {}
    void feed(const char* data, size_t size);
    void idle();
    void finish() { idle(); }

private:
    void emitShortened(const char* how);
    std::function<void(const std::string&)> piece_;
    std::string pending_;
    size_t longLine_ = 0;  // bytes of the open line when it is too long, else 0
    bool told_ = false;    // that open long line was written already
};

}  // namespace orva
