/*
 * Reaches serial and parallel ports through device files and plain descriptors. A port name is
 * turned into a path, the file is opened without blocking, and a COM port is then switched to raw
 * bytes with the parsed settings applied. Because the descriptor never blocks, the time limits of
 * writing and reading come from poll. Failures of opening and writing leave a text in a variable
 * of the calling thread, while reading reports by its return value alone. The caller owns the
 * descriptor and closes it, flushing first if queued bytes should still go out.
 */
#include "platform/win/DevicePorts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/SysUtils.h"

// Defined in DevicePortsBaud.cpp and declared here by hand, so the two signatures must be kept
// alike.
bool SetSerialRateAnyValue(int Fd, int Rate);

namespace {

// Each thread sees only its own last failure. A later success does not clear the text, so it means
// something only right after a failed call.
thread_local std::string lastError;

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Reads digits up to the first other character; -1 means no digit at all or a number too long.
int leadingNumber(const std::string& s) {
    int n = 0;
    bool any = false;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        // Tested before the multiplication: n is at most 10000000 here, so the new value is at
        // most 100000009 and cannot overflow an int.
        if (n > 10000000) return -1;
        n = n * 10 + (c - '0');
        any = true;
    }
    return any ? n : -1;
}

// The result 0 tells the caller that termios has no constant for the rate.
speed_t standardRate(int Baud) {
    switch (Baud) {
        case 110: return B110;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return 0;
    }
}

bool isComName(const std::string& n) { return n.size() == 4 && n.compare(0, 3, "COM") == 0 && n[3] >= '1' && n[3] <= '9'; }

// "com1:" and " COM1 : x" both become "COM1".
std::string deviceName(const std::string& Name) {
    const size_t colon = Name.find(':');
    return upper(trim(colon == std::string::npos ? Name : Name.substr(0, colon)));
}

// Reads errno, so it has to run before any call that may change it; the open function therefore
// calls it ahead of close.
void fail(const std::string& What) { lastError = What + ": " + std::strerror(errno); }

}  // namespace

