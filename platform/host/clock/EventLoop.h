// The door's thread's one wait: its wake descriptor first, then the wait's own descriptors
// and those of every wait source (the watch socket, the caller's lines), one poll, and each
// source served with its part of the result. The idle sleep (HostClock) and the shell's
// wait (HostProcess) both wait here. The loop belongs to the thread that made it, the
// door's: only that thread waits in it and adds or removes its sources.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/host/clock/WaitSource.h"
#include "platform/host/clock/WakeEvent.h"

namespace pc::host {

class EventLoop {
  public:
    // Which waits serve a source: every one, or the idle sleep's alone (the watch socket,
    // whose watchers' terminal may be the one a shell runs on).
    enum class Served : uint8_t { kInEveryWait, kInSleepsOnly };
    enum class Waiter : uint8_t { kIdleSleep, kShell };
    static constexpr int64_t kForever = -1;
    static constexpr int kMaxSources = 8;
    static constexpr int kMaxDescriptors = 32;

    // On the door's thread.
    EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // The calling thread is the loop's, the door's.
    bool OnLoopThread() const { return std::this_thread::get_id() == thread_; }

    // On the loop's thread. A source added twice is served once; past kMaxSources, not at all.
    void Add(WaitSource* source, Served served);
    // The source is served no more; one not added is no matter.
    void Remove(WaitSource* source);

    // Waits, on the loop's thread, until a descriptor of own (at most a few) or of a source
    // has an event, a Wake comes, or timeoutNanos pass (kForever: no limit; a source may
    // shorten it); then serves every source whose descriptors saw an event and fills in
    // own's revents. Returns poll's result: 0 for the time-out, -1 with errno set.
    int Wait(pollfd* own, int ownCount, int64_t timeoutNanos, Waiter waiter);

    // Any thread: ends the wait in progress, or else the next one. From the loop's own
    // thread (a byte it just put into the UART), the wait ends without a round trip
    // through the eventfd.
    void Wake();
    // Safe inside a signal handler.
    void WakeFromSignal() { wake_.Signal(); }

  private:
    struct Entry {
        WaitSource* source = nullptr;
        Served served = Served::kInEveryWait;
    };

    std::thread::id thread_;
    WakeEvent wake_;
    Entry sources_[kMaxSources];
    int sourceCount_ = 0;
    // Set while the loop's thread waits, for Wake to know it is that thread's own.
    std::atomic<bool> waiting_{false};
    bool wokenBySelf_ = false;
};

}  // namespace pc::host
