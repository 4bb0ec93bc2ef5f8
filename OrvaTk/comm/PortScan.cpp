/*
 * Finds the serial ports the main window offers and gives each a readable entry. scan() probes the
 * platform's ports (port numbers 0 to kMaxPortNumber, or the macOS /dev entries) and getPortMap()
 * fetches friendly names from the system (Windows through serialscan32, Linux through
 * libserialport plus the program's registered ports). buildPortList joins the two by port name,
 * turns each friendly name into "COMn name" form and marks ports held elsewhere busy; portListWith
 * wraps this with a fallback to plain COM names when either step throws.
 */
#include "PortScan.h"

#include "PortTable.h"
#include "SerialPort.h"
#include "TextUtil.h"
#include "orvaLogging.h"
#include "serialscan32.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#if defined(__linux__)
#include <libserialport.h>
#endif

namespace orva {
namespace {

#if defined(__linux__)
// The kernel makes /dev/ttyS0-31 whether or not a UART is behind them; sysfs
// gives the type of a missing one as 0.
bool placeholderUart(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.rfind("ttyS", 0) != 0) return false;
    std::FILE* f = std::fopen(("/sys/class/tty/" + name + "/type").c_str(), "r");
    // An unreadable sysfs type counts as a real UART, so the port is still probed.
    if (!f) return false;
    int type = -1;
    bool none = std::fscanf(f, "%d", &type) == 1 && type == 0;
    std::fclose(f);
    return none;
}
#endif

// Opens and closes one port number, leaving its settings alone.
ProbeResult probePort(int number) {
    std::string path = devicePathForPort(number);
    if (path.empty()) return ProbeResult::Absent;
#if defined(__linux__)
    if (placeholderUart(path)) return ProbeResult::Absent;
#endif
    try {
        probeSerialPort(path);
        return ProbeResult::Opened;
    } catch (const PortError& e) {
        switch (e.kind()) {
        case PortError::Kind::Busy: return ProbeResult::Busy;
        case PortError::Kind::Permission:
            // The port exists but this user may not open it; it is listed
            // so that opening it tells the user how to get access.
            return ProbeResult::Opened;
        // Any other port failure, and any non-port exception below, keeps the port out of the
        // list.
        default: return ProbeResult::Absent;
        }
    } catch (const std::exception&) {
        return ProbeResult::Absent;
    }
}

#if defined(__linux__)
PortMap linuxPortMap() {
    PortMap map;
    struct sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) {
        throw std::runtime_error("could not list the serial ports of this system");
    }
    // ports is a null-terminated array; a device whose path maps to no port number is left out,
    // since the map is keyed by COM name.
    for (int i = 0; ports && ports[i]; ++i) {
        struct sp_port* p = ports[i];
        const char* name = sp_get_port_name(p);
        if (!name) continue;
        auto number = portNumberForDevice(name);
        if (!number) continue;
        // Manufacturer and product are only asked of USB ports; other ports pass empty texts, so
        // linuxFriendlyName uses the description.
        bool usb = sp_get_port_transport(p) == SP_TRANSPORT_USB;
        auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
        std::string friendly =
            linuxFriendlyName(portName(*number), text(usb ? sp_get_port_usb_manufacturer(p) : nullptr),
                              text(usb ? sp_get_port_usb_product(p) : nullptr), text(sp_get_port_description(p)), usb);
        map[portName(*number)] = friendly;
    }
    sp_free_port_list(ports);
    return map;
}
#endif

}  // namespace

std::vector<ScanEntry> numberedScan(const std::function<ProbeResult(int number)>& probe) {
    std::vector<ScanEntry> out;
    // Entries come out in ascending number with an empty path, and all 256 numbers are probed
    // however many ports exist.
    for (int n = 0; n <= kMaxPortNumber; ++n) {
        switch (probe(n)) {
        case ProbeResult::Opened: out.push_back({n, "", portName(n), true}); break;
        case ProbeResult::Busy: out.push_back({n, "", portName(n), false}); break;
        case ProbeResult::Absent: break;
        }
    }
    return out;
}

std::vector<ScanEntry> devicePathScan(const std::vector<std::string>& devEntries,
                                      const std::function<bool(const std::string& path)>& opens) {
    logLine("called darwin scanner...");
    std::vector<ScanEntry> out;
    for (const auto& entry : devEntries) {
        // The test is a substring match anywhere in the name; each match gets -1 as number and its
        // full path as both path and name.
        if (entry.find("cu") == std::string::npos) continue;
        std::string path = "/dev/" + entry;
        if (opens(path)) out.push_back({-1, path, path, true});
    }
    return out;
}

