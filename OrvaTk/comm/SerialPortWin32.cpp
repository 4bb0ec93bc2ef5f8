// The Windows back end of SerialPort: a COM port opened exclusively with
// CreateFileW on "\\.\COMn", set up with a DCB (rate, 8N1, no flow control).
// Reads return at once with what is there; the waits are reads of one byte
// bounded by the port's read time-outs (COMMTIMEOUTS), so each wait ends when
// a byte arrives or its time is up, and the caller's waits stay short enough
// to serve the event loop and see a cancel.
#include "SerialPort.h"

#include "TextUtil.h"
#include "WideText.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <string>

namespace orva {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Milliseconds left until the deadline, rounded up (never wake early and spin).
DWORD msUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<DWORD>((left + 999) / 1000);
}

// "\\.\COM5" -> "COM5": the port as users know it.
std::string shownName(const std::string& path) {
    const std::string ns = "\\\\.\\";
    return escapeControls(path.compare(0, ns.size(), ns) == 0 ? path.substr(ns.size()) : path);
}

// The device path to open: a bare "COMn" goes through the device namespace,
// which reaches COM10 and above too.
std::wstring openPath(const std::string& path) {
    if (startsWithNoCase(path, "COM")) return widen("\\\\.\\" + path);
    return widen(path);
}

PortError busyError(const std::string& path) {
    return PortError(PortError::Kind::Busy, "Could not open port " + shownName(path) +
                                                ": Access is denied. The port is in use by another program.");
}

PortError openError(const std::string& path, DWORD err) {
    switch (err) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return busyError(path);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DEV_NOT_EXIST:
        return PortError(PortError::Kind::Missing,
                         "Could not open port " + shownName(path) + ": " + windowsErrorText(err));
    default:
        return PortError(PortError::Kind::Other,
                         "Could not open port " + shownName(path) + ": " + windowsErrorText(err));
    }
}

// An open port: the device, and the named mutex that marks it as ours.
struct PortHandles {
    HANDLE device = INVALID_HANDLE_VALUE;
    HANDLE mark = nullptr;
};

void closeHandles(PortHandles& h) {
    if (h.device != INVALID_HANDLE_VALUE) CloseHandle(h.device);
    if (h.mark) CloseHandle(h.mark);
    h = PortHandles{};
}

// Opens the port for reading and writing, shared with nobody. A COM port's
// driver keeps out a second opener itself; the named mutex, which exists
// while a process holds the port and goes with it however it ends, does so
// for our programs also where the system does not (Wine's serial ports).
PortHandles openExclusive(const std::string& path) {
    PortHandles h;
    h.device = CreateFileW(openPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h.device == INVALID_HANDLE_VALUE) throw openError(path, GetLastError());
    std::string key = "Global\\TQ60-serial-port-";
    for (char c : shownName(path))
        key += c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    h.mark = CreateMutexW(nullptr, FALSE, widen(key).c_str());
    if (h.mark && GetLastError() == ERROR_ALREADY_EXISTS) {
        closeHandles(h);
        throw busyError(path);
    }
    return h;
}

// Errors of a port that went away: a USB adapter pulled out, the driver gone.
bool isLostError(DWORD err) {
    switch (err) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_OPERATION_ABORTED:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
    case ERROR_BROKEN_PIPE: return true;
    default: return false;
    }
}

class SerialPortWin32 : public SerialPort {
public:
    SerialPortWin32(std::string path, int baud, double timeout) : path_(std::move(path)), timeout_(timeout) {
        handles_ = openExclusive(path_);
        h_ = handles_.device;
        try {
            SetupComm(h_, 1 << 16, 1 << 16);  // a request: the driver may keep its own sizes
            DCB dcb{};
            dcb.DCBlength = sizeof dcb;
            if (!GetCommState(h_, &dcb)) throw setupError(GetLastError());
            dcb.fBinary = TRUE;
            dcb.fParity = FALSE;
            dcb.ByteSize = 8;
            dcb.Parity = NOPARITY;
            dcb.StopBits = ONESTOPBIT;
            dcb.fOutxCtsFlow = FALSE;
            dcb.fOutxDsrFlow = FALSE;
            dcb.fDsrSensitivity = FALSE;
            dcb.fDtrControl = DTR_CONTROL_ENABLE;
            dcb.fRtsControl = RTS_CONTROL_ENABLE;
            dcb.fOutX = FALSE;
            dcb.fInX = FALSE;
            dcb.fErrorChar = FALSE;
            dcb.fNull = FALSE;
            dcb.fAbortOnError = FALSE;
            dcb_ = dcb;
            applySpeed(baud);
            setReadWait(0);
            PurgeComm(h_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
        } catch (...) {
            closeHandle();
            throw;
        }
    }

    ~SerialPortWin32() override { closeHandle(); }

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
        while (done < bytes.size()) {
            DWORD n = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 16));
            if (!WriteFile(h_, bytes.data() + done, want, &n, nullptr)) throw ioError(GetLastError());
            if (n == 0) throw PortError(PortError::Kind::Other, "Write to " + shownName(path_) + " timed out");
            done += n;
        }
    }

    std::string read(size_t n) override {
        requireOpen();
        std::string out;
        const auto deadline = after(timeout_);
        while (out.size() < n) {
            takePending(out, n - out.size());
            if (out.size() >= n) break;
            readAvailable(out, n - out.size());
            if (out.size() >= n) break;
            const DWORD ms = msUntil(deadline);
            if (ms == 0 || !waitByte(ms)) break;
        }
        return out;
    }

    size_t inWaiting() override {
        requireOpen();
        return pending_.size() + queued();
    }

    bool waitReadable(double seconds) override {
        requireOpen();
        if (!pending_.empty() || queued() > 0) return true;
        if (seconds <= 0) return false;
        return waitByte(static_cast<DWORD>(std::ceil(seconds * 1000)));
    }

    void resetInputBuffer() override {
        requireOpen();
        pending_.clear();
        if (!PurgeComm(h_, PURGE_RXCLEAR | PURGE_RXABORT)) throw ioError(GetLastError());
    }
    void resetOutputBuffer() override {
        requireOpen();
        if (!PurgeComm(h_, PURGE_TXCLEAR | PURGE_TXABORT)) throw ioError(GetLastError());
    }
    void drain() override {
        requireOpen();
        if (!FlushFileBuffers(h_)) throw ioError(GetLastError());
    }

    bool isOpen() const override { return h_ != INVALID_HANDLE_VALUE; }
    void close() override { closeHandle(); }

