// The key reader thread of the sysop's terminal.
#include "platform/host/console/TerminalKeys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/Keyboard.h"
#include "platform/host/process/HostThread.h"
#include "platform/host/sys/Restarting.h"

namespace pc::host {

// A reader thread turns the terminal's bytes into PC keys and pushes them into the keyboard
// buffer. Pause() and Resume() steer it through flags under mutex_, with changed_ announcing each
// change and wake_ breaking its poll. Once Pause() returns, the thread is parked or has ended, so
// it no longer reads the terminal.
TerminalKeys::TerminalKeys(int fd) : fd_(fd) {
    wake_.Open();
}

TerminalKeys::~TerminalKeys() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // The thread may be parked on changed_ or blocked in poll, so both are woken before the join.
    changed_.notify_all();
    wake_.Signal();
    if (thread_.joinable()) thread_.join();
}

void TerminalKeys::Start() {
    thread_ = StartHostThread([this] { Run(); });
}

void TerminalKeys::Pause() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    pauseRequested_ = true;
    wake_.Signal();
    // ended_ covers a thread that has left its loop and will never park. Right after Resume(),
    // paused_ may still be true; returning then is fine, since the thread rechecks pauseRequested_
    // before it leaves its wait.
    changed_.wait(lock, [this] { return paused_ || ended_; });
}

void TerminalKeys::Resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pauseRequested_ = false;
    }
    changed_.notify_all();
}

bool TerminalKeys::WaitWhilePaused() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (pauseRequested_) {
        // Drops a half-read sequence, so it cannot join up with bytes typed after the pause.
        decoder_.Reset();
        paused_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !pauseRequested_ || stopping_; });
        paused_ = false;
    }
    return !stopping_;
}

void TerminalKeys::Push(std::vector<PcKey>& keys) {
    for (const PcKey& k : keys) pc::KeyboardPush(k.ascii, k.scan);
    keys.clear();
}

void TerminalKeys::Run() {
    std::vector<PcKey> keys;
    uint8_t buffer[256];
    while (WaitWhilePaused()) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_.Fd(), POLLIN, 0}};
        // Waits without limit unless the decoder holds an unfinished sequence; then a timeout lets
        // it settle what it has.
        int r = poll(fds, 2, decoder_.Pending() ? kEscapeDelayMs : -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (r == 0) {
            decoder_.Timeout(keys);
            Push(keys);
            continue;
        }
        if (fds[1].revents & POLLIN) {
            wake_.Drain();
            continue;  // look at the pause request first
        }
        // Tested before hang-up, so input still waiting is read first.
        if (fds[0].revents & POLLIN) {
            ssize_t n = Restarting([&] { return read(fd_, buffer, sizeof buffer); });
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i], keys);
                Push(keys);
                continue;
            }
            if (n < 0 && errno == EAGAIN) continue;
            break;  // end of input, or EIO from a terminal that hung up
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        // A requested stop is not the end of input, so the keyboard is not marked as ended.
        if (stopping_) return;
    }
    changed_.notify_all();
    pc::KeyboardSetAtEnd();
}

}  // namespace pc::host
