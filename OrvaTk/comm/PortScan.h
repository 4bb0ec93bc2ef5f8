// Serial port discovery: which ports exist, which are held by another program,
// and a readable name for each, for the main window's port choice.
//
// Every entry starts with the port's name, "COM" and its number (on macOS the
// device path), followed by the device's friendly name and, for a port that
// another program holds, " (busy)": "COM33 FT232R USB UART", "COM1 Communications
// Port (busy)".
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orva {

// (identity, name, available): on Linux and Windows the identity is the port
// number from 0 and the name "COM<n+1>"; on macOS both are the device path.
struct ScanEntry {
    int number = -1;   // -1 for a device-path entry
    std::string path;  // device path (macOS), else empty
    std::string name;
    bool available = true;  // false: held by another program
};

// Port name -> friendly name ("COM4" -> "USB Serial Port (COM4)").
using PortMap = std::map<std::string, std::string>;

// Result of trying to open one port.
enum class ProbeResult { Opened, Busy, Absent };

// The scan of this platform, in probe order.
std::vector<ScanEntry> scan();

// The entries of the port choice. `connected`: ports this utility holds open
// itself (only the first counts); they get no busy mark.
std::vector<std::string> portList(const std::vector<ScanEntry>& connected = {});

// The serial number of the USB adapter behind a port ("COM33"), as the system
// reports it; "" for a port that is no USB adapter or has none.
std::string usbSerialNumber(const std::string& portName);

// Port name -> friendly name for this platform. Throws when the platform
// offers no enumeration.
PortMap getPortMap(bool availableOnly = false);

// --- the pieces, with their inputs injected ---

// Probes port numbers 0..255 in turn. Opened ports are listed available, ports
// held by another program unavailable, absent ones not at all.
std::vector<ScanEntry> numberedScan(const std::function<ProbeResult(int number)>& probe);

// macOS: /dev entries whose name contains "cu" and that open, by full path.
std::vector<ScanEntry> devicePathScan(const std::vector<std::string>& devEntries,
                                      const std::function<bool(const std::string& path)>& opens);

// The rewrite table for friendly names, applied in order to every occurrence.
std::string rewriteFriendlyName(std::string friendly);

// "USB Serial Port (COM4)" -> "COM4 USB Serial Port" (after the rewrite).
// Throws std::runtime_error for an empty friendly name.
std::string entryFromFriendlyName(const std::string& friendly);

// Builds the port entries from a port map and a scan: friendly names for the
// mapped ports, plain "COM" names for the others, busy marks.
std::vector<std::string> buildPortList(PortMap portMap, const std::vector<ScanEntry>& entries,
                                       const std::vector<ScanEntry>& connected = {});

// portList with the map and the scan injected; falls back to plain "COM" names
// when either fails.
std::vector<std::string> portListWith(const std::function<PortMap()>& getMap,
                                      const std::function<std::vector<ScanEntry>()>& scanner,
                                      const std::vector<ScanEntry>& connected = {});

// Linux: a friendly name from what the system tells about a port, with the
// port's COM name in parentheses: a USB adapter by manufacturer and product,
// another port by its description.
std::string linuxFriendlyName(const std::string& comName, const std::string& manufacturer, const std::string& product,
                              const std::string& description, bool usb);

}  // namespace orva
