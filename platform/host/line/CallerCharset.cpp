// The caller's character set on a line: the setting, the probe that settles "auto", and
// the translation both ways once settled.
#include "platform/host/line/CallerCharset.h"

#include <cctype>

namespace pc::host {

// On false, *setting keeps its old value.
bool ParseCallerCharset(std::string_view text, CallerCharsetSetting* setting) {
    std::string lower;
    // std::tolower is undefined for negative values, which a plain char above 0x7F can be; hence
    // the cast.
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.empty() || lower == "cp437") {
        *setting = CallerCharsetSetting::kCp437;
    } else if (lower == "utf-8" || lower == "utf8") {
        *setting = CallerCharsetSetting::kUtf8;
    } else if (lower == "auto") {
        *setting = CallerCharsetSetting::kAuto;
    } else {
        return false;
    }
    return true;
}

// A fixed setting is known at once, so nothing is held back. Auto starts as pending, which makes
// HoldsOutput() true until Settle stores a verdict.
void CallerCharset::Use(CallerCharsetSetting setting) {
    setting_ = setting;
    switch (setting) {
        case CallerCharsetSetting::kCp437: chosen_ = Chosen::kCp437; break;
        case CallerCharsetSetting::kUtf8: chosen_ = Chosen::kUtf8; break;
        case CallerCharsetSetting::kAuto: chosen_ = Chosen::kPending; break;
    }
}

// An auto line that settled on code page 437 says "CP437", while the fixed setting says "", as
// does auto before its verdict.
const char* CallerCharset::Name() const {
    if (setting_ == CallerCharsetSetting::kCp437) return "";
    switch (chosen_.load(std::memory_order_acquire)) {
        case Chosen::kPending: return "";
        case Chosen::kCp437: return "CP437";
        case Chosen::kUtf8: return "UTF-8";
    }
    return "";
}

bool CallerCharset::ProbeDue() const {
    // The acquire pairs with the release in Want(), which another thread may call.
    return setting_ == CallerCharsetSetting::kAuto && !probe_.Started() &&
           wanted_.load(std::memory_order_acquire);
}

void CallerCharset::StartProbe(uint64_t nowMs, std::vector<uint8_t>& send) {
    probe_.Start(nowMs, send);
}

// Once the probe has started, the bytes go through it first and what it passes on lands in
// scratch_. That is decoded at once if the character set is known, and otherwise joins held_ until
// the verdict.
void CallerCharset::Receive(const uint8_t* data, size_t count, uint64_t nowMs,
                            std::vector<uint8_t>& deliver, std::vector<uint8_t>& send) {
    const uint8_t* bytes = data;
    size_t n = count;
    if (probe_.Started()) {
        scratch_.clear();
        probe_.Receive(data, count, nowMs, scratch_, send);
        bytes = scratch_.data();
        n = scratch_.size();
    }
    // Only a verdict settled by an earlier call counts here. One reached in this call is handled
    // at the end, after these bytes have queued behind the older ones.
    if (Known()) {
        Decode(bytes, n, deliver);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        // Before the probe, "A", 0xC3, "B" delivers "A" and holds the other two: "B" must not
        // overtake the undecided byte. Once the probe has started, ASCII is held as well.
        if (held_.empty() && !probe_.Started() && bytes[i] < 0x80) {
            deliver.push_back(bytes[i]);
        } else {
            held_.push_back(bytes[i]);
        }
    }
    if (probe_.Result() != CharsetProbe::Verdict::kPending) Settle(deliver);
}

// Lets the probe reach its verdict by time alone, without input. Bytes it releases here came after
// those in held_, so they are appended.
void CallerCharset::Tick(uint64_t nowMs, std::vector<uint8_t>& deliver,
                         std::vector<uint8_t>& send) {
    if (!probe_.Started()) return;
    scratch_.clear();
    probe_.Tick(nowMs, scratch_, send);
    if (Known()) {
        Decode(scratch_.data(), scratch_.size(), deliver);
        return;
    }
    held_.insert(held_.end(), scratch_.begin(), scratch_.end());
    if (probe_.Result() != CharsetProbe::Verdict::kPending) Settle(deliver);
}

// While the verdict is pending the bytes would go out unchanged, so the caller must heed
// HoldsOutput() first.
void CallerCharset::Send(const uint8_t* data, size_t count, std::vector<uint8_t>& out) {
    // Relaxed is enough: the thread serving the line is also the one that stores the verdict.
    if (chosen_.load(std::memory_order_relaxed) == Chosen::kUtf8) {
        EncodeCp437AsUtf8(data, count, out);
    } else {
        out.insert(out.end(), data, data + count);
    }
}

void CallerCharset::Decode(const uint8_t* data, size_t count, std::vector<uint8_t>& deliver) {
    if (chosen_.load(std::memory_order_relaxed) != Chosen::kUtf8) {
        deliver.insert(deliver.end(), data, data + count);
        return;
    }
    size_t at = deliver.size();
    // Grows deliver by the most the decoder may need, then cuts it to what was written: with 10
    // bytes there before and 3 decoded, it ends at 13. The data pointer is taken after the resize,
    // which may move the buffer.
    deliver.resize(at + Utf8ToCp437::Room(count));
    size_t got = decoder_.Decode(data, count, deliver.data() + at);
    deliver.resize(at + got);
}

// The verdict is in: what the caller sent meanwhile is read in the character set found.
void CallerCharset::Settle(std::vector<uint8_t>& deliver) {
    bool utf8 = probe_.Result() == CharsetProbe::Verdict::kUtf8;
    // Must come before Decode, which reads chosen_ and would otherwise copy held UTF-8 bytes
    // untranslated. The release pairs with the acquire in Known() and Name().
    chosen_.store(utf8 ? Chosen::kUtf8 : Chosen::kCp437, std::memory_order_release);
    Decode(held_.data(), held_.size(), deliver);
    // Also makes AcceptsInput() true again where the hold had reached kMostHeld.
    held_.clear();
}

}  // namespace pc::host
