// Raw mode for a caller's terminal, remembered with the host's signal handling so a crash
// gives the terminal back too.
#include "platform/host/line/LineTerminalMode.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstddef>

#include "platform/Uart16550.h"
#include "platform/host/process/Signals.h"

namespace pc::host {

namespace {

struct SpeedEntry {
    unsigned rate;
    speed_t code;
};

constexpr SpeedEntry Speeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// Rates like 14400 or 28800 (divisors 8 and 4) have no termios code; the nearest
// standard one is the best a serial device can do without custom divisors.
speed_t NearestSpeed(unsigned rate) {
    const SpeedEntry* best = &Speeds[0];
    for (const SpeedEntry& entry : Speeds) {
        unsigned distance = entry.rate > rate ? entry.rate - rate : rate - entry.rate;
        unsigned bestDistance = best->rate > rate ? best->rate - rate : rate - best->rate;
        if (distance <= bestDistance) best = &entry;  // halfway: the faster one
    }
    return best->code;
}

// The C library's tcsetattr reads the mode before and after it sets it, three ioctls in
// all; where its termios begins as the kernel's does, one TCSETS sets the same mode.
int SetModeNow(int fd, const termios& mode) {
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
    static_assert(offsetof(termios, c_line) == 4 * sizeof(tcflag_t) &&
                  offsetof(termios, c_cc) == offsetof(termios, c_line) + 1);
    return ioctl(fd, TCSETS, &mode);
#else
    return tcsetattr(fd, TCSANOW, &mode);
#endif
}

}  // namespace

bool LineTerminalMode::MakeRaw(int fd) {
    termios mode{};
    if (tcgetattr(fd, &mode) != 0) return false;
    termios raw = mode;
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (SetModeNow(fd, raw) != 0) return false;
    fd_ = fd;
    saved_ = mode;
    RememberTerminalMode(fd, mode);
    return true;
}

void LineTerminalMode::SetSpeed(unsigned bitsPerSecond, unsigned char lineControl) {
    if (fd_ < 0) return;
    termios mode{};
    if (tcgetattr(fd_, &mode) != 0) return;
    ApplySpeedAndFraming(&mode, bitsPerSecond, lineControl);
    tcsetattr(fd_, TCSANOW, &mode);
}

void LineTerminalMode::Restore() {
    if (fd_ < 0) return;
    int savedErrno = errno;
    SetModeNow(fd_, saved_);
    ForgetTerminalMode(fd_);
    fd_ = -1;
    errno = savedErrno;
}

void ApplySpeedAndFraming(termios* mode, unsigned bitsPerSecond, unsigned char lineControl) {
    if (bitsPerSecond != 0) cfsetspeed(mode, NearestSpeed(bitsPerSecond));
    static constexpr tcflag_t WordLengths[4] = {CS5, CS6, CS7, CS8};
    mode->c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    mode->c_cflag |= WordLengths[lineControl & uart::LCR_WORD_LENGTH_MASK];
    if (lineControl & uart::LCR_STOP_2) mode->c_cflag |= CSTOPB;
    if (lineControl & uart::LCR_PARITY) {
        mode->c_cflag |= PARENB;
        if ((lineControl & uart::LCR_EVEN_PARITY) == 0) mode->c_cflag |= PARODD;
        if (lineControl & uart::LCR_STICK_PARITY) mode->c_cflag |= CMSPAR;
    }
}

}  // namespace pc::host
