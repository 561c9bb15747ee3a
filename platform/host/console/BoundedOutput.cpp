// Writes with a time limit, on a descriptor whose flags belong to others.
#include "platform/host/console/BoundedOutput.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host/clock/MonotonicClock.h"
#include "platform/host/process/Signals.h"
#include "platform/host/sys/Restarting.h"

namespace pc::host {

namespace {

// A terminal with room may still have less than a line of it: small writes after POLLOUT.
constexpr size_t kTerminalChunk = 64;
// The longest single wait, so a termination signal is noticed soon.
constexpr int kWaitSliceMs = 50;
// How long standard error gets per write.
constexpr int kStandardErrorLimitMs = 250;

int64_t NowMs() {
    return MonotonicMillis();
}

bool HasRoom(int fd, int timeoutMs) {
    pollfd p{fd, POLLOUT, 0};
    return poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLOUT) != 0;
}

}  // namespace

BoundedOutput::BoundedOutput(int fd, int limitMs) : fd_(fd), limitMs_(limitMs) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return;
    if (S_ISSOCK(st.st_mode)) {
        way_ = Way::kSocket;
        return;
    }
    bool terminal = isatty(fd) != 0;
    // Files and devices such as /dev/null take every byte at once.
    if (!S_ISFIFO(st.st_mode) && !terminal) {
        way_ = Way::kPlain;
        return;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        way_ = Way::kNonBlocking;
        return;
    }
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    ownFd_ = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (ownFd_ >= 0) {
        fd_ = ownFd_;
        way_ = Way::kNonBlocking;
        return;
    }
    way_ = Way::kWaitThenWrite;
    chunk_ = terminal ? kTerminalChunk : PIPE_BUF;
}

BoundedOutput::~BoundedOutput() {
    if (ownFd_ >= 0) close(ownFd_);
}

// Bytes written, 0 when the output has no room now, or SIZE_MAX when it is gone.
size_t BoundedOutput::WriteSome(const char* data, size_t length) {
    if (way_ == Way::kNowhere) return SIZE_MAX;
    ssize_t n = Restarting([&]() -> ssize_t {
        switch (way_) {
            case Way::kNowhere: break;
            case Way::kPlain:
            case Way::kNonBlocking: return write(fd_, data, length);
            case Way::kSocket: return send(fd_, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
            case Way::kWaitThenWrite:
                // No room is "no room now", as a full non-blocking write says.
                if (!HasRoom(fd_, 0)) {
                    errno = EAGAIN;
                    return -1;
                }
                return write(fd_, data, length < chunk_ ? length : chunk_);
        }
        return 0;
    });
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return SIZE_MAX;
}

bool BoundedOutput::Write(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (way_ == Way::kNowhere) return false;
    // Still full since the last write ran out of time: nothing waits for it now.
    if (stalled_ && !HasRoom(fd_, 0)) return false;
    stalled_ = false;
    int64_t deadline = NowMs() + limitMs_;
    size_t done = 0;
    while (done < bytes.size()) {
        size_t n = WriteSome(bytes.data() + done, bytes.size() - done);
        if (n == SIZE_MAX) return false;  // gone (a closed pipe, a hung-up terminal)
        if (n > 0) {
            done += n;
            continue;
        }
        int64_t left = deadline - NowMs();
        if (left <= 0 || HaltSignalPending()) {
            stalled_ = true;
            return false;
        }
        HasRoom(fd_, left < kWaitSliceMs ? static_cast<int>(left) : kWaitSliceMs);
    }
    return true;
}

bool BoundedOutput::Stalled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stalled_;
}

bool BoundedOutput::TakesOutputNow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return way_ != Way::kNowhere && HasRoom(fd_, 0);
}

BoundedOutput& StandardError() {
    static BoundedOutput output(STDERR_FILENO, kStandardErrorLimitMs);
    return output;
}

}  // namespace pc::host
