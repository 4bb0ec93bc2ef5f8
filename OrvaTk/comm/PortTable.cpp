/*
 * Maps port numbers to COM names and device paths: a fixed table (on Windows the Win32 device
 * namespace) that a process-wide, mutex-guarded list of registered ports overrides number by
 * number.
 */
#include "PortTable.h"

#include "TextUtil.h"

#include <cctype>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace orva {
namespace {

// Function-local statics are created on their first call, whatever the order of static
// initialization.
std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}

std::vector<RegisteredPort>& registrations() {
    static std::vector<RegisteredPort> ports;
    return ports;
}

#ifndef _WIN32
struct TableRange {
    int first;
    int count;
    const char* prefix;
};

const TableRange kTable[] = {
    {0, 32, "/dev/ttyS"},
    {32, 32, "/dev/ttyUSB"},
    {64, 32, "/dev/ttyACM"},
};
#endif

// Off Windows only numbers 0 to 95 have a table path, e.g. 33 gives "/dev/ttyUSB1"; 96 and above
// give "" unless registered.
std::string tablePath(int number) {
#ifdef _WIN32
    // The Win32 device namespace reaches every COM port, COM10 and above included.
    if (number < 0 || number > kMaxPortNumber) return {};
    return "\\\\.\\COM" + std::to_string(number + 1);
#else
    for (const auto& r : kTable) {
        if (number >= r.first && number < r.first + r.count) return r.prefix + std::to_string(number - r.first);
    }
    return {};
#endif
}

}  // namespace

std::string portName(int number) { return "COM" + std::to_string(number + 1); }

std::optional<int> portNumberForName(const std::string& name) {
    if (name.size() < 4 || !startsWithNoCase(name, "COM")) return std::nullopt;
    std::int64_t n = 0;
    // "COM1" gives 0 and "COM256" gives 255; "COM0", "COM257" and a sign after "COM" give nothing.
    if (!parseInteger(name.substr(3), n) || name[3] == '+' || name[3] == '-' || n < 1 || n > kMaxPortNumber + 1)
        return std::nullopt;
    return static_cast<int>(n - 1);
}

std::string devicePathForPort(int number) {
    {
        // The lock covers only the registration search; tablePath reads constant data.
        std::lock_guard<std::mutex> lock(tableMutex());
        for (const auto& p : registrations()) {
            if (p.number == number) return p.devicePath;
        }
    }
    return tablePath(number);
}

std::optional<int> portNumberForDevice(const std::string& devicePath) {
    {
        std::lock_guard<std::mutex> lock(tableMutex());
        for (const auto& p : registrations()) {
            if (p.devicePath == devicePath) return p.number;
        }
    }
    // Registrations win; the table is then searched linearly, up to 256 tablePath calls.
    for (int n = 0; n <= kMaxPortNumber; ++n) {
        if (tablePath(n) == devicePath) return n;
    }
    return std::nullopt;
}

void registerPort(int number, const std::string& devicePath, const std::string& description) {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto& ports = registrations();
    ports.erase(std::remove_if(ports.begin(), ports.end(), [&](const RegisteredPort& p) { return p.number == number; }),
                ports.end());
    ports.push_back({number, devicePath, description});
    // Kept sorted by number, so a device path registered under two numbers resolves to the lower
    // one in portNumberForDevice.
    std::sort(ports.begin(), ports.end(),
              [](const RegisteredPort& a, const RegisteredPort& b) { return a.number < b.number; });
}

void unregisterPort(int number) {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto& ports = registrations();
    ports.erase(std::remove_if(ports.begin(), ports.end(), [&](const RegisteredPort& p) { return p.number == number; }),
                ports.end());
}

std::vector<RegisteredPort> registeredPorts() {
    std::lock_guard<std::mutex> lock(tableMutex());
    // Returns a copy taken under the lock, so callers can iterate it while others register.
    return registrations();
}

}  // namespace orva
