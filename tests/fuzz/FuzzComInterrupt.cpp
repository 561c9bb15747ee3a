// Fuzz target: the UART driver's receive side through the modelled 16550. The input is a
// script, one command byte each: bytes arrive from the line, the door reads some, XON/XOFF
// handling is switched, the FIFO trigger changes. A plain model of the ring follows along:
// order kept, XON and XOFF never stored while the handling is on, at most 1023 unread
// (a byte arriving at a full ring is given up), XoffReceived as the last such byte left it.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Line.h"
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
    std::deque<uint8_t> ring;
    bool xoff = false;

    void Arrive(uint8_t byte) {
        if (SessionInfo.XonXoffEnabled && (byte == kXon || byte == kXoff)) {
            xoff = byte == kXoff;
            return;
        }
        xoff = false;
        if (ring.size() < kMostUnread) ring.push_back(byte);
    }
};

void CheckAgainst(const Model& model) {
    FUZZ_CHECK(ComCharReady() == !model.ring.empty(), "ComCharReady tells whether bytes wait");
    FUZZ_CHECK(SessionInfo.XoffReceived.load() == model.xoff, "XoffReceived");
    size_t unread = (ComRxWriteIndex() + RxBufferSize - ComRxReadIndex()) % RxBufferSize;
    FUZZ_CHECK(unread == model.ring.size(), "the ring holds what arrived and was not read");
    FUZZ_CHECK(unread <= kMostUnread, "at most 1023 unread");
}

// Hands bytes to the UART as a line does: as many as its FIFO takes, until all are in.
void LineDelivers(const uint8_t* bytes, size_t count) {
    size_t stuck = 0;
    while (count > 0) {
        size_t taken = pc::UartReceive(0, bytes, count);
        bytes += taken;
        count -= taken;
        stuck = taken == 0 ? stuck + 1 : 0;
        FUZZ_CHECK(stuck < 4, "the interrupt handler empties the FIFO");
    }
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
                LineDelivers(data + i, n);
                for (size_t k = 0; k < n; ++k) model.Arrive(data[i + k]);
                i += n;
                break;
            }
            case 1:  // the door reads
                for (int k = 0; k <= argument; ++k) {
                    uint8_t expected = model.ring.empty() ? 255 : model.ring.front();
                    FUZZ_CHECK(ComReadByte() == expected, "bytes come out in the order they came");
                    if (!model.ring.empty()) model.ring.pop_front();
                }
                break;
            case 2: SessionInfo.XonXoffEnabled = (argument & 1) != 0; break;
            default: ComSetFifo(kTriggers[argument % 5]); break;
        }
        CheckAgainst(model);
    }
    while (!model.ring.empty()) {
        FUZZ_CHECK(ComReadByte() == model.ring.front(), "bytes come out in the order they came");
        model.ring.pop_front();
    }
    FUZZ_CHECK(!ComCharReady(), "the ring is empty once all is read");
    ComClose();
    pc::AttachLine(0, nullptr);
    return 0;
}
