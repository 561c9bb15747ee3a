// The headless console copy on standard error.
#include "platform/host/HeadlessDisplay.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/Cp437.h"

namespace pc::host {

namespace {
constexpr size_t kFlushAt = 512;
}

HeadlessDisplay::HeadlessDisplay(int copyTo) : fd_(copyTo) {}

void HeadlessDisplay::Teletype(uint8_t ch) {
    if (fd_ < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    bool wasCr = afterCr_;
    afterCr_ = false;
    switch (ch) {
        case 7: return;  // bell
        case 8: return;  // backspace moves the cursor only
        case 13:
            pending_ += '\n';
            afterCr_ = true;
            break;
        case 10:
            if (!wasCr) pending_ += '\n';
            break;
        default: AppendUtf8(pending_, Cp437ToUnicode(ch)); break;
    }
    if (ch == 13 || ch == 10 || pending_.size() >= kFlushAt) FlushLocked();
}

void HeadlessDisplay::Flush() {
    if (fd_ < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    FlushLocked();
}

void HeadlessDisplay::FlushLocked() {
    size_t done = 0;
    while (done < pending_.size()) {
        ssize_t n = write(fd_, pending_.data() + done, pending_.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // A log that cannot keep up gets a moment, not the door's whole run.
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 100) > 0) continue;
        }
        break;
    }
    pending_.clear();
}

}  // namespace pc::host
