// An eventfd that ends another thread's poll(): from any thread or a signal handler, a
// Signal makes the descriptor readable until the waiter drains it. One Signal per burst is
// enough, as Drain takes every count at once.
#pragma once

namespace pc::host {

class WakeEvent {
  public:
    WakeEvent() = default;
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // Makes the eventfd (close-on-exec, non-blocking). Without one (out of descriptors)
    // Fd() stays -1, which poll() passes over: waits then end only by their time-outs.
    void Open();
    int Fd() const { return fd_; }
    // Makes Fd() readable. Safe inside a signal handler: keeps errno.
    void Signal();
    // Takes every Signal so far; nothing pending is fine.
    void Drain();

  private:
    int fd_ = -1;
};

}  // namespace pc::host
