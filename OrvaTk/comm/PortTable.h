// Port numbers and device names.
//
// The windows and the device link name ports "COM<n+1>" for port number n, as
// on Windows. On Linux a fixed table maps numbers to device paths:
//
//   0 - 31     COM1  - COM32    /dev/ttyS0   - /dev/ttyS31
//   32 - 63    COM33 - COM64    /dev/ttyUSB0 - /dev/ttyUSB31
//   64 - 95    COM65 - COM96    /dev/ttyACM0 - /dev/ttyACM31
//   96 - 255   COM97 - COM256   free for ports registered by the program
//                               itself (for instance a simulated instrument)
//
// A registered port overrides the table for its number.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orva {

constexpr int kMaxPortNumber = 255;

// "COM%d" with number + 1.
std::string portName(int number);
// The port number of a name made by portName ("COM3", any case, -> 2); nothing
// for another text.
std::optional<int> portNumberForName(const std::string& name);

// Device path of a port number: a registered port, else the fixed table; empty
// when the number is outside both.
std::string devicePathForPort(int number);

// Port number of a device path (through the table or the registrations).
std::optional<int> portNumberForDevice(const std::string& devicePath);

struct RegisteredPort {
    int number;
    std::string devicePath;
    std::string description;  // friendly name shown in the port list
};

// Makes port number `number` open `devicePath` (demo mode, tests).
void registerPort(int number, const std::string& devicePath, const std::string& description);
void unregisterPort(int number);
std::vector<RegisteredPort> registeredPorts();

}  // namespace orva
