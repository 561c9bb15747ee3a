// Who serves a host line: the door's own thread where it waits, a helper thread while the
// door's output backs up behind a caller who reads in fits and starts, and the door's
// thread again once the helper hands the line back. Every byte must cross both ways, in
// order, however often the line changes hands; make test-tsan runs this under
// ThreadSanitizer, which sees any access to the line's state that the hand-over leaves
// unguarded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "LineTestHelpers.h"
#include "platform/Dos.h"
#include "platform/host/Host.h"

namespace {

using namespace linetest;

constexpr size_t kOutput = 1 << 20;
// The caller answers every this many bytes it reads with one byte of its own.
constexpr size_t kAnswerEvery = 4096;

// What the caller types for the i-th answer: letters, as a passed socket takes 0xFF for
// telnet's IAC.
char Typed(size_t i) {
    return static_cast<char>('a' + i % 26);
}

// The far end on its own thread: reads what the door sends in bursts with pauses between
// (a caller's terminal that takes its time now and then), and types one byte for each
// kAnswerEvery it read.
struct SlowCaller {
    int fd = -1;
    std::string got;
    std::thread thread;
    void Start(size_t expected) {
        thread = std::thread([this, expected] {
            uint64_t deadline = NowMillis() + 60000;
            size_t answered = 0;
            char chunk[8192];
            while (got.size() < expected && NowMillis() < deadline) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0) continue;
                ssize_t n = read(fd, chunk, sizeof chunk);
                if (n <= 0) break;
                got.append(chunk, static_cast<size_t>(n));
                while (got.size() / kAnswerEvery > answered) {
                    char key = Typed(answered++);
                    if (write(fd, &key, 1) != 1) return;
                }
                // Now and then the caller looks away for a moment: the door's output backs up.
                if (answered % 8 == 7) poll(nullptr, 0, 3);
            }
        });
    }
};

// COM1 on a socket whose buffers hold little, so that the door's output soon backs up;
// the far end is `caller`. No line when it could not be made.
struct SmallSocketLine {
    int caller = -1;
    std::unique_ptr<pc::Line> line;
    pc::host::HostLine* served = nullptr;
};

SmallSocketLine OpenSmallSocketLine() {
    SmallSocketLine com1;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ADD_FAILURE() << "socketpair: " << strerror(errno);
        return com1;
    }
    int small = 4096;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string error;
    com1.line.reset(pc::host::CreateLine("fd:" + std::to_string(pair[1]), &error));
    com1.served = dynamic_cast<pc::host::HostLine*>(com1.line.get());
    if (com1.served == nullptr) {
        ADD_FAILURE() << "no served line: " << error;
        return com1;
    }
    com1.caller = pair[0];
    SessionInfo.XonXoffEnabled = false;  // every byte value is data
    OpenCom1(com1.line.get());
    return com1;
}

// What the door sent reached the caller whole, and the caller's answers (one for each
// kAnswerEvery bytes it read) reached the door, in order.
void ExpectEveryByteBothWaysInOrder(const std::string& sent, const std::string& got,
                                    const std::string& typed) {
    EXPECT_TRUE(got == sent) << "the caller got " << got.size() << " bytes";
    std::string expected;
    for (size_t i = 0; i < sent.size() / kAnswerEvery; ++i) expected += Typed(i);
    EXPECT_TRUE(typed == expected) << "the door got " << typed.size() << " bytes";
}

// From here on this thread can start no thread, as under a process limit: clone3 and a
// thread's clone fail with EAGAIN (seccomp; the low word of clone's flags on x86-64).
bool RefuseNewThreads() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

TEST(LineService, OutputThatBacksUpGoesToAHelperAndBackWithEveryByteBothWaysInOrder) {
    RunOnHost([] {
        SmallSocketLine com1 = OpenSmallSocketLine();
        ASSERT_NE(com1.served, nullptr);
        pc::host::HostLine* served = com1.served;

        const std::string out = Pattern(kOutput, 11);
        SlowCaller caller;
        caller.fd = com1.caller;
        caller.Start(out.size());

        // The door sends in pieces and goes its own way between them: now it waits (its
        // sleep serves the line), now it works without waiting (only a helper can), and it
        // reads what the caller typed without waiting for it.
        std::string typed;
        bool helperSeen = false;
        const size_t kPiece = 2000;
        for (size_t at = 0, piece = 0; at < out.size(); at += kPiece, ++piece) {
            size_t n = std::min(kPiece, out.size() - at);
            ComSendBytes(reinterpret_cast<const uint8_t*>(out.data() + at),
                         static_cast<int16_t>(n));
            helperSeen = helperSeen || served->HelperServing();
            while (ComCharReady()) typed += static_cast<char>(ComReadByte());
            if (piece % 4 == 0) pc::DosDelay(1);
            if (piece % 7 == 0) {
                uint64_t busyUntil = NowMillis() + 2;
                while (NowMillis() < busyUntil) {
                    helperSeen = helperSeen || served->HelperServing();
                }
            }
        }
        pc::FlushAllLines();
        size_t answers = out.size() / kAnswerEvery;
        typed += DoorReceives(answers - typed.size(), 30000);
        caller.thread.join();

        ExpectEveryByteBothWaysInOrder(out, caller.got, typed);
        EXPECT_TRUE(helperSeen) << "the output never backed up far enough for a helper";
        // Nothing backs up now: the helper hands the line back to the door's sleeps.
        uint64_t deadline = NowMillis() + kWaitMillis;
        while (served->HelperServing() && NowMillis() < deadline) pc::DosDelay(10);
        EXPECT_FALSE(served->HelperServing());

        ComClose();
        com1.line->Release();
        close(com1.caller);
    });
}

