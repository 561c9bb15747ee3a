// The headless console copy on standard error.
#include "platform/host/HeadlessDisplay.h"

#include "platform/host/Cp437.h"

namespace pc::host {

namespace {
constexpr size_t kFlushAt = 512;
}

HeadlessDisplay::HeadlessDisplay(BoundedOutput* copyTo) : out_(copyTo) {
    // Room for a line and the last glyph: appending never needs memory later.
    pending_.reserve(kFlushAt + 8);
}

void HeadlessDisplay::Teletype(uint8_t ch) {
    if (out_ == nullptr) return;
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
    if (out_ == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    FlushLocked();
}

void HeadlessDisplay::FlushLocked() {
    if (!pending_.empty()) out_->Write(pending_);
    pending_.clear();
}

}  // namespace pc::host
