// The port the TQ-60 was last used on, remembered in the settings file (beside
// the download folder) by its name and, for a USB adapter, by the adapter's
// serial number, so that an adapter plugged into another socket (and given
// another port number) is still found.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tq60 {

struct RememberedPort {
    std::string name;       // "COM33"; empty: none remembered
    std::string usbSerial;  // the USB adapter's serial number; empty: none
};

// The port name of a port choice entry: its first word ("COM33 FT232R USB
// UART (busy)" -> "COM33"; a macOS device path stays as it is).
std::string portNameOfEntry(const std::string& entry);

RememberedPort rememberedPort(const std::string& title);
// Keeps `port` in the settings file of `title`; a failure is logged.
void rememberPort(const std::string& title, const RememberedPort& port);

// The entry to select at start: the one whose adapter has the remembered USB
// serial number, else the one with the remembered name; nothing when neither
// is listed. `usbSerialOf` gives an entry's USB serial number ("" for none).
std::optional<size_t> rememberedEntry(const std::vector<std::string>& entries, const RememberedPort& remembered,
                                      const std::function<std::string(const std::string& entry)>& usbSerialOf);

}  // namespace tq60
