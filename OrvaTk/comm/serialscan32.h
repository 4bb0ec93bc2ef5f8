// Windows serial-port enumeration through the setup device functions: the
// friendly name of every serial-port device, keyed by its port name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orva::serialscan32 {

// The text between the first "(" and the last ")" of a friendly name, with the
// prefix "\\.\" when longer than four characters; empty when there is no pair.
std::string portNameFromFriendly(const std::string& friendly);

// Port name -> friendly name; a later device replaces an earlier one.
std::map<std::string, std::string> portMapFrom(const std::vector<std::pair<std::string, std::string>>& devices);

// What the setup device functions tell about the serial-port device at one
// index of the enumeration.
struct DeviceAnswer {
    enum class Kind {
        Device,  // a device; `friendly` is its friendly name, empty when it has none
        NoMore,  // past the last device
        Failed,  // the enumeration failed; `friendly` names the function
    };
    Kind kind = Kind::NoMore;
    std::string friendly;
};

// (port name, friendly name) of each device that `device` names for the
// indexes 0, 1, ... up to the first NoMore (at most 256 devices). Throws
// std::runtime_error for a Failed answer.
std::vector<std::pair<std::string, std::string>> comportsFrom(
    const std::function<DeviceAnswer(unsigned index)>& device);

#ifdef _WIN32
// (port name, friendly name) of every serial-port device (present ones only
// when availableOnly). Throws std::runtime_error when the enumeration fails.
std::vector<std::pair<std::string, std::string>> comports(bool availableOnly = true);
std::map<std::string, std::string> getPortMap(bool availableOnly = false);
#endif

}  // namespace orva::serialscan32
