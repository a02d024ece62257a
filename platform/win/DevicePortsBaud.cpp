// A serial rate termios has no constant for (14400, 56000, 128000): the
// kernel's own form of the settings takes any rate. Kept apart because its
// header cannot stand beside the C library's termios.
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetSerialRateAnyValue(int Fd, int Rate) {
    struct termios2 t {};
    if (ioctl(Fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(Rate);
    t.c_ospeed = static_cast<speed_t>(Rate);
    return ioctl(Fd, TCSETS2, &t) == 0;
}
