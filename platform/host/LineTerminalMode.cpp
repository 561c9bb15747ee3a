// Raw mode for a caller's terminal and the registry that lets a crash handler give every
// changed terminal its mode back.
#include "platform/host/LineTerminalMode.h"

#include <atomic>
#include <cerrno>

namespace pc::host {

namespace {

struct SavedMode {
    std::atomic<int> fd{-1};
    termios mode{};
};

// A handful of lines at most (COM1-COM4, stdin and stdout of each).
SavedMode savedModes[8];

int ClaimSlot(int fd, const termios& mode) {
    for (int i = 0; i < 8; ++i) {
        int expected = -1;
        // -2 marks a slot being filled, so a crash handler never reads a half-written mode.
        if (savedModes[i].fd.compare_exchange_strong(expected, -2)) {
            savedModes[i].mode = mode;
            savedModes[i].fd.store(fd, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

struct SpeedEntry {
    unsigned rate;
    speed_t code;
};

constexpr SpeedEntry Speeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400},
};

// Rates like 14400 or 28800 (divisors 8 and 4) have no termios code; the nearest
// standard one is the best a serial device can do without custom divisors.
speed_t NearestSpeed(unsigned rate) {
    const SpeedEntry* best = &Speeds[0];
    for (const SpeedEntry& entry : Speeds) {
        unsigned distance = entry.rate > rate ? entry.rate - rate : rate - entry.rate;
        unsigned bestDistance = best->rate > rate ? best->rate - rate : rate - best->rate;
        if (distance < bestDistance) best = &entry;
    }
    return best->code;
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
    if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
    fd_ = fd;
    saved_ = mode;
    slot_ = ClaimSlot(fd, mode);
    return true;
}

void LineTerminalMode::SetSpeed(unsigned bitsPerSecond, unsigned char lineControl) {
    if (fd_ < 0) return;
    termios mode{};
    if (tcgetattr(fd_, &mode) != 0) return;
    if (bitsPerSecond != 0) cfsetspeed(&mode, NearestSpeed(bitsPerSecond));
    static constexpr tcflag_t WordLengths[4] = {CS5, CS6, CS7, CS8};
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    mode.c_cflag |= WordLengths[lineControl & 0x03];
    if (lineControl & 0x04) mode.c_cflag |= CSTOPB;
    if (lineControl & 0x08) {
        mode.c_cflag |= PARENB;
        if ((lineControl & 0x10) == 0) mode.c_cflag |= PARODD;
        if (lineControl & 0x20) mode.c_cflag |= CMSPAR;
    }
    tcsetattr(fd_, TCSANOW, &mode);
}

void LineTerminalMode::Restore() {
    if (fd_ < 0) return;
    int savedErrno = errno;
    tcsetattr(fd_, TCSANOW, &saved_);
    if (slot_ >= 0) savedModes[slot_].fd.store(-1, std::memory_order_release);
    fd_ = -1;
    slot_ = -1;
    errno = savedErrno;
}

void RestoreLineTerminals() {
    int savedErrno = errno;
    for (SavedMode& slot : savedModes) {
        int fd = slot.fd.load(std::memory_order_acquire);
        if (fd >= 0) tcsetattr(fd, TCSANOW, &slot.mode);
    }
    errno = savedErrno;
}

}  // namespace pc::host
