// Serial and parallel ports of point-of-sale devices: the settings text as a
// table of cases, the device file of each port name, and a port opened on
// one end of socat's pseudo-terminal pair, its line settings read back by
// stty and its bytes by the other end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win/DevicePorts.h"
#include "tests/RunCommand.h"

extern char** environ;

namespace {

struct SettingsCase {
    const char* text;
    bool scale;
    int baud;
    char parity;
    int data, stop;
    bool noHandshake;
};

TEST(DevicePorts, SettingsTextAsTheDeviceRecordGivesIt) {
    const SettingsCase cases[] = {
        {"9600,N,8,1", false, 9600, 'N', 8, 1, false},
        {"19200,e,7,2,*", false, 19200, 'E', 7, 2, true},
        {"14400,O,8,1.5", false, 14400, 'O', 8, 2, false},   // "1" alone is one stop bit
        {"12345,X,8,1", false, 9600, 'N', 8, 1, false},      // a rate outside the list: 9600
        {"128000", false, 128000, '\0', 0, 0, false},        // missing items leave the port's own
        {"", true, 0, '\0', 0, 0, true},                     // the scale never waits for handshakes
        {"4800,N,9,1", false, 4800, 'N', 0, 1, false},       // no such data size: left as it was
    };
    for (const SettingsCase& c : cases) {
        const TSerialSettings s = ParseSerialSettings(c.text, c.scale);
        EXPECT_EQ(s.Baud, c.baud) << c.text;
        EXPECT_EQ(s.Parity, c.parity) << c.text;
        EXPECT_EQ(s.DataBits, c.data) << c.text;
        EXPECT_EQ(s.StopBits, c.stop) << c.text;
        EXPECT_EQ(s.NoHandshake, c.noHandshake) << c.text;
    }
}

TEST(DevicePorts, PortNamesNameDeviceFiles) {
    unsetenv("ZQ_COM3");
    unsetenv("ZQ_LPT1");
    EXPECT_EQ(DevicePortPath("COM3"), "/dev/ttyS2");
    EXPECT_EQ(DevicePortPath("com3:"), "/dev/ttyS2");
    EXPECT_EQ(DevicePortPath("LPT1"), "/dev/lp0");
    EXPECT_EQ(DevicePortPath("NUL"), "/dev/null");
    EXPECT_EQ(DevicePortPath("COM0"), "");
    EXPECT_EQ(DevicePortPath("LPT4"), "");
    EXPECT_EQ(DevicePortPath("EPSON"), "");
    EXPECT_EQ(DevicePortPath("../COM1"), "");
    setenv("ZQ_LPT1", "/tmp/printer-file", 1);
    EXPECT_EQ(DevicePortPath("LPT1:"), "/tmp/printer-file");
    unsetenv("ZQ_LPT1");
    EXPECT_EQ(OpenDevicePortFile("EPSON", "", false), -1);
    EXPECT_NE(LastDevicePortError().find("EPSON"), std::string::npos);
}

TEST(DevicePorts, ASerialPortTakesItsSettingsAndCarriesBytesCrosscheck) {
    if (std::system("socat -V >/dev/null 2>&1") != 0) FAIL() << "socat is not installed";
    char tmpl[] = "/tmp/zqportXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string a = "pty,raw,echo=0,link=" + dir + "/com", b = "pty,raw,echo=0,link=" + dir + "/dev";
    const char* argv[] = {"socat", a.c_str(), b.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "socat", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    for (int i = 0; i < 100 && (access((dir + "/com").c_str(), F_OK) != 0 || access((dir + "/dev").c_str(), F_OK) != 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    setenv("ZQ_COM4", (dir + "/com").c_str(), 1);
    int st = 0;
    // A pseudo-terminal keeps the rate and the stop bits of what it is given
    // (it forces eight bits without parity), so these are what stty reports.
    struct Case {
        const char* settings;
        const char* stty;   // nullptr: a rate stty cannot name
    } cases[] = {{"19200,E,7,2", "19200 cstopb"},
                 {"300,O,8,1", "300 -cstopb"},
                 {"56000,N,8,1,*", nullptr},
                 {"12345,N,8,1", "9600 -cstopb"}};
    for (const Case& c : cases) {
        const int fd = OpenDevicePortFile("COM4:", c.settings, false);
        ASSERT_GE(fd, 0) << LastDevicePortError();
        std::string out = " " + RunCmd("stty -F " + dir + "/com -a 2>&1", &st) + " ";
        for (char& ch : out)
            if (ch == '\n' || ch == ';') ch = ' ';
        const size_t speed = out.find("speed ");
        const std::string baud = speed == std::string::npos ? "?" : out.substr(speed + 6, out.find(' ', speed + 6) - speed - 6);
        const std::string stop = out.find(" -cstopb ") != std::string::npos ? " -cstopb" : " cstopb";
        if (c.stty) EXPECT_EQ(baud + stop, c.stty) << c.settings << "\n" << out;
        EXPECT_TRUE(WriteDevicePort(fd, std::string("\x1b@ok\xfa", 5), 1000));
        const std::string read = RunCmd("/usr/bin/python3 -c \"import os,select\nfd=os.open('" + dir +
                                            "/dev',os.O_RDONLY|os.O_NONBLOCK)\nd=b''\nwhile select.select([fd],[],[],0.5)[0]: d+=os.read(fd,99)\nprint(d.hex())\"",
                                        &st);
        EXPECT_EQ(read, "1b406f6bfa\n") << c.settings;
        // A byte the device sends is read; none within the time-out is -1.
        RunCmd("/usr/bin/python3 -c \"import os\nos.write(os.open('" + dir + "/dev',os.O_WRONLY),b'\\x0d')\"", &st);
        EXPECT_EQ(ReadDevicePortByte(fd, 2000), 13);
        EXPECT_EQ(ReadDevicePortByte(fd, 50), -1);
        CloseDevicePortFile(fd);
    }
    unsetenv("ZQ_COM4");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    RunCmd("rm -rf '" + dir + "'", &st);
}

}  // namespace
