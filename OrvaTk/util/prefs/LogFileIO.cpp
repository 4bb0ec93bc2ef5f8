#include "LogFileIO.h"

#include "DataDir.h"
#include "FileReplace.h"
#include "orvaLogging.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orva {
namespace {

#ifdef _WIN32
int dupFd(int fd) { return ::_dup(fd); }
int dup2Fd(int from, int to) { return ::_dup2(from, to); }
int closeFd(int fd) { return ::_close(fd); }
int writeFd(int fd, const char* p, unsigned n) { return ::_write(fd, p, n); }
int openErrorFile(const std::string& path, bool append) {
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (append ? _O_APPEND : _O_TRUNC),
                   _S_IREAD | _S_IWRITE);
}
#else
int dupFd(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }
int dup2Fd(int from, int to) { return ::dup2(from, to); }
int closeFd(int fd) { return ::close(fd); }
ssize_t writeFd(int fd, const char* p, std::size_t n) { return ::write(fd, p, n); }
int openErrorFile(const std::string& path, bool append) {
    // Without O_NONBLOCK a named pipe in the file's place would hold the program
    // until something read it; anything but a regular file is refused.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : O_TRUNC), 0644);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
#endif

constexpr int kStdout = 1;
constexpr int kStderr = 2;

// The streams in force before the first re-routing (copies of descriptors
// 1 and 2, so that they stay open); -1 until then.
struct Saved {
    std::mutex mutex;
    int out = -1;
    int err = -1;
};

Saved& saved() {
    static Saved s;
    return s;
}

void flushStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

void writeLine(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const auto n = writeFd(fd, text, static_cast<unsigned>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a stream that takes nothing: the line is lost, the program goes on
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Copies of the descriptors in force now, replacing any kept before.
void rememberStreams(Saved& s) {
    const int out = dupFd(kStdout);
    const int err = dupFd(kStderr);
    if (s.out >= 0) closeFd(s.out);
    if (s.err >= 0) closeFd(s.err);
    s.out = out;
    s.err = err;
}

int openOrThrow(const std::string& path, bool append) {
    const int fd = openErrorFile(path, append);
    if (fd < 0) throw FileError("Could not open the error file " + path + ": " + std::strerror(errno) + ".");
    return fd;
}

// Standard output written through the C library goes out at once, as the
// file itself is unbuffered.
void unbufferStdout() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

}  // namespace

void setLogFileIO(bool detailed_log, const std::string& title) {
    const std::string path = getLogFilePath(title);
    Saved& s = saved();
    std::lock_guard<std::mutex> lock(s.mutex);
    flushStreams();
    const int fd = openOrThrow(path, false);
    rememberStreams(s);
    dup2Fd(fd, kStderr);
    if (detailed_log) {
        dup2Fd(fd, kStdout);
        unbufferStdout();
    }
    closeFd(fd);
    writeLine(kStdout, "Started Log (stdout)\n");
    writeLine(kStderr, "Started Log (stderr)\n");
}

void updateLogFileIO(bool detailed_log, const std::string& title) {
    Saved& s = saved();
    std::lock_guard<std::mutex> lock(s.mutex);
    flushStreams();
    if ((s.out < 0 || s.err < 0) && streamsInRunLog()) {
        writeLine(kStdout, "Restarted Log (stdout)\n");
        writeLine(kStderr, "Restarted Log (stderr)\n");
        return;
    }
    const std::string path = getLogFilePath(title);
    const int fd = openOrThrow(path, true);
    // Without an earlier setLogFileIO the streams in force become the saved
    // ones; their copies keep them open when descriptors 1 and 2 move on.
    if (s.out < 0 || s.err < 0) rememberStreams(s);
    if (detailed_log) {
        dup2Fd(fd, kStdout);
        unbufferStdout();
    } else {
        dup2Fd(s.out, kStdout);
    }
    // Replacing descriptor 2 closes the error-file stream of the previous
    // call; anything else that was standard error lives on in its copy.
    dup2Fd(fd, kStderr);
    closeFd(fd);
    writeLine(kStdout, "Restarted Log (stdout)\n");
    writeLine(kStderr, "Restarted Log (stderr)\n");
}

}  // namespace orva
