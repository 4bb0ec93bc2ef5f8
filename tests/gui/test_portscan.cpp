// The port list: friendly names, the rewrite table, busy marks, the fallback,
// the platform scans with injected inputs, and the Linux list with a simulated
// TQ-60 registered as a port.
#include "PortScan.h"
#include "PortTable.h"
#include "SerialPort.h"
#include "SimulatedTQ60.h"
#include "orvaLogging.h"
#include "serialscan32.h"

#include <gtest/gtest.h>

#include <algorithm>

using orva::ScanEntry;

namespace {

// Helper that reports whether `item` occurs anywhere in `list`.
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST(FriendlyNames, RewriteAndReorder) {
    struct Case {
        std::string friendly, entry;
    };
    for (const Case& c :
         {Case{"USB Serial Port (COM4)", "COM4 USB Serial Port"},
          Case{"Orvane USB Serial Port (COM5)", "COM5 Orvane Pelk Serial Port"},
          Case{"MaxStream PKG-U (COM7)", "COM7 Orvane USB Zarn"}, Case{"Digi PKG-U (COM8)", "COM8 Orvane USB Zarn"},
          Case{"Communications Port (COM1)", "COM1 Communications Port"},
          Case{"TQ-60 Simulator (COM256)", "COM256 TQ-60 Simulator"}}) {
        // The "(COMn)" suffix moves to the front, and the known vendor names are rewritten; the
        // result keeps "Orvane USB Zarn" as it is, and numbers above 255 pass through unchanged.
        EXPECT_EQ(orva::entryFromFriendlyName(orva::rewriteFriendlyName(c.friendly)), c.entry) << c.friendly;
    }
    // Every occurrence is rewritten, not just the first.
    EXPECT_EQ(orva::rewriteFriendlyName("Orvane USB and Orvane USB"), "Orvane Pelk and Orvane Pelk");
    EXPECT_THROW(orva::entryFromFriendlyName("   "), std::runtime_error);
}

TEST(PortList, EntriesFromMapAndScan) {
    // The C++ literal is \\.\COM10; the scan entry "COM10" still finds it, as the expected list
    // shows.
    orva::PortMap map{{"COM1", "Communications Port (COM1)"},
                      {"COM4", "USB Serial Port (COM4)"},
                      {"\\\\.\\COM10", "USB Serial Port (COM10)"},
                      {"COM7", "MaxStream PKG-U (COM7)"},
                      {"COM9", ""}};
    std::vector<ScanEntry> scan{{0, "", "COM1", false}, {3, "", "COM4", true},  {5, "", "COM6", true},
                                {9, "", "COM10", true}, {6, "", "COM7", false}, {8, "", "COM9", true}};
    orva::LogCapture log;
    // The output follows the scan order, not the map order. Entries with available=false get
    // "(busy)"; COM6, which is absent from the map, and COM9, whose name is empty, appear as bare
    // names, and COM6 is logged.
    std::vector<std::string> expected{"COM1 Communications Port (busy)", "COM4 USB Serial Port",        "COM6",
                                      "COM10 USB Serial Port",           "COM7 Orvane USB Zarn (busy)", "COM9"};
    EXPECT_EQ(orva::buildPortList(map, scan), expected);
    EXPECT_TRUE(log.contains("Problem with port: COM6 portmap (which has the keys"));
    EXPECT_TRUE(log.contains("may be missing COM6?"));

    // A port this utility holds itself gets no busy mark; only the first counts.
    auto held = orva::buildPortList(map, scan, {{0, "", "COM1", false}, {6, "", "COM7", false}});
    EXPECT_EQ(held[0], "COM1 Communications Port");
    EXPECT_EQ(held[4], "COM7 Orvane USB Zarn (busy)");
}

TEST(PortList, FallbackWhenEnumerationFails) {
    int scans = 0;
    auto scanner = [&] {
        ++scans;
        return std::vector<ScanEntry>{{0, "", "COM1", true}, {11, "", "COM12", false}};
    };
    orva::LogCapture log;
    auto list = orva::portListWith([]() -> orva::PortMap { throw std::runtime_error("no enumeration"); }, scanner);
    // When the map builder throws, the list holds bare scan names: COM1 is busy yet carries no
    // mark, and the scanner runs once.
    EXPECT_EQ(list, (std::vector<std::string>{"COM1", "COM12"}));  // busy port included, unmarked
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(log.contains("initial scan failed with message 'no enumeration'.  Using alternative scan."));

    // A scan that fails the first time is run again.
    scans = 0;
    auto flaky = [&] {
        if (scans++ == 0) throw std::runtime_error("scan broke");
        return std::vector<ScanEntry>{{2, "", "COM3", true}};
    };
    // The scanner is retried after its first throw, and an empty map yields the bare name "COM3".
    EXPECT_EQ(orva::portListWith([] { return orva::PortMap{}; }, flaky), std::vector<std::string>{"COM3"});
    EXPECT_EQ(scans, 2);
}

TEST(Scans, NumberedScanAndDevicePathScan) {
    int probes = 0;
    auto entries = orva::numberedScan([&](int n) {
        ++probes;
        if (n == 0 || n == 32) return orva::ProbeResult::Opened;
        if (n == 3) return orva::ProbeResult::Busy;
        return orva::ProbeResult::Absent;
    });
    // Numbers 0 through 255 are each probed once, and number n is named COM(n+1). Opened gives an
    // available entry, Busy gives an unavailable one, and Absent gives none, so 0, 3 and 32 become
    // COM1, COM4 and COM33.
    EXPECT_EQ(probes, 256);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "COM1");
    EXPECT_TRUE(entries[0].available);
    EXPECT_EQ(entries[1].number, 3);
    EXPECT_EQ(entries[1].name, "COM4");
    EXPECT_FALSE(entries[1].available);
    EXPECT_EQ(entries[2].name, "COM33");

