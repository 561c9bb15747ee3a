// The watch socket's messages: building, reading, and a packet with its descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/watch/WatchProtocol.h"

namespace {

namespace watch = pc::host::watch;

int OpenDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
    return count;
}

struct SocketPair {
    int door = -1, watcher = -1;
    SocketPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
            door = fds[0];
            watcher = fds[1];
        }
    }
    ~SocketPair() {
        if (door >= 0) close(door);
        if (watcher >= 0) close(watcher);
    }
};

TEST(WatchProtocol, WhatTheWriterBuildsTheReaderReadsBack) {
    uint8_t buffer[watch::kMaxMessage];
    const uint8_t row[3] = {'A', 0x07, 0xFF};
    watch::Writer w(buffer);
    w.Byte(watch::kWelcome).Number(-2).Number(0x1234).Text("SYSOP").Bytes(row, sizeof row);
    ASSERT_EQ(w.Size(), 1u + 2 + 2 + 6 + 3);
    EXPECT_EQ(buffer[1], 0xFE) << "little-endian";
    EXPECT_EQ(buffer[2], 0xFF);

    watch::Reader in(w.Data(), w.Size());
    uint8_t kind = 0;
    int16_t first = 0, second = 0;
    std::string text;
    ASSERT_TRUE(in.Byte(&kind) && in.Number(&first) && in.Number(&second) && in.Text(&text));
    EXPECT_EQ(kind, watch::kWelcome);
    EXPECT_EQ(first, -2);
    EXPECT_EQ(second, 0x1234);
    EXPECT_EQ(text, "SYSOP");
    const uint8_t* rest = in.Rest(3);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(std::memcmp(rest, row, 3), 0);
    EXPECT_FALSE(in.Byte(&kind)) << "nothing past the end";
    EXPECT_FALSE(in.Ok());
}

TEST(WatchProtocol, AReadPastTheEndFailsAndTheReaderStaysFailed) {
    // A text whose length byte promises more than the message holds, then bytes enough
    // for a number: once failed, nothing more is read.
    const uint8_t message[] = {5, 'a', 'b', 1, 2};
    watch::Reader in(message, sizeof message);
    std::string text = "kept";
    EXPECT_FALSE(in.Text(&text));
    EXPECT_EQ(text, "kept") << "a failed read leaves its target alone";
    int16_t n = 0;
    EXPECT_FALSE(in.Number(&n));
    EXPECT_EQ(in.Rest(0), nullptr);
    EXPECT_FALSE(in.Ok());

    const uint8_t one[] = {7};
    watch::Reader half(one, sizeof one);
    EXPECT_FALSE(half.Number(&n)) << "half a number";
}

TEST(WatchProtocol, TheWriterKeepsToTextsAndMessagesBounds) {
    uint8_t buffer[watch::kMaxMessage + 8];
    std::memset(buffer, 0xAA, sizeof buffer);
    watch::Writer w(buffer);
    w.Text(std::string(300, 'x'));
    ASSERT_EQ(w.Size(), 256u);
    EXPECT_EQ(buffer[0], 255) << "a text is cut to 255 bytes";

    std::vector<uint8_t> big(2 * watch::kMaxMessage, 'y');
    w.Bytes(big.data(), big.size()).Byte('z').Number(1);
    EXPECT_EQ(w.Size(), watch::kMaxMessage);
    EXPECT_EQ(buffer[watch::kMaxMessage], 0xAA) << "nothing written past the message";
}

