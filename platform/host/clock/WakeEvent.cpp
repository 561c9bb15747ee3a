// The eventfd behind every cross-thread wake of the host. Both ends retry an interrupted
// call; a write that finds the counter full (EAGAIN) and a read that finds it empty
// (EAGAIN) have nothing left to do, since the descriptor is already readable or drained.
#include "platform/host/clock/WakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/host/sys/Restarting.h"

namespace pc::host {

WakeEvent::~WakeEvent() {
    if (fd_ >= 0) close(fd_);
}

void WakeEvent::Open() {
    if (fd_ < 0) fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void WakeEvent::Signal() {
    if (fd_ < 0) return;
    int saved = errno;
    uint64_t one = 1;
    Restarting([&] { return write(fd_, &one, sizeof one); });
    errno = saved;
}

void WakeEvent::Drain() {
    if (fd_ < 0) return;
    uint64_t count = 0;
    Restarting([&] { return read(fd_, &count, sizeof count); });
}

}  // namespace pc::host
