// Descriptors the door's own thread serves in the waits of its event loop, beside the
// loop's wake: a console on a socket or a caller's line is served where the door already
// waits, so it costs no thread and no wake-up of its own while nothing happens on it.
#pragma once

#include <poll.h>

namespace pc::host {

class WaitSource {
  public:
    virtual ~WaitSource() = default;
    // Puts the descriptors to wait on into fds (at most room of them); returns how many.
    // Called before every wait, so a source may first do what needs no waiting.
    virtual int Descriptors(pollfd* fds, int room) = 0;
    // How long the wait may last for this source's sake, in milliseconds (-1: any time);
    // asked right after Descriptors.
    virtual int MillisToWait() { return -1; }
    // After a wait that saw an event: the same descriptors, with their revents. Runs on
    // the door's thread; it must not halt, sleep or write the console.
    virtual void Serve(const pollfd* fds, int count) = 0;
};

// The shorter of two waits in milliseconds, where -1 is any time.
inline int SoonerMillis(int a, int b) {
    if (a < 0) return b;
    return b < 0 || a < b ? a : b;
}

}  // namespace pc::host
