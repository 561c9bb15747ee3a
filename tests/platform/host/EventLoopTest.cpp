// The door's event loop: one poll over its wake, a wait's own descriptors and its sources',
// each source served with its own part; the shell's wait leaves out what only the idle
// sleep serves; a Wake from another thread, from the loop's own thread while a source gets
// ready, or before any wait ends the wait it should and no other; a source's time-out
// shortens the wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/host/clock/EventLoop.h"
#include "platform/host/clock/MonotonicClock.h"

namespace {

using pc::host::EventLoop;
using Served = EventLoop::Served;
using Waiter = EventLoop::Waiter;

constexpr int64_t kMs = 1000000;

int64_t NowMs() {
    return pc::host::MonotonicMillis();
}

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    void Fill() { EXPECT_EQ(write(fds[1], "x", 1), 1); }
    int Read() const { return fds[0]; }
};

// A source waiting on a pipe's read end; it records what it is asked and given.
class PipeSource final : public pc::host::WaitSource {
  public:
    explicit PipeSource(EventLoop& loop) : loop_(loop) {}
    int Descriptors(pollfd* fds, int room) override {
        ++asked;
        askedOnce = true;
        if (wakeWhileAsked) loop_.Wake();
        if (room < 1) return 0;
        fds[0] = {pipe.Read(), POLLIN, 0};
        return 1;
    }
    int MillisToWait() override { return millis; }
    void Serve(const pollfd* fds, int count) override {
        ++served;
        revents = count > 0 ? fds[0].revents : -1;
    }

    Pipe pipe;
    int asked = 0;
    int served = 0;
    short revents = 0;
    int millis = -1;
    bool wakeWhileAsked = false;
    std::atomic<bool> askedOnce{false};

  private:
    EventLoop& loop_;
};

TEST(EventLoop, EachSourceIsServedWithItsOwnPartAndTheWaitsOwnDescriptorsGetTheirEvents) {
    EventLoop loop;
    PipeSource quiet(loop), busy(loop);
    loop.Add(&quiet, Served::kInEveryWait);
    loop.Add(&busy, Served::kInEveryWait);
    loop.Add(&busy, Served::kInEveryWait);  // once is enough
    Pipe own;
    busy.pipe.Fill();
    own.Fill();
    pollfd mine[1] = {{own.Read(), POLLIN, 0}};
    EXPECT_EQ(loop.Wait(mine, 1, 30000 * kMs, Waiter::kIdleSleep), 2);
    EXPECT_TRUE(mine[0].revents & POLLIN);
    EXPECT_EQ(busy.asked, 1);
    EXPECT_EQ(busy.served, 1);
    EXPECT_TRUE(busy.revents & POLLIN);
    EXPECT_EQ(quiet.revents, 0) << "its own descriptor, not another's";

    loop.Remove(&busy);
    loop.Remove(&busy);  // gone already: no matter
    EXPECT_EQ(loop.Wait(mine, 1, 0, Waiter::kIdleSleep), 1);
    EXPECT_EQ(busy.asked, 1) << "a removed source is asked no more";
    EXPECT_EQ(quiet.asked, 2);
}

// The watch socket is served in the idle sleep alone; the caller's lines in every wait.
TEST(EventLoop, TheShellsWaitLeavesOutWhatOnlyTheSleepServes) {
    EventLoop loop;
    PipeSource watch(loop), line(loop);
    loop.Add(&watch, Served::kInSleepsOnly);
    loop.Add(&line, Served::kInEveryWait);
    watch.pipe.Fill();
    line.pipe.Fill();
    EXPECT_EQ(loop.Wait(nullptr, 0, 0, Waiter::kShell), 1);
    EXPECT_EQ(watch.asked, 0);
    EXPECT_EQ(watch.served, 0);
    EXPECT_EQ(line.served, 1);
    EXPECT_EQ(loop.Wait(nullptr, 0, 0, Waiter::kIdleSleep), 2);
    EXPECT_EQ(watch.served, 1);
}

TEST(EventLoop, AWakeEndsTheWaitItShouldAndNoOther) {
    enum class From { kAnotherThread, kTheLoopWhileASourceGetsReady, kBeforeTheWait };
    const struct {
        const char* name;
        From from;
    } cases[] = {
        {"from another thread", From::kAnotherThread},
        {"from the loop's thread while a source gets ready", From::kTheLoopWhileASourceGetsReady},
        {"before the wait", From::kBeforeTheWait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventLoop loop;
        PipeSource source(loop);
        loop.Add(&source, Served::kInEveryWait);
        std::thread waker;
        if (c.from == From::kAnotherThread) {
            // Once the wait has begun (it asks its sources first).
            waker = std::thread([&] {
                int64_t giveUp = NowMs() + 10000;
                while (!source.askedOnce && NowMs() < giveUp) std::this_thread::yield();
                loop.Wake();
            });
        }
        source.wakeWhileAsked = c.from == From::kTheLoopWhileASourceGetsReady;
        if (c.from == From::kBeforeTheWait) loop.Wake();
        int64_t start = NowMs();
        loop.Wait(nullptr, 0, EventLoop::kForever, Waiter::kIdleSleep);
        EXPECT_LT(NowMs() - start, 10000) << "the wake ended it";
        if (waker.joinable()) waker.join();

        // The next wait waits its time: nothing of the wake is left over.
        source.wakeWhileAsked = false;
        start = NowMs();
        EXPECT_EQ(loop.Wait(nullptr, 0, 100 * kMs, Waiter::kIdleSleep), 0);
        EXPECT_GE(NowMs() - start, 90);
    }
}

TEST(EventLoop, ASourcesTimeShortensTheWait) {
    EventLoop loop;
    PipeSource source(loop);
    source.millis = 50;
    loop.Add(&source, Served::kInEveryWait);
    int64_t start = NowMs();
    EXPECT_EQ(loop.Wait(nullptr, 0, EventLoop::kForever, Waiter::kIdleSleep), 0);
    int64_t waited = NowMs() - start;
    EXPECT_GE(waited, 45);
    EXPECT_LT(waited, 10000);
    EXPECT_EQ(source.served, 0) << "a time-out serves nobody";
}

// Only the door's thread waits in its loop; a debug build stops a wait from any other.
TEST(EventLoopDeathTest, AWaitOffTheLoopsThreadIsAFaultInADebugBuild) {
    EventLoop loop;
    EXPECT_DEBUG_DEATH(
        {
            std::thread other([&] { loop.Wait(nullptr, 0, 0, Waiter::kIdleSleep); });
            other.join();
        },
        "door's thread");
}

}  // namespace
