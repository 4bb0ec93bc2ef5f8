// The serial port as the device link sees it.
//
// SerialComm talks to the instrument only through this interface; the POSIX
// back end (SerialPortPosix) is the real one, tests may script their own.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace orva {

// A port that could not be opened or stopped working. what() is the text for
// the user; for a port held by another program it contains "Access is denied".
class PortError : public std::runtime_error {
public:
    enum class Kind {
        Busy,        // held by another program ("Access is denied")
        Permission,  // the user may not open it (not in the dialout group)
        Missing,     // no such device
        Lost,        // hang-up: the cable was pulled or the device went away
        NotSerial,   // the path names something that is no serial port (a file, /dev/null)
        Other,
    };
    PortError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Device path or name of the port ("/dev/ttyUSB0").
    virtual std::string name() const = 0;

    virtual void setBaudRate(int baud) = 0;
    virtual int baudRate() const = 0;

    // Read time-out in seconds (fractional).
    virtual void setTimeout(double seconds) = 0;
    virtual double timeout() const = 0;

    // Writes all bytes (blocking until the OS took them).
    virtual void write(const std::string& bytes) = 0;

    // Reads up to n bytes; returns early with what came when the read time-out
    // runs out. Throws PortError(Lost) on a hang-up.
    virtual std::string read(size_t n) = 0;

    // Number of bytes waiting to be read. Throws PortError(Lost) on a hang-up.
    virtual size_t inWaiting() = 0;

    // Waits at most `seconds` for input; true as soon as a byte is waiting.
    // Throws PortError(Lost) on a hang-up.
    virtual bool waitReadable(double seconds) = 0;

    virtual void resetInputBuffer() = 0;   // discard pending input
    virtual void resetOutputBuffer() = 0;  // discard pending output
    virtual void drain() = 0;              // wait until all output was sent

    virtual bool isOpen() const = 0;
    virtual void close() = 0;
};

// Opens a port by device path with 8N1, no flow control, raw mode, taken
// exclusively (a lock that ends with the process). Throws PortError.
std::unique_ptr<SerialPort> openSerialPort(const std::string& devicePath, int baud, double timeout);

// Opens the port of a device connection: openSerialPort, or what a test or a
// demo puts in its place (the device link's one seam for opening ports).
using PortOpener = std::function<std::unique_ptr<SerialPort>(const std::string& devicePath, int baud, double timeout)>;

// Opens and closes a port without changing its settings or discarding anything,
// to see whether it exists and is free. Throws PortError as openSerialPort does.
void probeSerialPort(const std::string& devicePath);

}  // namespace orva
