// A caller who sends faster than the door reads loses nothing: once the door's ring and
// the UART's FIFO are full, the line leaves the rest in the kernel (and in the caller's
// own buffers), the door's sleep waits instead of waking for input it will not take, a
// hang-up is still seen, and once the door reads, every byte follows in order through
// each stage between the wire and the UART (telnet, the caller's character set).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "LineTestHelpers.h"
#include "platform/host/Host.h"
#include "platform/host/codec/Cp437.h"

namespace {

using namespace linetest;

constexpr size_t kPaste = 20 * 1024;

// The far end of one kind of line, put in place inside the scenario: the descriptor the
// caller writes, and the setting of the door's line.
struct FarEnd {
    int caller = -1;
    std::string setting;
};

struct LineKind {
    const char* name;
    std::function<FarEnd()> make;
    // The door's bytes as the caller puts them on this wire.
    std::function<std::string(const std::string&)> wire;
    // Bytes the data may hold (a passed socket reads 0xFF as a telnet command).
    bool everyByte;
    pc::host::CallerCharsetSetting charset = pc::host::CallerCharsetSetting::kCp437;
};

std::string AsIs(const std::string& data) {
    return data;
}

std::string IacDoubled(const std::string& data) {
    std::string wire;
    for (char c : data) {
        wire += c;
        if (static_cast<uint8_t>(c) == 0xFF) wire += c;
    }
    return wire;
}

std::string AsUtf8(const std::string& data) {
    std::string wire;
    for (char c : data) {
        auto b = static_cast<uint8_t>(c);
        if (b < 0x80)
            wire += c;
        else
            pc::host::AppendUtf8(wire, pc::host::Cp437ToUnicode(b));
    }
    return wire;
}

FarEnd StdioOn(int doorIn, int doorOut, int caller) {
    dup2(doorIn, STDIN_FILENO);
    dup2(doorOut, STDOUT_FILENO);
    return {caller, "stdio"};
}

FarEnd Pipes() {
    int toDoor[2], fromDoor[2];
    if (pipe2(toDoor, O_CLOEXEC) != 0 || pipe2(fromDoor, O_CLOEXEC) != 0) return {};
    return StdioOn(toDoor[0], fromDoor[1], toDoor[1]);
}

FarEnd PseudoTerminal() {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return {};
    return StdioOn(slave, slave, master);
}

FarEnd SocketPair(const std::string& option) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return {};
    if (option == "stdio") return StdioOn(pair[1], pair[1], pair[0]);
    return {pair[0], "fd:" + std::to_string(pair[1]) + option};
}

const LineKind kKinds[] = {
    {"standard I/O on pipes", Pipes, AsIs, true},
    {"standard I/O on a pseudo-terminal", PseudoTerminal, AsIs, true},
    {"a passed socket", [] { return SocketPair(""); }, AsIs, false},
    {"a telnet socket", [] { return SocketPair(",telnet"); }, IacDoubled, true},
    {"a UTF-8 caller on a socket pair", [] { return SocketPair("stdio"); }, AsUtf8, true,
     pc::host::CallerCharsetSetting::kUtf8},
};

// Text a caller pastes, or bytes of every value; never CR, which telnet folds with what
// follows it.
std::string Paste(bool everyByte) {
    std::string data = Pattern(kPaste, 9);
    for (char& c : data) {
        auto b = static_cast<uint8_t>(c);
        if (!everyByte) c = static_cast<char>(' ' + b % 95);
        if (c == '\r') c = '\n';
    }
    return data;
}

int Unread() {
    return (ComRxWriteIndex() - ComRxReadIndex() + RxBufferSize) % RxBufferSize;
}

// The ring holds all it can and the FIFO is full: nothing more is taken from the wire.
bool HeldBack() {
    return Unread() == RxBufferSize - 1 && pc::UartReceiveRoom(0) == 0;
}

// The door waits without reading (its sleeps serve the line) until the line holds back.
bool DoorWaitsUntilHeldBack() {
    uint64_t deadline = NowMillis() + kWaitMillis;
    while (!HeldBack()) {
        if (NowMillis() > deadline) return false;
        HostClockInUse()->SleepUntil(pc::host::MonotonicNanos() + 50 * 1000000ull);
    }
    return true;
}

// How often the door's sleep came back within millis: a few times when it waits, without
// end when input it does not take wakes it.
int SleepsWithin(int millis) {
    uint64_t end = pc::host::MonotonicNanos() + static_cast<uint64_t>(millis) * 1000000ull;
    int sleeps = 0;
    while (pc::host::MonotonicNanos() < end) {
        HostClockInUse()->SleepUntil(end);
        ++sleeps;
    }
    return sleeps;
}

