// Shared pieces of the caller-line tests: a scenario on the real host clock (so waits are
// real and the door's sleeps serve the line) with no simulated caller, the door's side driven
// through the UART driver on COM1, and the far end's side on plain descriptors. Every
// wait has a time-out; none sleeps a fixed time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Backends.h"
#include "platform/Line.h"
#include "platform/host/clock/EventLoop.h"
#include "platform/host/clock/HostClock.h"
#include "platform/host/line/HostLine.h"
#include "platform/sim/Sim.h"

namespace linetest {

constexpr int kWaitMillis = 10000;

inline pc::host::HostClock*& HostClockInUse() {
    static pc::host::HostClock* clock = nullptr;
    return clock;
}

// The door's loop, which the clock sleeps in and the lines are served by.
inline pc::host::EventLoop*& LoopInUse() {
    static pc::host::EventLoop* loop = nullptr;
    return loop;
}

// The scenario's thread, which is the door's.
inline std::thread::id& DoorThread() {
    static std::thread::id door;
    return door;
}

// body runs in a fresh child process on the host clock; the line under test is attached
// by the body itself.
inline sim::Result RunOnHost(const std::function<void()>& body) {
    sim::Setup setup;
    setup.callerPort = 0;
    setup.maxWallSeconds = 60;
    return sim::Run(setup, [&] {
        static pc::host::EventLoop loop;
        static pc::host::HostClock clock(loop);
        HostClockInUse() = &clock;
        LoopInUse() = &loop;
        pc::host::HostLine::ServeLinesIn(&loop);
        DoorThread() = std::this_thread::get_id();
        pc::Backends backends = pc::InstalledBackends();
        backends.clock = &clock;
        pc::InstallBackends(backends);
        body();
    });
}

inline uint64_t NowMillis() {
    return pc::host::MonotonicNanos() / 1000000;
}

// The door's side: COM1 on line, opened as start-up opens it.
inline void OpenCom1(pc::Line* line, int32_t rate = 38400) {
    pc::AttachLine(0, line);
    ComOpen(1);
    ComConfigure(rate, 8, 0, 1);
}

// The door sends and then waits, as a door does after its output (here the test's own
// wait on the far end follows, which the platform does not see): the line puts what the
// door sent on the wire when the door waits.
inline void DoorSends(const std::string& bytes) {
    for (char c : bytes) ComSendByte(static_cast<uint8_t>(c));
    pc::FlushAllLines();
}

// What the door received, until count bytes came or the time ran out. Between bursts it
// polls the carrier, as a door waits: a few polls with nothing new and the idle sleep
// takes over, which serves the line and wakes when a byte comes. (Yielding instead hands
// the processor to whatever else runs, and on a loaded machine may not get it back soon.)
inline std::string DoorReceives(size_t count, int timeoutMillis = kWaitMillis) {
    std::string got;
    uint64_t deadline = NowMillis() + static_cast<uint64_t>(timeoutMillis);
    while (got.size() < count) {
        while (got.size() < count && ComCharReady()) got += static_cast<char>(ComReadByte());
        if (got.size() >= count || NowMillis() > deadline) break;
        (void)ComCarrier();
    }
    return got;
}

// True when carrier went within the time.
inline bool DoorSeesCarrierLoss(int timeoutMillis = kWaitMillis) {
    uint64_t deadline = NowMillis() + static_cast<uint64_t>(timeoutMillis);
    while (ComCarrier()) {
        if (NowMillis() > deadline) return false;
    }
    return true;
}

// --- the far end -----------------------------------------------------------------------

// The far end's descriptor as one more thing the door's sleep waits on.
class FarEndWait : public pc::host::WaitSource {
  public:
    FarEndWait(int fd, short events) : fd_(fd), events_(events) {}
    int Descriptors(pollfd* fds, int room) override {
        if (room < 1) return 0;
        fds[0] = {fd_, events_, 0};
        return 1;
    }
    void Serve(const pollfd* fds, int count) override {
        if (count > 0 && fds[0].revents != 0) ready_ = true;
    }
    bool Ready() const { return ready_; }

