// The POSIX back end of SerialPort (Linux, macOS): a file descriptor in raw
// mode, held with a lock that ends with the process, waited on with poll().
#include "SerialPort.h"

#include "TextUtil.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace orva {
namespace {

using Clock = std::chrono::steady_clock;

std::string osText(int err) { return std::strerror(err); }

speed_t speedConstant(int baud) {
    switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int msUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<int>((left + 999) / 1000);  // round up: never wake early and spin
}

PortError busyError(const std::string& path) {
    return PortError(PortError::Kind::Busy, "Could not open port " + escapeControls(path) +
                                                ": Access is denied. The port is in use by another program.");
}

PortError openError(const std::string& path, int err) {
    switch (err) {
    case EBUSY: return busyError(path);
    case EACCES:
    case EPERM:
        return PortError(PortError::Kind::Permission,
                         "Permission denied for port " + escapeControls(path) +
                             ". Serial ports belong to the group \"dialout\": add yourself with "
                             "\"sudo usermod -aG dialout $USER\", then log out and log in again.");
    case EISDIR: return PortError(PortError::Kind::NotSerial, escapeControls(path) + " is not a serial port.");
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return PortError(PortError::Kind::Missing, "Could not open port " + escapeControls(path) + ": " + osText(err));
    default:
        return PortError(PortError::Kind::Other, "Could not open port " + escapeControls(path) + ": " + osText(err));
    }
}

// Opens the device and takes its lock, changing none of its settings. A port
// that another program holds fails as busy: through its flock (programs on
// libserialport or pyserial's exclusive mode take one too), or through the
// exclusive flag (TIOCEXCL) that another program set, which keeps out other
// users at open and shows to root here.
//
// The port is held by the flock alone. The kernel drops it with the process,
// however the process ends; the exclusive flag is not set, because it
// belongs to the terminal, not to the process: on a pseudo-terminal it
// outlives a killed program as long as the other side stays open, and would
// lock every later run out. What it would add, keeping out non-root programs
// that take no lock at all, does not weigh against that.
int openLocked(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw openError(path, errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) throw busyError(path);
        throw PortError(PortError::Kind::Other, "Could not open port " + escapeControls(path) + ": " + osText(err));
    }
#ifdef TIOCGEXCL
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
        throw busyError(path);
    }
#endif
    return fd;
}

// Releases a port taken with openLocked.
void releaseFd(int fd) {
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

class SerialPortPosix : public SerialPort {
public:
    SerialPortPosix(std::string path, int baud, double timeout) : path_(std::move(path)), timeout_(timeout) {
        fd_ = openLocked(path_);
        termios tio{};
        if (::tcgetattr(fd_, &tio) != 0) {
            int err = errno;
            closeFd();
            if (err == ENOTTY || err == EINVAL)
                throw PortError(PortError::Kind::NotSerial, escapeControls(path_) + " is not a serial port.");
            throw PortError(PortError::Kind::Other,
                            "Could not open port " + escapeControls(path_) + ": " + osText(err));
        }
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~(CSTOPB | PARENB | CSIZE | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        tio_ = tio;
        try {
            applySpeed(baud);
        } catch (...) {
            closeFd();
            throw;
        }
        ::tcflush(fd_, TCIOFLUSH);
    }

    ~SerialPortPosix() override { closeFd(); }

    std::string name() const override { return path_; }

    void setBaudRate(int baud) override {
        requireOpen();
        applySpeed(baud);
    }
    int baudRate() const override { return baud_; }

    void setTimeout(double seconds) override { timeout_ = seconds < 0 ? 0 : seconds; }
    double timeout() const override { return timeout_; }

    void write(const std::string& bytes) override {
        requireOpen();
        size_t done = 0;
        const auto deadline = after(timeout_ > 1 ? timeout_ : 1.0);
        while (done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLOUT, 0};
                int r = ::poll(&p, 1, msUntil(deadline));
                if (r < 0 && errno != EINTR) throw ioError(errno);
                if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) throw lostError("");
                if (r == 0) throw PortError(PortError::Kind::Other, "Write to " + escapeControls(path_) + " timed out");
                continue;
            }
            throw ioError(n < 0 ? errno : EIO);
        }
    }

    std::string read(size_t n) override {
        requireOpen();
        std::string out;
        if (n == 0) return out;
        const auto deadline = after(timeout_);
        while (out.size() < n) {
            if (readSome(out, n - out.size()) > 0) continue;
            int ms = msUntil(deadline);
            if (ms == 0) break;
            if (!pollIn(ms)) break;
        }
        return out;
    }

    size_t inWaiting() override {
        requireOpen();
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, 0);
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) throw lostError("");
        int count = 0;
        if (::ioctl(fd_, TIOCINQ, &count) != 0) throw ioError(errno);
        if (count == 0 && r > 0 && (p.revents & (POLLHUP | POLLERR))) throw lostError("");
        return count > 0 ? static_cast<size_t>(count) : 0;
    }

    bool waitReadable(double seconds) override {
        requireOpen();
        if (seconds < 0) seconds = 0;
        const auto deadline = after(seconds);
        for (;;) {
            if (pollIn(msUntil(deadline))) return true;
            if (Clock::now() >= deadline) return false;
        }
    }

    void resetInputBuffer() override {
        requireOpen();
        if (::tcflush(fd_, TCIFLUSH) != 0) throw ioError(errno);
    }
    void resetOutputBuffer() override {
        requireOpen();
        if (::tcflush(fd_, TCOFLUSH) != 0) throw ioError(errno);
    }
    void drain() override {
        requireOpen();
        while (::tcdrain(fd_) != 0) {
            if (errno != EINTR) throw ioError(errno);
        }
    }

    bool isOpen() const override { return fd_ >= 0; }
    void close() override { closeFd(); }

