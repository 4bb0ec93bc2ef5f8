// The Windows serial port and the device connection on it, run under Wine
// against the simulated TQ-60 that scripts/test-windows.sh starts on a
// pseudo-terminal and links as the COM port named by TQ60_TEST_PORT ("COM5").
#include "Cancel.h"
#include "PortTable.h"
#include "SerialComm.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace orva;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string testPort() {
    const char* port = std::getenv("TQ60_TEST_PORT");
    return port ? port : "";
}

#define REQUIRE_TEST_PORT() \
    if (testPort().empty()) GTEST_SKIP() << "TQ60_TEST_PORT names no port (scripts/test-windows.sh sets it)"

// A reply up to the prompt, read the way the connection reads it.
std::string exchange(SerialPort& port, const std::string& command) {
    port.resetInputBuffer();
    port.write(command + "\r");
    std::string reply;
    const auto start = Clock::now();
    while (reply.find('>') == std::string::npos && secondsSince(start) < 3) {
        if (port.waitReadable(0.15)) reply += port.read(port.inWaiting());
    }
    return reply;
}

}  // namespace

TEST(SerialPortWin32, MissingPortsFailAsMissingWithTheirName) {
    for (const std::string path : {"\\\\.\\COM241", "COM242"}) {
        try {
            openSerialPort(path, 9600, 0.5);
            FAIL() << path << " opened";
        } catch (const PortError& e) {
            EXPECT_EQ(e.kind(), PortError::Kind::Missing) << e.what();
            EXPECT_NE(std::string(e.what()).find("Could not open port COM24"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(probeSerialPort("\\\\.\\COM243"), PortError);
}

TEST(SerialPortWin32, PortNumbersNameTheDeviceNamespace) {
    EXPECT_EQ(devicePathForPort(4), "\\\\.\\COM5");
    EXPECT_EQ(devicePathForPort(19), "\\\\.\\COM20");
    EXPECT_EQ(portNumberForDevice("\\\\.\\COM20"), 19);
}

TEST(SerialPortWin32, TalksToTheInstrumentAtEveryRateItSets) {
    REQUIRE_TEST_PORT();
    auto port = openSerialPort(testPort(), 9600, 1.0);
    EXPECT_EQ(port->baudRate(), 9600);
    EXPECT_NE(exchange(*port, "get -ver").find("TQ60 1.53.4"), std::string::npos);
    // The simulator answers only at its own rate: an answer at 9600 shows the rate reached the line.
    port->setBaudRate(115200);
    EXPECT_EQ(exchange(*port, "").find('>'), std::string::npos) << "answered at the wrong rate";
    port->setBaudRate(9600);
    EXPECT_NE(exchange(*port, "").find('>'), std::string::npos);
    EXPECT_THROW(port->setBaudRate(12345), PortError);
}

TEST(SerialPortWin32, WaitsEndWhenTheirTimeIsUp) {
    REQUIRE_TEST_PORT();
    auto port = openSerialPort(testPort(), 9600, 0.4);
    port->resetInputBuffer();
    auto start = Clock::now();
    EXPECT_FALSE(port->waitReadable(0.3));
    EXPECT_GE(secondsSince(start), 0.25);
    EXPECT_LT(secondsSince(start), 1.0);
    start = Clock::now();
    EXPECT_EQ(port->read(10), "");  // the read time-out, 0.4 s
    EXPECT_GE(secondsSince(start), 0.35);
    EXPECT_LT(secondsSince(start), 1.2);
    EXPECT_EQ(port->inWaiting(), 0u);
}

TEST(SerialPortWin32, HeldPortIsRefusedWithAccessDenied) {
    REQUIRE_TEST_PORT();
    auto port = openSerialPort(testPort(), 9600, 1.0);
    for (int attempt = 0; attempt < 2; ++attempt) {  // open, then probe
        try {
            if (attempt == 0) openSerialPort(testPort(), 9600, 1.0);
            else probeSerialPort(testPort());
            FAIL() << "a held port opened again";
        } catch (const PortError& e) {
            EXPECT_EQ(e.kind(), PortError::Kind::Busy);
            EXPECT_NE(std::string(e.what()).find("Access is denied"), std::string::npos) << e.what();
        }
    }
    port->close();
    EXPECT_FALSE(port->isOpen());
    EXPECT_NO_THROW(probeSerialPort(testPort()));  // released with the close
}

TEST(SerialPortWin32, ConnectionOpensAndReadsTheInstrument) {
    REQUIRE_TEST_PORT();
    LinkOptions options;
    options.port = testPort();
    options.timeout = 2;
    SerialComm link(options);
    EXPECT_EQ(link.firmwareStr, "TQ60 1.53.4");
    link.setMinBaud();
    const DeviceInfo info = link.getInfo();
    EXPECT_EQ(info.sn, "TQ60-01042");
    EXPECT_GT(info.measurements, 0);
    link.close();
}

// A cancel ends a wait for bytes that never come at once; the yield hook is
// served all the while.
TEST(SerialPortWin32, CancelEndsASilentWaitAtOnce) {
    REQUIRE_TEST_PORT();
    std::atomic<bool> cancel{false};
    int yields = 0;
    Clock::time_point cancelAt = Clock::time_point::max();
    LinkOptions options;
    options.port = testPort();
    options.timeout = 10;
    options.hooks.yield = [&] {
        ++yields;
        if (Clock::now() >= cancelAt) cancel = true;
        return true;
    };
    options.hooks.checkCancel = [&] { return cancel.load(); };
    SerialComm link(options);
    yields = 0;
    const auto start = Clock::now();
    cancelAt = start + std::chrono::milliseconds(500);
    EXPECT_THROW(link.readUntil('\x01', true), CancelError);  // the instrument sends nothing unasked
    EXPECT_LT(secondsSince(start), 0.5 + 1.0);                // ended within a second of the cancel
    EXPECT_GE(yields, 3);                                     // every 0.15 s at least
    link.close();
}
