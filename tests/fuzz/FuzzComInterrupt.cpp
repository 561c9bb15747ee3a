// Fuzz target: the UART driver's receive side through the modelled 16550. The input is a
// script, one command byte each: bytes arrive from the line, the door reads some, XON/XOFF
// handling is switched, the FIFO trigger changes. A plain model follows along: the line
// keeps what the UART has no room for, as a host line leaves it in the kernel, and hands
// it over whenever there is room; order kept, XON and XOFF never stored while the handling
// is on, at most 1023 unread, nothing given up, bytes held outside the ring only while it
// is all but full, XoffReceived as the last such byte the handler took left it.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Line.h"
#include "platform/Uart16550.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
constexpr size_t kMostUnread = RxBufferSize - 1;

// A caller that is always there and takes every byte the door sends.
class FuzzLine : public pc::Line {
  public:
    bool TransmitRoom() override { return true; }
    void Transmit(uint8_t) override {}
    pc::ModemLines Modem() override { return pc::ModemLines{}; }
};

FuzzLine line;

struct Model {
    std::deque<uint8_t> ring;    // stored by the handler, not read yet
    std::deque<uint8_t> inUart;  // in the UART's FIFO, not taken by the handler yet
    std::deque<uint8_t> wire;    // still with the line
    bool xoff = false;

    void HandlerTakes(uint8_t byte) {
        if (SessionInfo.XonXoffEnabled && (byte == kXon || byte == kXoff)) {
            xoff = byte == kXoff;
            return;
        }
        xoff = false;
        ring.push_back(byte);
    }

    // What the handler took since the last look: the FIFO holds the rest.
    void HandlerRan() {
        auto inFifo = static_cast<size_t>(pc::Uart(0).ReceivedCount());
        FUZZ_CHECK(inFifo <= inUart.size(), "the FIFO holds only what the line handed over");
        while (inUart.size() > inFifo) {
            HandlerTakes(inUart.front());
            inUart.pop_front();
        }
    }

    // The line hands over as much as the UART takes, as it does whenever it is served;
    // the handler runs inside.
    void LineDelivers() {
        while (!wire.empty()) {
            uint8_t chunk[32];
            size_t n = wire.size() < sizeof chunk ? wire.size() : sizeof chunk;
            for (size_t k = 0; k < n; ++k) chunk[k] = wire[k];
            size_t taken = pc::UartReceive(0, chunk, n);
            for (size_t k = 0; k < taken; ++k) {
                inUart.push_back(wire.front());
                wire.pop_front();
            }
            HandlerRan();
            if (taken == 0) break;
        }
    }

    void DoorReads() {
        uint8_t expected = ring.empty() ? 255 : ring.front();
        FUZZ_CHECK(ComReadByte() == expected, "bytes come out in the order they came");
        if (!ring.empty()) ring.pop_front();
        // Room the read made lets the handler take what waits in the FIFO.
        HandlerRan();
    }
};

void CheckAgainst(const Model& model) {
    FUZZ_CHECK(ComCharReady() == !model.ring.empty(), "ComCharReady tells whether bytes wait");
    FUZZ_CHECK(SessionInfo.XoffReceived.load() == model.xoff, "XoffReceived");
    size_t unread = (ComRxWriteIndex() + RxBufferSize - ComRxReadIndex()) % RxBufferSize;
    FUZZ_CHECK(unread == model.ring.size(), "the ring holds what arrived and was not read");
    FUZZ_CHECK(unread <= kMostUnread, "at most 1023 unread");
    bool waiting = !model.inUart.empty() || !model.wire.empty();
    FUZZ_CHECK(!waiting || unread > kMostUnread - pc::uart::kFifoSize,
               "bytes wait outside the ring only while it is all but full");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    pc::AttachLine(0, &line);
    ComOpen(1);
    FUZZ_CHECK(ComPortOpen(), "COM1 opens");
    Model model;

    static constexpr int16_t kTriggers[] = {0, 1, 4, 8, 14};
    size_t i = 0;
    while (i < size) {
        uint8_t command = data[i++];
        uint8_t argument = command >> 2;
        switch (command & 3) {
            case 0: {  // bytes arrive
                size_t n = argument % 32 + 1;
                if (n > size - i) n = size - i;
                model.wire.insert(model.wire.end(), data + i, data + i + n);
                i += n;
                break;
            }
            case 1:  // the door reads
                for (int k = 0; k <= argument; ++k) model.DoorReads();
                break;
            case 2: SessionInfo.XonXoffEnabled = (argument & 1) != 0; break;
            default:
                ComSetFifo(kTriggers[argument % 5]);
                // Switching the FIFOs on or off empties them, as the part does.
                if (pc::Uart(0).ReceivedCount() == 0) model.inUart.clear();
                break;
        }
        model.LineDelivers();
        CheckAgainst(model);
    }
    // Everything the line kept follows as the door reads.
    while (!model.ring.empty() || !model.inUart.empty() || !model.wire.empty()) {
        FUZZ_CHECK(!model.ring.empty(), "what waits outside the ring comes in as the door reads");
        model.DoorReads();
        model.LineDelivers();
        CheckAgainst(model);
    }
    FUZZ_CHECK(!ComCharReady(), "the ring is empty once all is read");
    ComClose();
    pc::AttachLine(0, nullptr);
    return 0;
}
