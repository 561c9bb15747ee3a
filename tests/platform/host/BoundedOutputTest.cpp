// Writes with a time limit on outputs that stop taking bytes: a pipe, a socket and a
// pseudo-terminal nobody reads, and a file, which always takes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/host/console/BoundedOutput.h"
#include "tests/support/Clock.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

namespace {

using pc::host::BoundedOutput;
using testsupport::NowMs;

constexpr int kLimitMs = 100;

// Reads what is there without waiting.
std::string Drain(int fd) {
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    fcntl(fd, F_SETFL, flags);
    return out;
}

// Reads until `text` has come, at most a second (a terminal hands on what it holds in
// steps).
bool DrainUntil(int fd, const std::string& text) {
    std::string got;
    int64_t deadline = NowMs() + 1000;
    while (got.find(text) == std::string::npos && NowMs() < deadline) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 50);
        got += Drain(fd);
    }
    return got.find(text) != std::string::npos;
}

struct Wire {
    const char* name;
    int writeFd = -1, readFd = -1;
    std::unique_ptr<testsupport::PtyPair> pty;
};

// A pipe, a socket pair and a pseudo-terminal, each blocking on our side, as inherited.
std::vector<Wire> Wires() {
    std::vector<Wire> wires(3);
    int p[2];
    EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
    wires[0] = {"pipe", p[1], p[0], nullptr};
    int s[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
    wires[1] = {"socket", s[0], s[1], nullptr};
    wires[2].name = "pseudo-terminal";
    wires[2].pty = std::make_unique<testsupport::PtyPair>();
    wires[2].writeFd = wires[2].pty->Slave();
    termios raw = wires[2].pty->Mode();
    cfmakeraw(&raw);
    tcsetattr(wires[2].writeFd, TCSANOW, &raw);
    wires[2].readFd = wires[2].pty->Master();
    return wires;
}

TEST(BoundedOutput, AFullOutputCostsTheLimitOnceThenNothingUntilItTakesBytesAgain) {
    for (Wire& w : Wires()) {
        SCOPED_TRACE(w.name);
        BoundedOutput out(w.writeFd, kLimitMs);
        EXPECT_EQ(fcntl(w.writeFd, F_GETFL) & O_NONBLOCK, 0) << "its own flags are left alone";
        ASSERT_TRUE(out.Write("first\n"));
        EXPECT_EQ(Drain(w.readFd), "first\n");

        // Nobody reads: at some point a write runs out of time.
        const std::string block(4096, 'x');
        int64_t start = NowMs();
        int writes = 0;
        while (out.Write(block) && writes < 10000) ++writes;
        int64_t took = NowMs() - start;
        ASSERT_LT(writes, 10000);
        EXPECT_TRUE(out.Stalled());
        EXPECT_GE(took, kLimitMs);

        // While it stays full, writes return at once.
        start = NowMs();
        for (int i = 0; i < 20; ++i) EXPECT_FALSE(out.Write(block));
        EXPECT_LT(NowMs() - start, kLimitMs) << "stalled writes waited";
        EXPECT_FALSE(out.TakesOutputNow());

        // Read again: it takes bytes again (a terminal once it has handed on what it held).
        EXPECT_FALSE(Drain(w.readFd).empty());
        int64_t deadline = NowMs() + 1000;
        while (!out.TakesOutputNow() && NowMs() < deadline) Drain(w.readFd);
        EXPECT_TRUE(out.TakesOutputNow());
        EXPECT_TRUE(out.Write("after\n"));
        EXPECT_FALSE(out.Stalled());
        EXPECT_TRUE(DrainUntil(w.readFd, "after\n"));
        if (!w.pty) {
            close(w.writeFd);
            close(w.readFd);
        }
    }
}

TEST(BoundedOutput, FilesTakeEverythingAndNoDescriptorTakesNothing) {
    testsupport::TempDir dir;
    int fd = open(dir.File("log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        BoundedOutput out(fd, kLimitMs);
        const std::string block(65536, 'x');
        for (int i = 0; i < 16; ++i) EXPECT_TRUE(out.Write(block));
    }
    close(fd);
    EXPECT_EQ(dir.Read("log").size(), 16u * 65536u);

    BoundedOutput nowhere(-1, kLimitMs);
    EXPECT_FALSE(nowhere.Write("lost"));
    EXPECT_FALSE(nowhere.TakesOutputNow());
}

}  // namespace
