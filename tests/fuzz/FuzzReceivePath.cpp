// Fuzz target: the whole receive path of a host line, as the door runs it. A real fd:N
// line (a passed socket's telnet, or the server's) on a socket pair, served by its helper
// thread (the fuzz platform's sleeps are not the host's): the far end writes what the input
// says, the helper reads it, decodes it and hands it to the modelled UART's FIFO, the
// interrupt handler moves it into the receive ring, and the door reads the ring.
//
// The first byte chooses telnet, XON/XOFF handling, the FIFO off and how many bytes the
// caller typed ahead before the door opened its port; the rest is a script of at most
// 1000 wire bytes in all (so the 1023-byte ring cannot overflow whatever the door reads
// when): the far end writes some bytes, the door reads what is there, the door holds the
// interrupt flag while the far end writes (the FIFO fills and the thread must wait), the
// door changes the FIFO trigger. At the end the far end closes its side.
//
// Checked: the door sees the carrier go only after everything sent before it; what it
// read is exactly what the protocol decodes from the whole stream at once (in order, none
// lost, none twice, none made up), less XON and XOFF when they are handled; and
// XoffReceived is what the last of them left. (A passed socket's bytes that wait to be a
// telnet command would be given up after TelnetFilter::kUnprovenMillis of a quiet wire;
// the far end's pieces follow one another far sooner.)
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Line.h"
#include "platform/PortBus.h"
#include "platform/host/Host.h"
#include "platform/host/line/HostLine.h"
#include "platform/host/line/TelnetFilter.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
constexpr size_t kMostWire = 1000;
constexpr uint64_t kDeadlineNanos = 20000000000ULL;  // far beyond any run on a loaded box
constexpr int16_t kTriggers[] = {0, 1, 4, 8, 14};    // 0: no FIFO

struct FarEnd {
    int fd = -1;
    std::string read;  // what the door's side sent (telnet answers); only drained
};

std::string got;

void DoorReads(size_t most) {
    for (size_t i = 0; i < most && ComCharReady(); ++i) got += static_cast<char>(ComReadByte());
}