private:
    PortError setupError(DWORD err) const {
        return PortError(PortError::Kind::Other,
                         "Could not open port " + shownName(path_) + ": " + windowsErrorText(err));
    }

    PortError ioError(DWORD err) const {
        if (isLostError(err)) {
            return PortError(PortError::Kind::Lost,
                             "The connection on port " + shownName(path_) + " was lost: " + windowsErrorText(err));
        }
        return PortError(PortError::Kind::Other, "Error on port " + shownName(path_) + ": " + windowsErrorText(err));
    }

    void requireOpen() const {
        if (h_ == INVALID_HANDLE_VALUE)
            throw PortError(PortError::Kind::Other, "Port " + shownName(path_) + " is not open");
    }

    // Bytes in the driver's input queue.
    size_t queued() {
        DWORD errors = 0;
        COMSTAT stat{};
        if (!ClearCommError(h_, &errors, &stat)) throw ioError(GetLastError());
        return stat.cbInQue;
    }

    void takePending(std::string& out, size_t want) {
        const size_t take = std::min(want, pending_.size());
        out.append(pending_, 0, take);
        pending_.erase(0, take);
    }

    // Reads what is there without waiting.
    void readAvailable(std::string& out, size_t want) {
        setReadWait(0);
        char buf[4096];
        while (want > 0) {
            DWORD got = 0;
            if (!ReadFile(h_, buf, static_cast<DWORD>(std::min(want, sizeof buf)), &got, nullptr))
                throw ioError(GetLastError());
            if (got == 0) return;
            out.append(buf, got);
            want -= got;
        }
    }

    // Waits up to ms for one byte and keeps it for the next read. True when it came.
    bool waitByte(DWORD ms) {
        setReadWait(ms);
        char c = 0;
        DWORD got = 0;
        if (!ReadFile(h_, &c, 1, &got, nullptr)) throw ioError(GetLastError());
        if (got == 0) return false;
        pending_.push_back(c);
        return true;
    }

    // Read time-outs: 0 returns at once with what is there; otherwise a read
    // returns as soon as one byte is there, or after ms with nothing.
    void setReadWait(DWORD ms) {
        if (ms == readWait_) return;
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = ms == 0 ? 0 : MAXDWORD;
        t.ReadTotalTimeoutConstant = ms;
        // A write that the port cannot take within the time-out (at least a
        // second) fails instead of hanging.
        t.WriteTotalTimeoutMultiplier = 0;
        t.WriteTotalTimeoutConstant = static_cast<DWORD>(std::max(1.0, timeout_) * 1000);
        if (!SetCommTimeouts(h_, &t)) throw ioError(GetLastError());
        readWait_ = ms;
    }

    void applySpeed(int baud) {
        switch (baud) {
        case 300:
        case 600:
        case 1200:
        case 2400:
        case 4800:
        case 9600:
        case 19200:
        case 38400:
        case 57600:
        case 115200:
        case 230400: break;
        default: throw PortError(PortError::Kind::Other, "Unsupported baud rate " + std::to_string(baud));
        }
        DCB dcb = dcb_;
        dcb.BaudRate = static_cast<DWORD>(baud);
        if (!SetCommState(h_, &dcb)) throw ioError(GetLastError());
        dcb_ = dcb;
        baud_ = baud;
    }

    void closeHandle() {
        closeHandles(handles_);
        h_ = INVALID_HANDLE_VALUE;
        pending_.clear();
    }

    std::string path_;
    PortHandles handles_;
    HANDLE h_ = INVALID_HANDLE_VALUE;  // handles_.device
    DCB dcb_{};
    int baud_ = 9600;
    double timeout_;
    DWORD readWait_ = MAXDWORD;  // none set yet
    std::string pending_;        // bytes a wait read ahead
};

}  // namespace

std::unique_ptr<SerialPort> openSerialPort(const std::string& devicePath, int baud, double timeout) {
    return std::make_unique<SerialPortWin32>(devicePath, baud, timeout);
}

void probeSerialPort(const std::string& devicePath) {
    PortHandles h = openExclusive(devicePath);
    closeHandles(h);
}

}  // namespace orva
