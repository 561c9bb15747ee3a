// Whole writes through short writes and signals, and the errors that end them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/host/sys/WriteAll.h"

namespace {

std::atomic<int> handled{0};

void Count(int) {
    handled.fetch_add(1);
}

uint8_t PatternAt(size_t i) {
    return static_cast<uint8_t>(i * 7 + i / 251);
}

TEST(WriteAll, EveryByteInOrderThoughSignalsCutTheWritesShort) {
    // A handler without SA_RESTART: a write blocked on a full pipe returns what it wrote
    // so far, or EINTR when it wrote nothing.
    struct sigaction action {
    }, old{};
    action.sa_handler = Count;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);

    std::vector<uint8_t> sent(1 << 20);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = PatternAt(i);
    std::atomic<bool> ok{false}, done{false};
    std::thread writer([&] {
        ok = pc::host::WriteAll(fds[1], sent.data(), sent.size());
        close(fds[1]);
        done = true;
    });
    pthread_t writerThread = writer.native_handle();

    std::vector<uint8_t> got;
    uint8_t chunk[4096];
    for (;;) {
        if (!done) pthread_kill(writerThread, SIGUSR1);
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.insert(got.end(), chunk, chunk + n);
    }
    writer.join();
    close(fds[0]);
    sigaction(SIGUSR1, &old, nullptr);

    EXPECT_TRUE(ok);
    EXPECT_GT(handled.load(), 0);
    ASSERT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent) << "the bytes arrive whole and in order";
}

TEST(WriteAll, AFullDeviceOrAFullNonBlockingPipeIsAnErrorAfterWhatFitted) {
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    errno = 0;
    EXPECT_FALSE(pc::host::WriteAll(full, "x", 1));
    EXPECT_EQ(errno, ENOSPC);
    close(full);

    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    int room = fcntl(fds[1], F_GETPIPE_SZ);
    ASSERT_GT(room, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(room) + 10, 'b');
    errno = 0;
    EXPECT_FALSE(pc::host::WriteAll(fds[1], bytes.data(), bytes.size()));
    EXPECT_EQ(errno, EAGAIN);
    size_t fitted = 0;
    uint8_t chunk[4096];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) fitted += static_cast<size_t>(n);
    EXPECT_EQ(fitted, static_cast<size_t>(room)) << "what fitted was written";
    EXPECT_TRUE(pc::host::WriteAll(fds[1], bytes.data(), 0)) << "nothing to write is done";
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
