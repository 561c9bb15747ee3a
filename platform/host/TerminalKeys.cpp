// The key reader thread of the sysop's terminal.
#include "platform/host/TerminalKeys.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/Keyboard.h"

namespace pc::host {

TerminalKeys::TerminalKeys(int fd) : fd_(fd) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TerminalKeys::~TerminalKeys() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    uint64_t one = 1;
    ssize_t ignored = write(wakeFd_, &one, sizeof one);
    (void)ignored;
    if (thread_.joinable()) thread_.join();
    if (wakeFd_ >= 0) close(wakeFd_);
}

void TerminalKeys::Start() {
    // Signals belong to the main thread, where the exit path runs.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGWINCH, SIGPIPE}) sigaddset(&blocked, sig);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalKeys::Pause() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    pauseRequested_ = true;
    uint64_t one = 1;
    ssize_t ignored = write(wakeFd_, &one, sizeof one);
    (void)ignored;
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
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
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
            uint64_t count;
            ssize_t ignored = read(wakeFd_, &count, sizeof count);
            (void)ignored;
            continue;  // look at the pause request first
        }
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i], keys);
                Push(keys);
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            break;  // end of input, or EIO from a terminal that hung up
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        if (stopping_) return;
    }
    changed_.notify_all();
    pc::KeyboardSetAtEnd();
}

}  // namespace pc::host
