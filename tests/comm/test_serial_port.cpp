// The POSIX serial port on a pseudo-terminal, and the port-number table.
#include "PortTable.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace orva;

namespace {

// The other end of the line: a pty master that the test writes and reads itself.
class Pty {
public:
    // Opens a pseudo-terminal master and grants and unlocks its slave, whose name becomes path:
    // the port under test opens path while the test plays the instrument through master.
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        grantpt(master);
        unlockpt(master);
        path = ptsname(master);
    }
    ~Pty() { closeMaster(); }
    // Setting master to -1 lets the destructor run after an explicit close without closing the
    // descriptor twice; closing the master is what hangs up the slave side in the hang-up test.
    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    // An ASSERT in a helper only returns from send, so a short write fails the test but does not
    // stop the calling test body.
    void send(const std::string& s) { ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // Reads the output speed from the master's termios; callers compare it with termios codes such
    // as B9600, not with the number of bits per second.
    int hostSpeed() const {
        termios t{};
        tcgetattr(master, &t);
        return static_cast<int>(cfgetospeed(&t));
    }

    int master = -1;
    std::string path;
};

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// The port is opened with a 0.3 s read time-out, which the partial read further down runs into.
TEST(SerialPortPosix, ReadsWritesAndWaits) {
    Pty pty;
    auto port = openSerialPort(pty.path, 9600, 0.3);
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(pty.hostSpeed(), static_cast<int>(B9600));
    port->setBaudRate(115200);
    EXPECT_EQ(port->baudRate(), 115200);
    EXPECT_EQ(pty.hostSpeed(), static_cast<int>(B115200));  // the other side sees the rate

    port->write("get -ver\r");
    char buf[32] = {};
    // All nine bytes of "get -ver\r" arrive as written, so the buffer's zero fill terminates the
    // string for the comparison below.
    ASSERT_EQ(::read(pty.master, buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "get -ver\r");  // raw: no echo, no CR translation

    // Nothing has been sent yet, so the short wait must end with false.
    EXPECT_FALSE(port->waitReadable(0.05));
    pty.send("abc>");
    auto t = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->waitReadable(5));
    EXPECT_LT(since(t), 1.0);  // returns when data is there, not at the end of the wait
    EXPECT_EQ(port->inWaiting(), 4u);
    EXPECT_EQ(port->read(2), "ab");
    // Asks for ten bytes with only two left: the read returns them once the 0.3 s time-out has run
    // out instead of failing.
    EXPECT_EQ(port->read(10), "c>");  // what came, once the read time-out has run out
    EXPECT_EQ(port->read(1), "");
    pty.send("xyz");
    // The 20 ms pause lets "xyz" reach the slave before the flush; without it the bytes could land
    // after resetInputBuffer and inWaiting would not be zero.
    usleep(20000);
    port->resetInputBuffer();
    EXPECT_EQ(port->inWaiting(), 0u);
    port->drain();
    port->close();
    EXPECT_FALSE(port->isOpen());
    EXPECT_THROW(port->write("x"), PortError);
}

// Closing the master hangs up the slave; each of read, waitReadable and inWaiting must throw a
// Lost error, and all three together must finish well inside the 5 s time-out.
TEST(SerialPortPosix, HangUpIsALostConnectionAtOnce) {
    Pty pty;
    auto port = openSerialPort(pty.path, 9600, 5);
    pty.closeMaster();
    auto t = std::chrono::steady_clock::now();
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(op);
        try {
            if (op == 0) port->read(1);
            if (op == 1) port->waitReadable(5);
            if (op == 2) port->inWaiting();
            FAIL() << "no failure";
        } catch (const PortError& e) {
            EXPECT_EQ(e.kind(), PortError::Kind::Lost);
        }
    }
    EXPECT_LT(since(t), 1.0);
}