TEST(WatchProtocol, CleanDescriptionKeepsPrintableAsciiUpToItsLength) {
    struct Case {
        std::string given, shown;
    };
    const Case cases[] = {
        {"sysop@pts/3", "sysop@pts/3"},
        {"a\x1b[2Jb\r\n\x7f", "a[2Jb"},
        {"\xc3\xa9t\xe9", "t"},
        {std::string(100, 'n'), std::string(watch::kMaxDescription, 'n')},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(watch::CleanDescription(c.given), c.shown) << c.given;
}

TEST(WatchProtocol, AMessageAndItsDescriptorArriveTogether) {
    SocketPair pair;
    ASSERT_GE(pair.door, 0);
    int passed = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(passed, 0);
    const uint8_t attach[] = {watch::kAttach, watch::kVersion, 0};
    ASSERT_EQ(watch::Send(pair.watcher, attach, sizeof attach, passed), 1);
    close(passed);

    uint8_t buffer[watch::kMaxMessage];
    int fd = -1;
    ASSERT_EQ(watch::Receive(pair.door, buffer, sizeof buffer, &fd), 3);
    EXPECT_EQ(buffer[0], watch::kAttach);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "a received descriptor is not inherited";
    close(fd);

    EXPECT_EQ(watch::Receive(pair.door, buffer, sizeof buffer, &fd), 0) << "nothing there";
    EXPECT_EQ(fd, -1);
}

TEST(WatchProtocol, DescriptorsBeyondTheFirstAndThoseOfACutMessageAreClosed) {
    SocketPair pair;
    ASSERT_GE(pair.door, 0);
    int pipes[2];
    ASSERT_EQ(pipe2(pipes, O_CLOEXEC | O_NONBLOCK), 0);
    // Two descriptors along with one message; the door keeps the first.
    uint8_t byte = watch::kShellTerminal;
    iovec iov{&byte, 1};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(2 * sizeof(int));
    std::memcpy(CMSG_DATA(c), pipes, sizeof pipes);
    ASSERT_EQ(sendmsg(pair.watcher, &msg, 0), 1);
    close(pipes[1]);

    uint8_t buffer[watch::kMaxMessage];
    int fd = -1;
    ASSERT_EQ(watch::Receive(pair.door, buffer, sizeof buffer, &fd), 1);
    ASSERT_GE(fd, 0);
    close(fd);
    // The write end's only other copy was the second descriptor: closed, so the read end
    // sees its end at once (and never waits: it does not block).
    char got = 0;
    EXPECT_EQ(read(pipes[0], &got, 1), 0) << "the second descriptor was closed";

    // A message longer than the buffer is no message, and its descriptor goes with it.
    int passed = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const uint8_t longer[8] = {watch::kKey};
    ASSERT_EQ(watch::Send(pair.watcher, longer, sizeof longer, passed), 1);
    int before = OpenDescriptors();
    EXPECT_EQ(watch::Receive(pair.door, buffer, 4, &fd), 0);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(OpenDescriptors(), before) << "the cut message's descriptor was closed";
    close(passed);
    close(pipes[0]);
}

TEST(WatchProtocol, APeerThatClosedIsTheEndAfterWhatItSent) {
    SocketPair pair;
    ASSERT_GE(pair.door, 0);
    const uint8_t detach[] = {watch::kDetach};
    ASSERT_EQ(watch::Send(pair.watcher, detach, sizeof detach), 1);
    close(pair.watcher);
    pair.watcher = -1;
    uint8_t buffer[watch::kMaxMessage];
    int fd = -1;
    EXPECT_EQ(watch::Receive(pair.door, buffer, sizeof buffer, &fd), 1) << "what it sent first";
    EXPECT_EQ(watch::Receive(pair.door, buffer, sizeof buffer, &fd), -1);
    EXPECT_EQ(watch::Send(pair.door, detach, sizeof detach), -1) << "no one to send to";
}

TEST(WatchProtocol, AFullSocketIsNoRoomNowNotAnEnd) {
    SocketPair pair;
    ASSERT_GE(pair.door, 0);
    std::vector<uint8_t> screen(watch::kMaxMessage, watch::kScreen);
    int sent = 0, result = 1;
    while ((result = watch::Send(pair.door, screen.data(), screen.size())) == 1) ++sent;
    EXPECT_EQ(result, 0);
    EXPECT_GT(sent, 0);
}

}  // namespace
