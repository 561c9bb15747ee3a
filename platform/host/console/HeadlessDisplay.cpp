// The headless console copy on standard error.
#include "platform/host/console/HeadlessDisplay.h"

#include "platform/host/codec/Cp437.h"

namespace pc::host {

namespace {
// Set-up messages come to a few lines; a console that runs on without its caller's line is
// written out in pieces of this size.
constexpr size_t kFlushAt = 4096;
}  // namespace

HeadlessDisplay::HeadlessDisplay(BoundedOutput* copyTo) : out_(copyTo) {
    // Room for a line and the last glyph: appending never needs memory later.
    pending_.reserve(kFlushAt + 8);
}

// Without standard error to copy to, a run costs nothing.
void HeadlessDisplay::TeletypeRun(const uint8_t* chars, size_t count) {
    if (out_ == nullptr) return;
    for (size_t i = 0; i < count; ++i) Teletype(chars[i]);
}

void HeadlessDisplay::Teletype(uint8_t ch) {
    if (out_ == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (silenced_) return;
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
    if (pending_.size() >= kFlushAt) FlushLocked();
}

void HeadlessDisplay::Flush() {
    if (out_ == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    FlushLocked();
}

void HeadlessDisplay::Log(const std::string& line) {
    if (out_ == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (silenced_) return;
    pending_ += line;
}

void HeadlessDisplay::SilenceWhen(std::function<bool()> callerLineOpen) {
    std::lock_guard<std::mutex> lock(mutex_);
    callerLineOpen_ = std::move(callerLineOpen);
}

bool HeadlessDisplay::CopiesConsole() {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_ != nullptr && !silenced_ && !(callerLineOpen_ && callerLineOpen_());
}

void HeadlessDisplay::FlushLocked() {
    if (!silenced_ && callerLineOpen_ && callerLineOpen_()) silenced_ = true;
    if (!pending_.empty() && !silenced_) out_->Write(pending_);
    pending_.clear();
}

}  // namespace pc::host