TEST(SerialPortPosix, OpenFailuresCarryTheirReason) {
    struct Case {
        std::string path;
        PortError::Kind kind;
        const char* text;
    };
    // mkstemp replaces the X characters and creates a regular file: it exists but is no terminal,
    // so opening it must give NotSerial rather than Missing.
    char file[] = "/tmp/tq60-not-a-tty-XXXXXX";
    int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const Case cases[] = {
        {"/dev/tq60-no-such-port", PortError::Kind::Missing, "No such file or directory"},
        {file, PortError::Kind::NotSerial, "is not a serial port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            openSerialPort(c.path, 9600, 1);
            FAIL() << "opened";
        } catch (const PortError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            // The message must name the path as well as the reason.
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
    }
    ::unlink(file);
}

// While the first port is open a second open of the same path is Busy with the "Access is denied"
// text; after close the path opens again.
TEST(SerialPortPosix, APortHeldElsewhereIsAccessDenied) {
    Pty pty;
    auto first = openSerialPort(pty.path, 9600, 1);
    try {
        openSerialPort(pty.path, 9600, 1);
        FAIL() << "opened twice";
    } catch (const PortError& e) {
        EXPECT_EQ(e.kind(), PortError::Kind::Busy);
        EXPECT_NE(std::string(e.what()).find("Access is denied"), std::string::npos);
    }
    first->close();
    EXPECT_NO_THROW(openSerialPort(pty.path, 9600, 1));
}

TEST(SerialPortPosix, APortIsFreeAgainWhenItsHolderIsKilled) {
    // The holder keeps the port by its flock alone: no exclusive flag is set,
    // which on a pseudo-terminal would outlive a killed holder while the other
    // side stays open and keep every later run out.
    Pty pty;
    // The pipe tells the parent when the child has the port open, so the checks below never run
    // before the lock is taken.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto port = openSerialPort(pty.path, 9600, 1);
        (void)!::write(ready[1], "x", 1);
        for (;;) ::pause();
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // Opened directly, bypassing openSerialPort, to read the exclusive flag; O_NONBLOCK keeps the
    // open from waiting on the line.
    int other = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    int exclusive = -1;
    ASSERT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(other);
    // The flag is clear, yet openSerialPort still fails: the child's lock alone holds the port.
    EXPECT_THROW(openSerialPort(pty.path, 9600, 1), PortError);  // held

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // waitpid reaps the killed child, so its descriptors and lock are gone before this open.
    EXPECT_NO_THROW(openSerialPort(pty.path, 9600, 1));
}

TEST(SerialPortPosix, ExclusiveFlagOfAnotherProgramMeansBusy) {
    // A terminal program that holds the port with TIOCEXCL but no flock.
    Pty pty;
    { auto ours = openSerialPort(pty.path, 9600, 1); }
    // Our own port was opened and closed just before, so a probe of a free port succeeds.
    EXPECT_NO_THROW(probeSerialPort(pty.path));
    int other = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    // The unary plus turns each capture-less lambda into a plain function pointer, giving the
    // initializer list one element type.
    for (auto attempt : {+[](const std::string& p) { openSerialPort(p, 9600, 1); },
                         +[](const std::string& p) { probeSerialPort(p); }}) {
        try {
            attempt(pty.path);
            ADD_FAILURE() << "opened a port held exclusively elsewhere";
        } catch (const PortError& e) {
            EXPECT_EQ(e.kind(), PortError::Kind::Busy);
        }
    }
    ::ioctl(other, TIOCNXCL);
    ::close(other);
}

// Another descriptor sets raw mode at 115200 and 13 bytes are left unread; after the probe both
// the 13 bytes and the speed must be unchanged.
TEST(SerialPortPosix, ProbeChangesNothingOnThePort) {
    Pty pty;
    int other = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    termios t{};
    tcgetattr(other, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B115200);
    tcsetattr(other, TCSANOW, &t);
    pty.send("pending bytes");
    usleep(20000);
    probeSerialPort(pty.path);
    int waiting = 0;
    ::ioctl(other, FIONREAD, &waiting);
    EXPECT_EQ(waiting, 13);
    EXPECT_EQ(pty.hostSpeed(), static_cast<int>(B115200));
    ::close(other);
}

TEST(SerialPortPosix, NoPermissionSaysHowToGetAccess) {
    // A device the user may not open; as root, try it as an unprivileged user in a child.
    char file[] = "/tmp/tq60-locked-XXXXXX";
    int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0600);
    ::close(fd);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // As root the file mode would not stop the open, so the child drops to the "nobody" user;
    // otherwise removing every permission bit is enough.
    if (child == 0) {
        if (geteuid() == 0) {
            passwd* nobody = getpwnam("nobody");
            if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(3);
        } else if (::chmod(file, 0) != 0) {
            _exit(3);
        }
        try {
            openSerialPort(file, 9600, 1);
        } catch (const PortError& e) {
            std::string text = e.what();
            // The failure must be Permission and tell of the dialout group and logging out,
            // without the busy message.
            bool ok = e.kind() == PortError::Kind::Permission && text.find("dialout") != std::string::npos &&
                      text.find("log out") != std::string::npos && text.find("Access is denied") == std::string::npos;
            _exit(ok ? 0 : 1);
        }
        _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ::unlink(file);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong failure, 2: opened, 3: could not drop privileges";
}

// Numbers 0 to 31 map to ttyS, 32 to 63 to ttyUSB and 64 to 95 to ttyACM, each block restarting at
// 0; a name is the number plus one, so 32 is COM33 and /dev/ttyUSB0; 96 and -1 have a name but no
// path.
TEST(PortTable, NumbersNamesAndPaths) {
    struct Case {
        int number;
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {0, "COM1", "/dev/ttyS0"},
        {31, "COM32", "/dev/ttyS31"},
        {32, "COM33", "/dev/ttyUSB0"},
        {63, "COM64", "/dev/ttyUSB31"},
        {64, "COM65", "/dev/ttyACM0"},
        {95, "COM96", "/dev/ttyACM31"},
        {96, "COM97", ""},
        {-1, "COM0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(portName(c.number), c.name);
        EXPECT_EQ(devicePathForPort(c.number), c.path);
        if (*c.path) {
            EXPECT_EQ(portNumberForDevice(c.path), c.number);
        }
        if (c.number >= 0) {
            EXPECT_EQ(portNumberForName(c.name), c.number);
        }
    }
    EXPECT_EQ(portNumberForDevice("/dev/ttyUSB32"), std::nullopt);
    // Name lookup ignores case: com12 gives number 11.
    EXPECT_EQ(portNumberForName("com12"), 11);
    for (const char* other : {"COM0", "COM257", "COM+3", "COMx", "COM", "/dev/ttyS0"}) {
        EXPECT_EQ(portNumberForName(other), std::nullopt) << other;
    }

    // 100 lies outside the built-in table, while 33 overrides its built-in /dev/ttyUSB1.
    registerPort(100, "/dev/pts/7", "Simulated TQ-60");
    registerPort(33, "/dev/pts/8", "override");
    EXPECT_EQ(devicePathForPort(100), "/dev/pts/7");
    EXPECT_EQ(devicePathForPort(33), "/dev/pts/8");
    EXPECT_EQ(portNumberForDevice("/dev/pts/7"), 100);
    auto ports = registeredPorts();
    ASSERT_EQ(ports.size(), 2u);
    // Registered in the order 100 then 33, yet 33 comes first, so the list is ordered by number.
    EXPECT_EQ(ports[0].number, 33);
    EXPECT_EQ(ports[1].description, "Simulated TQ-60");
    unregisterPort(33);
    unregisterPort(100);
    // Unregistering 33 brings back the built-in path.
    EXPECT_EQ(devicePathForPort(33), "/dev/ttyUSB1");
    EXPECT_TRUE(registeredPorts().empty());
}
