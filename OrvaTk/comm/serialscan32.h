// Windows serial-port enumeration through the setup device functions: the
// friendly name of every serial-port device, keyed by its port name.
#pragma once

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

#ifdef _WIN32
// (port name, friendly name) of every serial-port device (present ones only
// when availableOnly). Throws std::runtime_error when the enumeration fails.
std::vector<std::pair<std::string, std::string>> comports(bool availableOnly = true);
std::map<std::string, std::string> getPortMap(bool availableOnly = false);
#endif

}  // namespace orva::serialscan32
