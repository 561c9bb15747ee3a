// A host line's transmit queue: the bytes the UART shifted out that the wire has not taken
// yet, in a bounded ring. The UART's side fills it (under the port bus's transmit lock,
// perhaps on a handler's thread) and whoever serves the line drains it; its lock is a leaf,
// taken last.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace pc::host {

class TransmitQueue {
  public:
    static constexpr size_t kSize = 4096;

    TransmitQueue();
    TransmitQueue(const TransmitQueue&) = delete;
    TransmitQueue& operator=(const TransmitQueue&) = delete;

    // How many bytes Put takes now. Asked at every UART access, so without the lock while
    // the queue has room; a full queue remembers that the UART found it so.
    size_t Space();
    // Queues as many of the bytes as there is room for; true when the queue was empty.
    bool Put(const uint8_t* bytes, size_t count);
    // Takes up to size bytes, the oldest first. *roomNews says the UART found the queue
    // full since the last take and must hear of the room this one made.
    size_t Take(uint8_t* chunk, size_t size, bool* roomNews);
    // Drops everything queued (the wire is gone).
    void Drop();
    // How many bytes wait. Sequentially consistent, for a reader that orders it against a
    // flag of its own.
    size_t Count() const { return count_.load(); }

  private:
    std::mutex mutex_;
    // Apart from the object: the line's state is read at every key, the ring only while
    // output backs up, and a page the answer to a key touches costs it a cold page walk.
    std::unique_ptr<uint8_t[]> ring_;
    size_t head_ = 0;
    std::atomic<size_t> count_{0};
    bool fullSeen_ = false;
};

}  // namespace pc::host