private:
    PortError lostError(const std::string& detail) const {
        return PortError(PortError::Kind::Lost, "The connection on port " + escapeControls(path_) + " was lost" +
                                                    (detail.empty() ? std::string(" (hang-up).") : ": " + detail));
    }

    PortError ioError(int err) const {
        if (err == EIO || err == ENXIO || err == ENODEV) return lostError(osText(err));
        return PortError(PortError::Kind::Other, "Error on port " + escapeControls(path_) + ": " + osText(err));
    }

    void requireOpen() const {
        if (fd_ < 0) throw PortError(PortError::Kind::Other, "Port " + escapeControls(path_) + " is not open");
    }

    // Reads what is there without waiting; returns the count read.
    size_t readSome(std::string& out, size_t want) {
        char buf[4096];
        for (;;) {
            ssize_t r = ::read(fd_, buf, want < sizeof buf ? want : sizeof buf);
            if (r > 0) {
                out.append(buf, static_cast<size_t>(r));
                return static_cast<size_t>(r);
            }
            if (r == 0) {
                // Non-blocking with VMIN 0: 0 means nothing there, unless the line hung up.
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) throw lostError("");
                return 0;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            throw ioError(errno);
        }
    }

    // Waits up to ms for input. True when input is there; a hang-up throws.
    bool pollIn(int ms) {
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, ms);
        if (r < 0) {
            if (errno == EINTR) return false;
            throw ioError(errno);
        }
        if (r == 0) return false;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // What arrived before the hang-up can still be read; after that the line is gone.
            int count = 0;
            if (!(p.revents & POLLNVAL) && ::ioctl(fd_, TIOCINQ, &count) == 0 && count > 0) return true;
            throw lostError("");
        }
        return (p.revents & POLLIN) != 0;
    }

    void applySpeed(int baud) {
        speed_t s = speedConstant(baud);
        if (s == B0) throw PortError(PortError::Kind::Other, "Unsupported baud rate " + std::to_string(baud));
        termios tio = tio_;
        ::cfsetispeed(&tio, s);
        ::cfsetospeed(&tio, s);
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0) throw ioError(errno);
        tio_ = tio;
        baud_ = baud;
    }

    void closeFd() {
        if (fd_ >= 0) {
            releaseFd(fd_);
            fd_ = -1;
        }
    }

    std::string path_;
    int fd_ = -1;
    int baud_ = 9600;
    double timeout_;
    termios tio_{};
};

}  // namespace

std::unique_ptr<SerialPort> openSerialPort(const std::string& devicePath, int baud, double timeout) {
    return std::make_unique<SerialPortPosix>(devicePath, baud, timeout);
}

void probeSerialPort(const std::string& devicePath) { releaseFd(openLocked(devicePath)); }

}  // namespace orva