// A helper is started only once output backs up, in the middle of a session; when no
// thread can be had then, the door's own sleeps send the backlog, and the session goes on.
TEST(LineService, WithNoThreadToBeHadTheDoorsSleepsSendTheBacklogThemselves) {
    sim::Result result = RunOnHost([] {
        SmallSocketLine com1 = OpenSmallSocketLine();
        ASSERT_NE(com1.served, nullptr);
        pc::host::HostLine* served = com1.served;

        const std::string out = Pattern(256 * 1024, 5);
        SlowCaller caller;
        caller.fd = com1.caller;
        caller.Start(out.size());
        if (!RefuseNewThreads()) GTEST_SKIP() << "no seccomp here: " << strerror(errno);

        std::string typed;
        const size_t kPiece = 2000;
        for (size_t at = 0; at < out.size(); at += kPiece) {
            size_t n = std::min(kPiece, out.size() - at);
            ComSendBytes(reinterpret_cast<const uint8_t*>(out.data() + at),
                         static_cast<int16_t>(n));
            EXPECT_FALSE(served->HelperServing());
            while (ComCharReady()) typed += static_cast<char>(ComReadByte());
        }
        pc::FlushAllLines();
        size_t answers = out.size() / kAnswerEvery;
        typed += DoorReceives(answers - typed.size(), 30000);
        caller.thread.join();

        ExpectEveryByteBothWaysInOrder(out, caller.got, typed);
        ComClose();
        com1.line->Release();
        close(com1.caller);
    });
    EXPECT_FALSE(result.crashed) << result.failure;
    EXPECT_TRUE(result.returned);
}

// A line on two descriptors of its own whose output backs up with no thread to be had needs
// two poll entries; a sleep with room for one gets the input's alone, and nothing past it.
TEST(LineService, ABackloggedTwoDescriptorLineStaysInsideTheRoomItIsGiven) {
    sim::Result result = RunOnHost([] {
        int in[2], out[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        fcntl(out[1], F_SETPIPE_SZ, 4096);
        std::string error;
        std::unique_ptr<pc::Line> line(pc::host::CreateLine(
            "fd:" + std::to_string(in[0]) + "," + std::to_string(out[1]), &error));
        auto* served = dynamic_cast<pc::host::HostLine*>(line.get());
        ASSERT_NE(served, nullptr) << error;
        SessionInfo.XonXoffEnabled = false;
        OpenCom1(line.get());
        if (!RefuseNewThreads()) GTEST_SKIP() << "no seccomp here: " << strerror(errno);
        // More than the pipe holds, and nobody reads it.
        const std::string sent = Pattern(6000, 7);
        ComSendBytes(reinterpret_cast<const uint8_t*>(sent.data()),
                     static_cast<int16_t>(sent.size()));

        const pollfd untouched{-7, 0x55, 0};
        pollfd fds[2] = {untouched, untouched};
        EXPECT_EQ(served->Descriptors(fds, 1), 1);
        EXPECT_GE(fds[0].fd, 0);
        EXPECT_EQ(fds[0].events, POLLIN);
        EXPECT_EQ(fds[1].fd, untouched.fd);
        EXPECT_EQ(fds[1].events, untouched.events);

        // With room for both, the output is waited for too.
        EXPECT_EQ(served->Descriptors(fds, 2), 2);
        EXPECT_GE(fds[1].fd, 0);
        EXPECT_NE(fds[1].fd, fds[0].fd);
        EXPECT_EQ(fds[1].events, POLLOUT);

        // Gone, so the close drops the backlog instead of waiting for it (as the door, the
        // scenario takes a write to nobody as an error, not a signal).
        signal(SIGPIPE, SIG_IGN);
        close(out[0]);
        ComClose();
        line->Release();
        close(in[1]);
    });
    EXPECT_FALSE(result.crashed) << result.failure;
    EXPECT_TRUE(result.returned);
}

}  // namespace