// The kind's line on COM1, opened as start-up opens it; the caller's end non-blocking.
std::unique_ptr<pc::Line> OpenLine(const LineKind& kind, FarEnd* far) {
    *far = kind.make();
    std::string error;
    std::unique_ptr<pc::Line> line(pc::host::CreateLine(far->setting, &error));
    if (far->caller < 0 || line == nullptr) {
        ADD_FAILURE() << "no line: " << error;
        return nullptr;
    }
    if (auto* served = dynamic_cast<pc::host::HostLine*>(line.get()))
        served->UseCallerCharset(kind.charset);
    SessionInfo.XonXoffEnabled = false;  // every byte value is data
    OpenCom1(line.get());
    fcntl(far->caller, F_SETFL, fcntl(far->caller, F_GETFL) | O_NONBLOCK);
    return line;
}

TEST(LineReceive, APasteTheDoorDoesNotReadWaitsOnTheWireAndArrivesWholeInOrder) {
    for (const LineKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        RunOnHost([&] {
            const std::string data = Paste(kind.everyByte);
            FarEnd far;
            std::unique_ptr<pc::Line> line = OpenLine(kind, &far);
            ASSERT_NE(line, nullptr);
            // More than some kernels hold: the caller waits for room as the door reads.
            bool sent = false;
            std::thread caller([&far, wire = kind.wire(data), &sent] {
                sent = PeerWrites(far.caller, wire, 30000);
            });

            EXPECT_TRUE(DoorWaitsUntilHeldBack()) << Unread() << " unread";
            EXPECT_LT(SleepsWithin(300), 30);
            EXPECT_TRUE(HeldBack());

            std::string got = DoorReceives(data.size(), 30000);
            caller.join();
            EXPECT_TRUE(sent);
            EXPECT_EQ(got.size(), data.size());
            EXPECT_TRUE(got == data)
                << "first difference at "
                << std::mismatch(got.begin(), got.end(), data.begin()).first - got.begin();
            EXPECT_TRUE(ComCarrier());
            line->Release();
        });
    }
}

TEST(LineReceive, AHangUpIsSeenWhileTheLineHoldsInputBack) {
    for (const LineKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        RunOnHost([&] {
            FarEnd far;
            std::unique_ptr<pc::Line> line = OpenLine(kind, &far);
            ASSERT_NE(line, nullptr);
            // The caller puts on the wire what it takes while the door waits.
            const std::string wire = kind.wire(Paste(kind.everyByte));
            size_t done = 0;
            uint64_t deadline = NowMillis() + kWaitMillis;
            while (!HeldBack() && NowMillis() < deadline) {
                ssize_t n = write(far.caller, wire.data() + done, wire.size() - done);
                if (n > 0) done += static_cast<size_t>(n);
                HostClockInUse()->SleepUntil(pc::host::MonotonicNanos() + 20 * 1000000ull);
            }
            ASSERT_TRUE(HeldBack()) << Unread() << " unread";
            close(far.caller);
            EXPECT_TRUE(DoorSeesCarrierLoss());
            line->Release();
        });
    }
}

// The process's CPU time over millis of wall time in which this thread only waits.
int64_t CpuMillisWithin(int millis) {
    timespec before{}, after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    poll(nullptr, 0, millis);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    return (after.tv_sec - before.tv_sec) * 1000 + (after.tv_nsec - before.tv_nsec) / 1000000;
}

// The door's output backs up behind a caller who pastes and reads nothing, so a helper
// serves the line while the input is held back: its wait costs no CPU either, and the
// caller's hang-up ends both the door's wait for room and the carrier.
TEST(LineReceive, AHelperServingAHeldBackLineWaitsAndSeesTheHangUp) {
    RunOnHost([] {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        int small = 4096;
        setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        std::string error;
        std::unique_ptr<pc::Line> line(
            pc::host::CreateLine("fd:" + std::to_string(pair[1]), &error));
        auto* served = dynamic_cast<pc::host::HostLine*>(line.get());
        ASSERT_NE(served, nullptr) << error;
        SessionInfo.XonXoffEnabled = false;
        OpenCom1(line.get());
        fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);

        bool heldUnderHelper = false;
        int64_t cpuMillis = -1;
        std::thread caller([&] {
            const std::string paste = Paste(false);
            size_t done = 0;
            uint64_t deadline = NowMillis() + kWaitMillis;
            while (!(HeldBack() && served->HelperServing()) && NowMillis() < deadline) {
                ssize_t n = write(pair[0], paste.data() + done, paste.size() - done);
                if (n > 0) done += static_cast<size_t>(n);
                poll(nullptr, 0, 5);
            }
            heldUnderHelper = HeldBack() && served->HelperServing();
            if (heldUnderHelper) cpuMillis = CpuMillisWithin(300);
            close(pair[0]);
        });
        DoorSends(std::string(64 * 1024, 'x'));
        caller.join();
        EXPECT_TRUE(heldUnderHelper) << Unread() << " unread";
        EXPECT_LT(cpuMillis, 100);
        EXPECT_TRUE(DoorSeesCarrierLoss());
        line->Release();
    });
}

}  // namespace
