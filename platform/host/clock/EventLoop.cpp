// The door's one poll. The wake descriptor sits at index 0, so a Wake from another thread
// or a signal handler ends any wait; the wait's own descriptors come next and the sources'
// after them, each source's as one run that its Serve gets back.
#include "platform/host/clock/EventLoop.h"

#include <time.h>

#include <cassert>

namespace pc::host {

EventLoop::EventLoop() : thread_(std::this_thread::get_id()) {
    wake_.Open();
}

void EventLoop::Add(WaitSource* source, Served served) {
    assert(OnLoopThread() && "the door's thread adds its loop's sources");
    for (int i = 0; i < sourceCount_; ++i) {
        if (sources_[i].source == source) return;
    }
    if (sourceCount_ >= kMaxSources) return;
    sources_[sourceCount_++] = {source, served};
}

void EventLoop::Remove(WaitSource* source) {
    assert(OnLoopThread() && "the door's thread removes its loop's sources");
    for (int i = 0; i < sourceCount_; ++i) {
        if (sources_[i].source != source) continue;
        for (int j = i + 1; j < sourceCount_; ++j) sources_[j - 1] = sources_[j];
        sources_[--sourceCount_] = Entry{};
        return;
    }
}

int EventLoop::Wait(pollfd* own, int ownCount, int64_t timeoutNanos, Waiter waiter) {
    assert(OnLoopThread() && "only the door's thread waits in its loop");
    pollfd fds[kMaxDescriptors];
    fds[0] = {wake_.Fd(), POLLIN, 0};
    int count = 1;
    for (int i = 0; i < ownCount && count < kMaxDescriptors; ++i) fds[count++] = own[i];
    const int ownEnd = count;

    waiting_.store(true, std::memory_order_relaxed);
    int firsts[kMaxSources] = {};
    int counts[kMaxSources] = {};
    int sourceMillis = -1;
    for (int i = 0; i < sourceCount_; ++i) {
        if (waiter == Waiter::kShell && sources_[i].served == Served::kInSleepsOnly) continue;
        firsts[i] = count;
        counts[i] = sources_[i].source->Descriptors(fds + count, kMaxDescriptors - count);
        count += counts[i];
        sourceMillis = SoonerMillis(sourceMillis, sources_[i].source->MillisToWait());
    }

    // A relative time-out, so a clock that a test freezes or moves cannot make it spin or
    // hang; the caller waits again after an early return. A source that found work while
    // it got ready (a byte for the UART) has ended the wait already.
    int64_t rest = timeoutNanos;
    if (sourceMillis >= 0) {
        int64_t sourceRest = static_cast<int64_t>(sourceMillis) * 1000000;
        if (rest < 0 || sourceRest < rest) rest = sourceRest;
    }
    if (wokenBySelf_) rest = 0;
    timespec wait{};
    if (rest >= 0) {
        wait.tv_sec = static_cast<time_t>(rest / 1000000000);
        wait.tv_nsec = static_cast<long>(rest % 1000000000);
    }
    int ready = ppoll(fds, static_cast<nfds_t>(count), rest < 0 ? nullptr : &wait, nullptr);
    wokenBySelf_ = false;
    if (ready > 0 && (fds[0].revents & POLLIN)) wake_.Drain();
    for (int i = 1; i < ownEnd; ++i) own[i - 1].revents = ready > 0 ? fds[i].revents : 0;
    for (int i = 0; ready > 0 && i < sourceCount_; ++i) {
        if (counts[i] > 0) sources_[i].source->Serve(fds + firsts[i], counts[i]);
    }
    waiting_.store(false, std::memory_order_relaxed);
    return ready;
}

void EventLoop::Wake() {
    // The loop's own thread ends its wait, or its next one, without the eventfd.
    if (OnLoopThread()) {
        wokenBySelf_ = true;
        return;
    }
    WakeFromSignal();
}

}  // namespace pc::host
