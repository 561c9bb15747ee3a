// The console chosen on first need.
#include "platform/host/console/DeferredConsole.h"

namespace pc::host {

// Holds teletype output back until a display exists, then passes it straight through. Chosen()
// runs choose_ under mutex_, so choose_ must not call back into this object.
DeferredConsole::DeferredConsole(std::function<Display*()> choose) : choose_(std::move(choose)) {}

Display* DeferredConsole::Chosen() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (chosen_ == nullptr) {
        chosen_ = choose_();
        // In order, before anything written after the choice.
        for (char c : kept_) chosen_->Teletype(static_cast<uint8_t>(c));
        kept_.clear();
        // Published only after the replay, so a writer that skips the lock cannot overtake kept
        // text.
        ready_.store(chosen_, std::memory_order_release);
    }
    return chosen_;
}

void DeferredConsole::Teletype(uint8_t ch) {
    if (Display* ready = ready_.load(std::memory_order_acquire)) {
        ready->Teletype(ch);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The choice may have been made between the load above and taking the lock. Before it,
    // characters beyond kKeptLimit are dropped and the earliest stay.
    if (chosen_ != nullptr) {
        chosen_->Teletype(ch);
    } else if (kept_.size() < kKeptLimit) {
        kept_ += static_cast<char>(ch);
    }
}

void DeferredConsole::TeletypeRun(const uint8_t* chars, size_t count) {
    if (Display* ready = ready_.load(std::memory_order_acquire)) {
        ready->TeletypeRun(chars, count);
        return;
    }
    for (size_t i = 0; i < count; ++i) Teletype(chars[i]);
}

}  // namespace pc::host