std::vector<ScanEntry> scan() {
#ifdef __APPLE__
    std::vector<std::string> entries;
    // directory_iterator throws filesystem_error when /dev cannot be read, and on macOS that
    // reaches portList's caller, since portList there calls scan directly.
    for (const auto& e : std::filesystem::directory_iterator("/dev/")) entries.push_back(e.path().filename().string());
    return devicePathScan(entries, [](const std::string& path) {
        try {
            probeSerialPort(path);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
#else
    return numberedScan(probePort);
#endif
}

PortMap getPortMap(bool availableOnly) {
#if defined(_WIN32)
    return serialscan32::getPortMap(availableOnly);
#elif defined(__linux__)
    (void)availableOnly;
    PortMap map = linuxPortMap();
    // Registered ports override the system's entries for their names, and " (COMn)" is appended so
    // entryFromFriendlyName can move the port name to the front.
    for (const auto& reg : registeredPorts()) {
        map[portName(reg.number)] = reg.description + " (" + portName(reg.number) + ")";
    }
    return map;
#else
    (void)availableOnly;
    throw std::runtime_error("no serial port enumeration on this system");
#endif
}

std::string usbSerialNumber(const std::string& name) {
#if defined(__linux__)
    const auto number = portNumberForName(name);
    // A name that is no COM name is taken as the device path itself; an unknown path or a non-USB
    // port gives "".
    const std::string path = number ? devicePathForPort(*number) : name;
    struct sp_port* port = nullptr;
    if (path.empty() || sp_get_port_by_name(path.c_str(), &port) != SP_OK || !port) return "";
    std::string serial;
    if (sp_get_port_transport(port) == SP_TRANSPORT_USB) {
        const char* text = sp_get_port_usb_serial(port);
        if (text) serial = text;
    }
    sp_free_port(port);
    return serial;
#else
    (void)name;
    return "";
#endif
}

std::string rewriteFriendlyName(std::string friendly) {
    static const std::pair<const char*, const char*> table[] = {
        {"Orvane USB", "Orvane Pelk"},
        {"MaxStream PKG-U", "Orvane USB Zarn"},
        {"Digi PKG-U", "Orvane USB Zarn"},
    };
    // Rules run in table order; the text the last two rules produce contains the first rule's
    // search text, so running the first rule last would rewrite their results again.
    for (const auto& [from, to] : table) friendly = replaceAll(friendly, from, to);
    return friendly;
}

std::string entryFromFriendlyName(const std::string& friendly) {
    std::vector<std::string> w = splitWords(friendly);
    if (w.empty()) throw std::runtime_error("empty friendly name");
    std::string last = w.back();
    w.pop_back();
    // The last word loses its first and last characters, the parentheses of "(COM4)"; a
    // one-character last word gives an empty port.
    std::string port = last.size() >= 2 ? last.substr(1, last.size() - 2) : std::string();
    std::string out = port;
    for (const auto& word : w) out += " " + word;
    return out;
}

std::vector<std::string> buildPortList(PortMap portMap, const std::vector<ScanEntry>& entries,
                                       const std::vector<ScanEntry>& connected) {
    PortMap extra;
    for (const auto& [key, friendly] : portMap) {
        std::string stripped;
        for (char c : key) {
            // Windows keys such as "\\.\COM4" also get a copy without backslashes and dots,
            // "COM4", matching the scan's names; insert keeps the value of a key already present.
            if (c != '\\' && c != '.') stripped += c;
        }
        extra[stripped] = friendly;
    }
    portMap.insert(extra.begin(), extra.end());

    // -2 matches no entry, not even the -1 of a device-path entry, so with nothing connected every
    // unavailable port is marked busy.
    const int connectedPort = connected.empty() ? -2 : connected.front().number;
    std::vector<std::string> out;
    for (const auto& entry : entries) {
        try {
            auto it = portMap.find(entry.name);
            if (it == portMap.end()) throw std::runtime_error("not in the port map");
            std::string text = entryFromFriendlyName(rewriteFriendlyName(it->second));
            if (!entry.available && entry.number != connectedPort) text += " (busy)";
            out.push_back(text);
        } catch (const std::exception&) {
            std::string keys;
            for (const auto& kv : portMap) keys += (keys.empty() ? "" : ", ") + kv.first;
            logLine("Problem with port: " + entry.name + " " +
                    strprintf("portmap (which has the keys %s) may be missing %s?", keys.c_str(), entry.name.c_str()));
            out.push_back(portName(entry.number));
        }
    }
    return out;
}

std::vector<std::string> portListWith(const std::function<PortMap()>& getMap,
                                      const std::function<std::vector<ScanEntry>()>& scanner,
                                      const std::vector<ScanEntry>& connected) {
    PortMap map;
    std::vector<ScanEntry> entries;
    try {
        map = getMap();
        entries = scanner();
    } catch (const std::exception& e) {
        logLine(strprintf("initial scan failed with message '%s'.  Using alternative scan.", e.what()));
        std::vector<std::string> out;
        // The scanner runs a second time here, so a failure of getMap costs another scan, and a
        // second scanner failure propagates to the caller.
        for (const auto& entry : scanner()) out.push_back(portName(entry.number));
        return out;
    }
    return buildPortList(std::move(map), entries, connected);
}

std::vector<std::string> portList(const std::vector<ScanEntry>& connected) {
#ifdef __APPLE__
    (void)connected;
    std::vector<std::string> out;
    for (const auto& entry : scan()) out.push_back(entry.name);
    return out;
#else
    return portListWith([] { return getPortMap(); }, [] { return scan(); }, connected);
#endif
}

std::string linuxFriendlyName(const std::string& com, const std::string& manufacturer, const std::string& product,
                              const std::string& description, bool usb) {
    std::string name;
    if (usb && !product.empty()) {
        name = product;
        // The manufacturer goes in front only when the product does not already start with it:
        // maker "Ab" with product "Cable" gives "Ab Cable (COM33)", and product "Ab Cable" gives
        // the same.
        if (!manufacturer.empty() && product.compare(0, manufacturer.size(), manufacturer) != 0) {
            name = manufacturer + " " + product;
        }
    } else if (!description.empty() && description.find("tty") != 0) {
        // A description starting with "tty" is not used, and the port is named "Communications
        // Port (COMn)".
        name = description;
    } else {
        name = "Communications Port";
    }
    return name + " (" + com + ")";
}

}  // namespace orva
