// The transmit queue's ring, and the note that the UART found it full, which the take that
// makes room turns into news for the UART.
#include "platform/host/line/TransmitQueue.h"

#include <algorithm>

namespace pc::host {

TransmitQueue::TransmitQueue() : ring_(new uint8_t[kSize]()) {}

size_t TransmitQueue::Space() {
    size_t queued = count_.load(std::memory_order_acquire);
    if (queued < kSize) return kSize - queued;
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ < kSize) return kSize - count_;
    fullSeen_ = true;
    return 0;
}

bool TransmitQueue::Put(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t queued = count_;
    size_t tail = (head_ + queued) % kSize;
    size_t take = std::min(count, kSize - queued);
    size_t first = std::min(take, kSize - tail);
    std::copy(bytes, bytes + first, ring_.get() + tail);
    std::copy(bytes + first, bytes + take, ring_.get());
    count_ = queued + take;
    // The UART learns of the room a take makes, or it would wait for a tick.
    if (queued + take == kSize) fullSeen_ = true;
    return queued == 0;
}

size_t TransmitQueue::Take(uint8_t* chunk, size_t size, bool* roomNews) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t taken = std::min(size, count_.load());
    size_t first = std::min(taken, kSize - head_);
    std::copy(ring_.get() + head_, ring_.get() + head_ + first, chunk);
    std::copy(ring_.get(), ring_.get() + taken - first, chunk + first);
    head_ = (head_ + taken) % kSize;
    count_ -= taken;
    *roomNews = taken > 0 && fullSeen_;
    if (*roomNews) fullSeen_ = false;
    return taken;
}

void TransmitQueue::Drop() {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ = 0;
    fullSeen_ = false;
}

}  // namespace pc::host