  private:
    int fd_;
    short events_;
    bool ready_ = false;
};

// Waits until fd is ready for events. On the door's own thread (a scenario plays the door
// and the far end by turns) the door waits meanwhile, as a door does while its caller
// acts: its sleep serves its line and watches fd too.
inline bool WaitReady(int fd, short events, uint64_t deadline) {
    pc::host::HostClock* clock = HostClockInUse();
    bool doorWaits = clock != nullptr && std::this_thread::get_id() == DoorThread();
    FarEndWait far(fd, events);
    if (doorWaits) LoopInUse()->Add(&far, pc::host::EventLoop::Served::kInEveryWait);
    bool ready = false;
    for (;;) {
        uint64_t now = NowMillis();
        if (now > deadline) break;
        pollfd p{fd, events, 0};
        int polled = poll(&p, 1, doorWaits ? 0 : static_cast<int>(deadline - now));
        if (polled > 0) {
            ready = true;
            break;
        }
        if (polled < 0 && errno != EINTR) break;
        if (doorWaits) clock->SleepUntil(pc::host::MonotonicNanos() + (deadline - now) * 1000000);
    }
    if (doorWaits) LoopInUse()->Remove(&far);
    return ready;
}

inline bool PeerWrites(int fd, const std::string& bytes, int timeoutMillis = kWaitMillis) {
    uint64_t deadline = NowMillis() + static_cast<uint64_t>(timeoutMillis);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && WaitReady(fd, POLLOUT, deadline)) continue;
        return false;
    }
    return true;
}

// Up to count bytes, fewer when the end came or the time ran out. With count 0: until
// the end (EOF, EIO).
inline std::string PeerReads(int fd, size_t count, int timeoutMillis = kWaitMillis) {
    uint64_t deadline = NowMillis() + static_cast<uint64_t>(timeoutMillis);
    std::string got;
    char chunk[65536];
    while (count == 0 || got.size() < count) {
        if (!WaitReady(fd, POLLIN, deadline)) break;
        size_t want = count == 0 ? sizeof chunk : std::min(sizeof chunk, count - got.size());
        ssize_t n = read(fd, chunk, want);
        if (n > 0) {
            got.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        break;
    }
    return got;
}

// Bytes of every value, reproducibly mixed.
inline std::string Pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// The far end sends data to the door in blocks and waits for the door's one-byte answer
// to each before the next, so the door's 1023-byte ring never overflows and any loss is
// the line's. Runs on the far end's thread; peerIn may equal peerOut.
inline bool PeerSendsInBlocks(int peerOut, int peerIn, const std::string& data) {
    constexpr size_t kBlock = 1000;
    for (size_t at = 0; at < data.size(); at += kBlock) {
        if (!PeerWrites(peerOut, data.substr(at, kBlock))) return false;
        if (PeerReads(peerIn, 1).size() != 1) return false;
    }
    return true;
}

// The door's side of PeerSendsInBlocks.
inline std::string DoorReceivesInBlocks(size_t size) {
    constexpr size_t kBlock = 1000;
    std::string got;
    while (got.size() < size) {
        std::string block = DoorReceives(std::min(kBlock, size - got.size()));
        got += block;
        if (block.empty()) break;
        DoorSends(".");
    }
    return got;
}

inline bool CloseOnExec(int fd) {
    int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

// Descriptors beyond standard I/O that a started program would inherit.
inline std::set<int> OpenWithoutCloseOnExec() {
    std::set<int> found;
    for (int fd = 3; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 && !CloseOnExec(fd)) found.insert(fd);
    }
    return found;
}

// Those the test program was started with are not the line's.
inline const std::set<int> kInheritedAtStart = OpenWithoutCloseOnExec();

// Descriptors a program the door starts would inherit from the door itself. The tests open
// their own close-on-exec, so any found are the line's.
inline std::string InheritableDescriptors() {
    std::string found;
    for (int fd : OpenWithoutCloseOnExec()) {
        if (kInheritedAtStart.count(fd) == 0) found += std::to_string(fd) + " ";
    }
    return found;
}

}  // namespace linetest
