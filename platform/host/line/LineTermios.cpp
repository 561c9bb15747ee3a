// A terminal device as a caller's line.
#include "platform/host/line/LineTermios.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/clock/MonotonicClock.h"

namespace pc::host {

LineTermios::LineTermios(std::string setting, std::string path)
    : HostLine(std::move(setting)), path_(std::move(path)) {}

LineTermios::~LineTermios() {
    // The thread stops before the descriptor closes, and both happen while this class's own fields
    // still exist.
    StopThread();
    CloseHost();
}

bool LineTermios::OpenHost(std::string* error) {
    // Non-blocking, so a port without carrier (and without CLOCAL yet) opens at once.
    int fd = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (!isatty(fd)) {
        close(fd);
        *error = "Not a serial device or terminal";
        return false;
    }
    // Held until the end, so a SetSpeed or SetModemControl from another thread either only stores
    // its values for the lines below to apply, or runs after the device is fully set up.
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (!mode_.MakeRaw(fd)) {
        *error = std::strerror(errno);
        // Closed after the message is made, since close may change errno.
        close(fd);
        return false;
    }
    fd_ = fd;
    int bits = 0;
    // A probe: where it fails, as on a pseudo-terminal, ApplyModemControl does nothing and
    // ReadModemLines returns false.
    modemWires_ = ioctl(fd_, TIOCMGET, &bits) == 0;
    // Must follow MakeRaw, as mode_ ignores a speed until it holds a descriptor.
    if (haveSpeed_) mode_.SetSpeed(bitsPerSecond_, lineControl_);
    ApplyModemControl();
    LineDescriptor descriptor;
    descriptor.fd = fd_;
    UseDescriptors(descriptor, descriptor);
    return true;
}

void LineTermios::CloseHost() {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    // Needs the descriptor still open. With fd_ at -1 afterwards, a second call does nothing.
    mode_.Restore();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void LineTermios::SetSpeed(uint32_t bitsPerSecond, uint8_t lineControl) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    bitsPerSecond_ = bitsPerSecond;
    lineControl_ = lineControl;
    haveSpeed_ = true;
    if (fd_ >= 0) mode_.SetSpeed(bitsPerSecond, lineControl);
}

void LineTermios::SetModemControl(bool dtr, bool rts) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    dtr_ = dtr;
    rts_ = rts;
    ApplyModemControl();
}

// Callers hold deviceMutex_, which is not recursive, so it must not be locked here.
void LineTermios::ApplyModemControl() {
    if (fd_ < 0 || !modemWires_) return;
    // With DTR on and RTS off, raise is TIOCM_DTR and drop is TIOCM_RTS; the two ioctls change
    // only the bits named.
    int raise = (dtr_ ? TIOCM_DTR : 0) | (rts_ ? TIOCM_RTS : 0);
    int drop = (dtr_ ? 0 : TIOCM_DTR) | (rts_ ? 0 : TIOCM_RTS);
    if (raise) ioctl(fd_, TIOCMBIS, &raise);
    if (drop) ioctl(fd_, TIOCMBIC, &drop);
}

bool LineTermios::ReadModemLines(ModemLines* lines) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (fd_ < 0 || !modemWires_) return false;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return false;
    lines->cts = (bits & TIOCM_CTS) != 0;
    lines->dsr = (bits & TIOCM_DSR) != 0;
    lines->dcd = (bits & TIOCM_CAR) != 0;
    lines->ri = (bits & TIOCM_RNG) != 0;
    return true;
}

void LineTermios::FinishOutput(uint64_t deadlineNanos) {
    WaitTerminalOutputSent(fd_, deadlineNanos);
}

void WaitTerminalOutputSent(int fd, uint64_t deadlineNanos) {
    // tcdrain has no time limit, and a port held by CTS would keep the door forever.
    for (;;) {
        int queued = 0;
        if (fd < 0 || ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        // Checked after the queue, so even a past deadline gets one look. With 12 ms left, looks
        // come at about 0, 5, 10 and 15 ms, and the last one gives up.
        if (MonotonicNanos() >= deadlineNanos) return;
        timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace pc::host
