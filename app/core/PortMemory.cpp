/*
 * Keeps the port name and USB adapter serial number in the settings of a title and picks the port
 * entry to preselect; a save happens only when a value changed, and a failed one is logged, not
 * thrown.
 */
#include "PortMemory.h"

#include "Preferences.h"
#include "orvaLogging.h"

namespace tq60 {
namespace {

const char kPortKey[] = "port";
const char kUsbSerialKey[] = "port_usb_serial";

// Gives "" when the key is missing or holds a non-text value.
std::string textSetting(const orva::PrefsSection& settings, const char* key) {
    const auto it = settings.find(key);
    if (it == settings.end()) return "";
    const std::string* text = std::get_if<std::string>(&it->second);
    return text ? *text : "";
}

}  // namespace

// An entry without a space is returned whole.
std::string portNameOfEntry(const std::string& entry) { return entry.substr(0, entry.find(' ')); }

RememberedPort rememberedPort(const std::string& title) {
    const orva::PrefsSection settings = orva::loadSettings(title);
    return {textSetting(settings, kPortKey), textSetting(settings, kUsbSerialKey)};
}

void rememberPort(const std::string& title, const RememberedPort& port) {
    try {
        orva::PrefsSection settings = orva::loadSettings(title);
        // Skips the save when both values are already stored.
        if (textSetting(settings, kPortKey) == port.name && textSetting(settings, kUsbSerialKey) == port.usbSerial)
            return;
        settings[kPortKey] = port.name;
        settings[kUsbSerialKey] = port.usbSerial;
        orva::saveSettings(title, settings);
    } catch (const std::exception& e) {
        orva::logLine("the port " + port.name + " could not be remembered: " + e.what());
    }
}

std::optional<size_t> rememberedEntry(const std::vector<std::string>& entries, const RememberedPort& remembered,
                                      const std::function<std::string(const std::string& entry)>& usbSerialOf) {
    // A serial match anywhere in the list beats a name match; among duplicates the first entry
    // wins.
    if (!remembered.usbSerial.empty() && usbSerialOf) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (usbSerialOf(entries[i]) == remembered.usbSerial) return i;
        }
    }
    if (remembered.name.empty()) return std::nullopt;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (portNameOfEntry(entries[i]) == remembered.name) return i;
    }
    return std::nullopt;
}

}  // namespace tq60