    orva::LogCapture log;
    auto paths = orva::devicePathScan({"cu.usbserial-A1", "tty.usbserial-A1", "cuaa0", "null", "cu.Bluetooth"},
                                      [](const std::string& p) { return p != "/dev/cuaa0"; });
    // Only the two "cu." names survive: the probe rejects /dev/cuaa0, and the "tty." name and
    // "null" are dropped even though the probe would accept them; both name and path carry the
    // "/dev/" prefix.
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].name, "/dev/cu.usbserial-A1");
    EXPECT_EQ(paths[0].path, "/dev/cu.usbserial-A1");
    EXPECT_EQ(paths[1].name, "/dev/cu.Bluetooth");
    EXPECT_TRUE(log.contains("called darwin scanner..."));
}

TEST(WindowsEnumeration, PortNamesAndMap) {
    EXPECT_EQ(orva::serialscan32::portNameFromFriendly("USB Serial Port (COM4)"), "COM4");
    EXPECT_EQ(orva::serialscan32::portNameFromFriendly("USB Serial Port (COM10)"), "\\\\.\\COM10");
    EXPECT_EQ(orva::serialscan32::portNameFromFriendly("Odd (a) device (COM3)"), "\\\\.\\a) device (COM3");
    EXPECT_EQ(orva::serialscan32::portNameFromFriendly("No parentheses"), "");
    auto map = orva::serialscan32::portMapFrom(
        {{"COM4", "First (COM4)"}, {"\\\\.\\COM10", "Ten (COM10)"}, {"COM4", "Second (COM4)"}});
    EXPECT_EQ(map.at("COM4"), "Second (COM4)");
    // The list finds COM10 through the key without the prefix.
    EXPECT_EQ(orva::buildPortList(map, {{9, "", "COM10", true}}), std::vector<std::string>{"COM10 Ten"});
}

TEST(LinuxNames, FromWhatTheSystemTells) {
    // When the product text matches the fourth argument, the vendor is put in front; in the second
    // case the vendor is not repeated. With the last flag false, "ttyS0" becomes "Communications
    // Port" and other text is kept.
    EXPECT_EQ(orva::linuxFriendlyName("COM33", "FTDI", "FT232R USB UART", "FT232R USB UART", true),
              "FTDI FT232R USB UART (COM33)");
    EXPECT_EQ(orva::linuxFriendlyName("COM33", "Orvane", "Orvane USB Serial Port", "", true),
              "Orvane USB Serial Port (COM33)");
    EXPECT_EQ(orva::linuxFriendlyName("COM1", "", "", "ttyS0", false), "Communications Port (COM1)");
    EXPECT_EQ(orva::linuxFriendlyName("COM65", "", "", "Modem", false), "Modem (COM65)");
}

TEST(LinuxPortList, RegisteredSimulatorWithBusyMark) {
    tq60sim::SimOptions options;
    options.pace = false;
    tq60sim::SimulatedTQ60 sim(options);
    const int number = 200;
    // Registered number 200 is listed as COM201, the same n+1 naming that the numbered scan uses.
    orva::registerPort(number, sim.devicePath(), "TQ-60 Simulator");

    EXPECT_TRUE(contains(orva::portList(), "COM201 TQ-60 Simulator"));
    {
        // Another program holds the port.
        auto holder = orva::openSerialPort(sim.devicePath(), 9600, 0.1);
        auto list = orva::portList();
        EXPECT_TRUE(contains(list, "COM201 TQ-60 Simulator (busy)"));
        // ... unless it is this utility's own connection.
        EXPECT_TRUE(contains(orva::portList({{number, "", "COM201", false}}), "COM201 TQ-60 Simulator"));
    }
    EXPECT_TRUE(contains(orva::portList(), "COM201 TQ-60 Simulator"));
    orva::unregisterPort(number);
    // After unregistering, the simulator no longer appears in the list.
    EXPECT_FALSE(contains(orva::portList(), "COM201 TQ-60 Simulator"));
}