TSerialSettings ParseSerialSettings(const std::string& Settings, bool ScaleSlot) {
    std::vector<std::string> items;
    // Blank settings give no items at all, so every field keeps its default. Once there is some
    // text, empty items count: "9600,,8" has three.
    if (!trim(Settings).empty()) {
        size_t start = 0;
        while (true) {
            const size_t comma = Settings.find(',', start);
            items.push_back(trim(Settings.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    TSerialSettings s;
    static const int offered[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000};
    if (items.size() > 0) {
        const int b = leadingNumber(items[0]);
        s.Baud = 9600;
        // The text must match as well as the number: "19200x" reads as 19200 but is not equal to
        // "19200", so the rate stays 9600.
        for (int o : offered)
            if (b == o && items[0] == IntToStr(o)) s.Baud = o;
    }
    if (items.size() > 1) {
        const char p = items[1].empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(items[1][0])));
        // Whatever does not begin with E or O in either case, an empty item included, means no
        // parity.
        s.Parity = p == 'E' || p == 'O' ? p : 'N';
    }
    // Only the first character is looked at; outside 5 to 8 the field stays 0 and the size is not
    // set from it.
    if (items.size() > 2 && !items[2].empty() && items[2][0] >= '5' && items[2][0] <= '8') s.DataBits = items[2][0] - '0';
    // Any fourth item other than exactly "1" means two stop bits, an empty one included.
    if (items.size() > 3) s.StopBits = items[3] == "1" ? 1 : 2;
    s.NoHandshake = ScaleSlot || (items.size() > 4 && !items[4].empty() && items[4][0] == '*');
    return s;
}

std::string DevicePortPath(const std::string& Name) {
    const std::string n = deviceName(Name);
    if (n == "NUL") return "/dev/null";
    const bool lpt = n.size() == 4 && n.compare(0, 3, "LPT") == 0 && n[3] >= '1' && n[3] <= '3';
    if (!lpt && !isComName(n)) return std::string();
    // A variable that is set but empty is passed over in favour of the usual device file.
    if (const char* env = std::getenv(("ZQ_" + n).c_str()); env && *env) return env;
    // Ports count from 1 and device files from 0, so COM1 gives /dev/ttyS0 and LPT3 gives
    // /dev/lp2.
    return (lpt ? "/dev/lp" : "/dev/ttyS") + IntToStr(n[3] - '1');
}

std::string LastDevicePortError() { return lastError; }

// O_NONBLOCK keeps the open from waiting for a carrier signal and lets a full port report EAGAIN
// later; O_NOCTTY keeps the port from becoming the program's controlling terminal.
int OpenDevicePortFile(const std::string& Name, const std::string& Settings, bool ScaleSlot) {
    const std::string path = DevicePortPath(Name);
    if (path.empty()) {
        lastError = "\"" + Name + "\" names no port";
        return -1;
    }
    // No O_CREAT: a missing device is a failure, never a new file under /dev.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(path);
        return -1;
    }
    // Parallel ports and NUL have no line settings, so they are ready at this point.
    if (!isComName(deviceName(Name))) return fd;
    termios t{};
    // Also serves as the test that the path, which the environment may have set, leads to a
    // terminal device.
    if (tcgetattr(fd, &t) != 0) {
        fail(path + " is not a serial port");
        ::close(fd);
        return -1;
    }
    tcflush(fd, TCIOFLUSH);
    // Must come before the settings are applied: cfmakeraw itself selects eight data bits and no
    // parity and would overwrite them.
    cfmakeraw(&t);
    // CLOCAL makes the port ignore the modem status lines, and CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    const TSerialSettings s = ParseSerialSettings(Settings, ScaleSlot);
    if (s.Parity == 'E') t.c_cflag = (t.c_cflag | PARENB) & ~PARODD;
    if (s.Parity == 'O') t.c_cflag |= PARENB | PARODD;
    if (s.Parity == 'N') t.c_cflag &= ~(PARENB | PARODD);
    if (s.DataBits) {
        static const tcflag_t size[] = {CS5, CS6, CS7, CS8};
        // The old size bits are cleared first because the sizes share one bit field. Seven data
        // bits pick size[2], which is CS7.
        t.c_cflag = (t.c_cflag & ~CSIZE) | size[s.DataBits - 5];
    }
    if (s.StopBits == 1) t.c_cflag &= ~CSTOPB;
    if (s.StopBits == 2) t.c_cflag |= CSTOPB;
    if (s.NoHandshake) t.c_cflag &= ~CRTSCTS;
    if (const speed_t r = standardRate(s.Baud)) {
        cfsetispeed(&t, r);
        cfsetospeed(&t, r);
    }
    // The order counts: the special rate is set by reading the port's settings back and changing
    // only the speed, so the other settings must already be in place. 14400 takes this way; 9600
    // and an unset rate skip it.
    if (tcsetattr(fd, TCSANOW, &t) != 0 || (s.Baud && !standardRate(s.Baud) && !SetSerialRateAnyValue(fd, s.Baud))) {
        fail(path + ": the settings \"" + Settings + "\" cannot be applied");
        ::close(fd);
        return -1;
    }
    if (s.NoHandshake) {
        int lines = TIOCM_DTR | TIOCM_RTS;
        ioctl(fd, TIOCMBIS, &lines);   // a pseudo-terminal has no such lines: nothing to raise
    }
    return fd;
}

void CloseDevicePortFile(int Fd) {
    if (Fd >= 0) ::close(Fd);
}

bool WriteDevicePort(int Fd, const std::string& Bytes, int TimeoutMs) {
    // One deadline covers the whole text, however many partial writes it takes; a steady clock is
    // not moved by changes of the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    size_t done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = ::write(Fd, Bytes.data() + done, Bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail("The port refused the bytes");
            return false;
        }
        // Reached when the port is full. The time is checked only after a write was tried, so a
        // limit of 0 still gets one attempt.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            lastError = "The port took " + IntToStr(done) + " of " + IntToStr(Bytes.size()) +
                        " bytes before its time ran out";
            return false;
        }
        // The result of the wait is not needed: the loop tries the write again and then checks the
        // time itself.
        pollfd p{Fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
    return true;
}

int ReadDevicePortByte(int Fd, int TimeoutMs) {
    pollfd p{Fd, POLLIN, 0};
    const int r = ::poll(&p, 1, TimeoutMs);
    // A wait broken off by a signal counts as no byte yet, not as a failed port.
    if (r < 0) return errno == EINTR ? -1 : -2;
    if (r == 0) return -1;
    if (p.revents & POLLNVAL) return -2;
    // Unsigned, so that the byte 0xFF comes back as 255 and cannot be mistaken for -1.
    unsigned char c = 0;
    const ssize_t n = ::read(Fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return -1;
    // The other end went away (a hung-up line reads nothing): the wait
    // stands for the read time-out, so the reader does not spin.
    if (p.revents & POLLHUP) ::poll(nullptr, 0, TimeoutMs);
    return n == 0 ? -1 : -2;
}

void FlushDevicePort(int Fd) {
    if (Fd < 0) return;
    // Waits (at most two seconds) for the bytes still queued to leave: a
    // device that takes nothing must not hold the program.
    for (int i = 0; i < 200; ++i) {
        int queued = 0;
        // A descriptor that cannot tell its queue length ends the wait at once. Otherwise 200
        // rounds of 10 ms make up the two seconds.
        if (ioctl(Fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        ::poll(nullptr, 0, 10);
    }
}