void FarEndDrains(FarEnd& far) {
    char buffer[4096];
    ssize_t n;
    while ((n = recv(far.fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        far.read.append(buffer, static_cast<size_t>(n));
    }
}

// Writes all bytes, keeping both sides moving meanwhile.
void FarEndWrites(FarEnd& far, const uint8_t* bytes, size_t count, bool doorReads) {
    uint64_t deadline = pc::host::MonotonicNanos() + kDeadlineNanos;
    while (count > 0) {
        ssize_t n = send(far.fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
            continue;
        }
        FUZZ_CHECK(n < 0 && (errno == EAGAIN || errno == EINTR), "the far end can write");
        FUZZ_CHECK(pc::host::MonotonicNanos() < deadline, "the line takes what is sent");
        FarEndDrains(far);
        if (doorReads) DoorReads(RxBufferSize);
        pollfd p{far.fd, POLLOUT, 0};
        poll(&p, 1, 1);
    }
}

// What the door should read: the stream decoded at once, without XON and XOFF when they
// are handled; *xoff as the last of them leaves XoffReceived. A socket speaks telnet either
// way: as the server with ",telnet", as a socket a BBS passed without.
std::string Expected(const uint8_t* wire, size_t count, bool telnet, bool* xoff) {
    std::vector<uint8_t> decoded;
    {
        pc::host::TelnetFilter filter(telnet ? pc::host::TelnetFilter::Role::kServer
                                             : pc::host::TelnetFilter::Role::kPassed);
        std::vector<uint8_t> reply;
        filter.Start(reply);
        std::vector<uint8_t> data(count + pc::host::TelnetFilter::kHeldLimit + 1);
        size_t n = filter.Receive(wire, count, data.data(), data.size(), reply, 0);
        decoded.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        while (filter.Holding()) {
            n = filter.Receive(wire, 0, data.data(), data.size(), reply, 0);
            decoded.insert(decoded.end(), data.begin(),
                           data.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
    std::string expected;
    *xoff = false;
    for (uint8_t byte : decoded) {
        if (SessionInfo.XonXoffEnabled && (byte == kXon || byte == kXoff)) {
            *xoff = byte == kXoff;
        } else {
            *xoff = false;
            expected += static_cast<char>(byte);
        }
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::Begin();
    bool telnet = (data[0] & 1) != 0;
    SessionInfo.XonXoffEnabled = (data[0] & 2) != 0;
    int pair[2];
    FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0, "a socket pair");
    FarEnd far;
    far.fd = pair[0];
    std::string setting = "fd:" + std::to_string(pair[1]) + (telnet ? ",telnet" : "");
    std::string error;
    std::unique_ptr<pc::Line> line(pc::host::CreateLine(setting, &error));
    FUZZ_CHECK(line != nullptr, "the setting is understood");
    pc::AttachLine(0, line.get());
    // What the caller typed before the door came up waits on the socket.
    size_t i = 1;
    std::vector<uint8_t> wire;
    size_t typedAhead = std::min<size_t>((data[0] >> 5) * 4, size - i);
    FarEndWrites(far, data + i, typedAhead, false);
    wire.insert(wire.end(), data + i, data + i + typedAhead);
    i += typedAhead;
    got.clear();

    bool opened = fuzz::RunUntilHalt([] { ComOpen(1); });
    FUZZ_CHECK(opened && ComPortOpen(), "the line opens");
    close(pair[1]);  // the line has its own copy
    // Switching the FIFO off empties it, as the part does: only before the caller types.
    bool fifo = typedAhead > 0 || (data[0] & 4) == 0;
    if (!fifo) ComSetFifo(0);

    while (i < size && wire.size() < kMostWire) {
        uint8_t command = data[i++];
        uint8_t argument = command >> 2;
        switch (command & 3) {
            case 0:
            case 2: {
                size_t n = argument % 64 + 1;
                n = std::min({n, size - i, kMostWire - wire.size()});
                bool held = (command & 3) == 2;
                if (held) pc::DisableInterrupts();
                FarEndWrites(far, data + i, n, !held);
                if (held) {
                    // Long enough for the thread to meet the full FIFO now and then.
                    pollfd p{far.fd, POLLIN, 0};
                    poll(&p, 1, argument % 2);
                    pc::EnableInterrupts();
                }
                wire.insert(wire.end(), data + i, data + i + n);
                i += n;
                break;
            }
            case 1: DoorReads(static_cast<size_t>(argument) * 4); break;
            default:
                if (fifo) ComSetFifo(kTriggers[1 + argument % 4]);
                break;
        }
        FarEndDrains(far);
    }
    shutdown(far.fd, SHUT_WR);

    uint64_t deadline = pc::host::MonotonicNanos() + kDeadlineNanos;
    bool carrier = true;
    while (carrier) {
        carrier = ComCarrier();
        DoorReads(RxBufferSize);
        FarEndDrains(far);
        FUZZ_CHECK(pc::host::MonotonicNanos() < deadline, "the door sees the far end go");
        pollfd p{far.fd, POLLIN, 0};
        if (carrier) poll(&p, 1, 1);
    }
    // Everything sent before the close is in the ring by the time the carrier goes.
    DoorReads(RxBufferSize);

    bool xoff = false;
    std::string expected = Expected(wire.data(), wire.size(), telnet, &xoff);
    FUZZ_CHECK(got == expected, "the door reads what the caller sent, whole and in order");
    FUZZ_CHECK(SessionInfo.XoffReceived.load() == xoff,
               "XoffReceived as the last flow byte left it");

    ComClose();
    line->Release();
    pc::AttachLine(0, nullptr);
    line.reset();
    close(far.fd);
    return 0;
}
