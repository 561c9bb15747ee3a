// The transmit queue of a host line, without a line: what goes in comes out whole and in
// order across the ring's wrap, nothing past its room is taken, and a queue the UART found
// full tells it once there is room again, also with its two sides on two threads (make
// test-tsan runs this under ThreadSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/line/TransmitQueue.h"

namespace {

using pc::host::TransmitQueue;
constexpr size_t kSize = TransmitQueue::kSize;

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = 2463534242u;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

TEST(TransmitQueue, BytesComeOutInOrderAcrossTheWrapWhateverTheSizesOfPutAndTake) {
    struct Case {
        size_t put;
        size_t take;
    };
    const Case cases[] = {{1, 1},         {7, 5},         {5, 7},     {1000, 999},
                          {kSize, kSize}, {kSize - 1, 3}, {3, kSize}, {kSize + 100, 1024}};
    const std::vector<uint8_t> sent = Pattern(3 * kSize + 17);
    for (const Case& c : cases) {
        SCOPED_TRACE("put " + std::to_string(c.put) + ", take " + std::to_string(c.take));
        TransmitQueue queue;
        std::vector<uint8_t> got;
        std::vector<uint8_t> chunk(c.take);
        size_t put = 0;
        size_t queued = 0;  // what the queue should hold
        while (got.size() < sent.size()) {
            ASSERT_EQ(queue.Space(), kSize - queued);
            ASSERT_EQ(queue.Count(), queued);
            size_t offered = std::min(c.put, sent.size() - put);
            size_t fits = std::min(offered, kSize - queued);
            EXPECT_EQ(queue.Put(sent.data() + put, fits), queued == 0);
            put += fits;
            queued += fits;
            bool roomNews = false;
            size_t taken = queue.Take(chunk.data(), chunk.size(), &roomNews);
            ASSERT_EQ(taken, std::min(c.take, queued));
            queued -= taken;
            got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<long>(taken));
        }
        EXPECT_TRUE(got == sent);
        EXPECT_EQ(queue.Count(), 0u);
    }
}

TEST(TransmitQueue, TakesNoMoreThanItsRoomAndDropsEverythingAtOnce) {
    TransmitQueue queue;
    const std::vector<uint8_t> sent = Pattern(kSize + 500);
    EXPECT_TRUE(queue.Put(sent.data(), sent.size()));
    EXPECT_EQ(queue.Count(), kSize);
    EXPECT_EQ(queue.Space(), 0u);
    EXPECT_FALSE(queue.Put(sent.data(), 1)) << "not empty, and no room";

    std::vector<uint8_t> chunk(2 * kSize);
    bool roomNews = false;
    ASSERT_EQ(queue.Take(chunk.data(), chunk.size(), &roomNews), kSize);
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + kSize, sent.begin()))
        << "the first bytes, the ones it had room for";

    queue.Put(sent.data(), 100);
    queue.Drop();
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.Space(), kSize);
    EXPECT_EQ(queue.Take(chunk.data(), chunk.size(), &roomNews), 0u);
    EXPECT_TRUE(queue.Put(sent.data(), 1)) << "empty again after the drop";
}

// The UART holds its transmitter while the queue is full; it hears of room only from the
// take that makes it, once, and only when it found the queue full.
TEST(TransmitQueue, TheTakeAfterTheUartFoundItFullBringsRoomNewsOnce) {
    enum class Full { kNever, kByOnePut, kByTheLastOfTwo, kThenDropped };
    const struct {
        const char* name;
        Full full;
        bool news;
    } cases[] = {
        {"never full", Full::kNever, false},
        {"filled by one put", Full::kByOnePut, true},
        {"filled by the last byte of two puts", Full::kByTheLastOfTwo, true},
        {"full, then dropped", Full::kThenDropped, false},
    };
    const std::vector<uint8_t> bytes = Pattern(kSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransmitQueue queue;
        switch (c.full) {
            case Full::kNever: queue.Put(bytes.data(), kSize - 1); break;
            case Full::kByOnePut: queue.Put(bytes.data(), kSize); break;
            case Full::kByTheLastOfTwo:
                queue.Put(bytes.data(), kSize - 1);
                queue.Put(bytes.data(), 2);
                EXPECT_EQ(queue.Space(), 0u);
                break;
            case Full::kThenDropped:
                queue.Put(bytes.data(), kSize);
                queue.Drop();
                queue.Put(bytes.data(), 10);
                break;
        }
        uint8_t chunk[16];
        bool roomNews = !c.news;
        queue.Take(chunk, 1, &roomNews);
        EXPECT_EQ(roomNews, c.news);
        queue.Take(chunk, 1, &roomNews);
        EXPECT_FALSE(roomNews) << "the news comes once";
    }
}

// The UART's side on one thread puts what there is room for and, finding the queue full,
// waits for the room news; the line's side on another takes. Every byte arrives in order,
// and a producer that found the queue full is always told of room (or it would wait here
// until the time-out).
TEST(TransmitQueue, AProducerAndAConsumerOnTwoThreadsPassEveryByteInOrder) {
    TransmitQueue queue;
    const std::vector<uint8_t> sent = Pattern(64 * kSize + 3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
    std::atomic<bool> roomNews{false};
    std::atomic<bool> producerLate{false};

    std::thread producer([&] {
        size_t put = 0;
        size_t step = 0;
        while (put < sent.size()) {
            if (late()) {
                producerLate = true;
                return;
            }
            size_t room = queue.Space();
            if (room == 0) {
                // Asleep on a full transmitter until the line says there is room.
                while (!roomNews.exchange(false) && !late()) std::this_thread::yield();
                continue;
            }
            size_t want = 1 + (step++ * 37) % 700;
            size_t n = std::min({want, room, sent.size() - put});
            queue.Put(sent.data() + put, n);
            put += n;
        }
    });

    std::vector<uint8_t> got;
    std::vector<uint8_t> chunk(1500);
    size_t step = 0;
    while (got.size() < sent.size() && !late()) {
        bool news = false;
        size_t size = 1 + (step++ * 53) % chunk.size();
        size_t taken = queue.Take(chunk.data(), size, &news);
        if (news) roomNews = true;
        got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<long>(taken));
        if (taken == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_FALSE(producerLate) << "the producer waited for room it was never told of";
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
}

}  // namespace
