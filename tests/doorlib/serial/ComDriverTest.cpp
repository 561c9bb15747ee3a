// The UART driver on the simulated PC, checked at the registers: what it writes where, in
// which order, and what the caller and the receive ring see.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Bios.h"
#include "platform/Keyboard.h"
#include "platform/PortBus.h"
#include "platform/Uart16550.h"
#include "platform/sim/Sim.h"
#include "tests/support/ByteStreams.h"

namespace {

// The port accesses of the traced part of a scenario, e.g. "R3F8 W3FC:0B".
std::string Accesses(const sim::Result& r) {
    // Reads appear without their value and writes with it, in the order they were made. The
    // longest piece, "WFFFF:FF " with its NUL, takes 10 of the 16 bytes.
    std::string text;
    char piece[16];
    for (const sim::Access& a : r.ports) {
        if (a.write)
            std::snprintf(piece, sizeof piece, "W%X:%02X ", a.port, a.value);
        else
            std::snprintf(piece, sizeof piece, "R%X ", a.port);
        text += piece;
    }
    // Expected strings carry no trailing space. An empty trace has none to take, and pop_back on
    // an empty string is undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

sim::Result RunOnPort(int port, const std::function<void()>& body) {
    sim::Setup setup;
    setup.callerPort = port;
    return sim::Run(setup, body);
}

sim::Result RunCom1(const std::function<void()>& body) {
    return RunOnPort(1, body);
}

// Everything the receive ring holds, in order.
std::string DrainRing() {
    // ComCharReady has to be asked before each read, because ComReadByte gives 255 both for an
    // empty ring and for a received FFh.
    std::string bytes;
    while (ComCharReady()) bytes += static_cast<char>(ComReadByte());
    return bytes;
}

// The tick count moved on by this many changes during f.
uint16_t TicksDuring(const std::function<void()>& f) {
    uint16_t before = pc::BiosTicks();
    f();
    // The subtraction is done in int and cut back to 16 bits, so a wrap in between does no harm:
    // from FFF0h to 0010h gives 20h. A span of 65536 ticks or more comes out reduced modulo 65536.
    return static_cast<uint16_t>(pc::BiosTicks() - before);
}

// All masked, so the unmasking write reads plainly in a trace.
void MaskAllIrqs() {
    // Ports 21h and A1h are the mask registers of the two interrupt controllers, where a 1 bit
    // blocks its line. From FFh, unmasking IRQ 4 leaves EFh and unmasking IRQ 10 leaves FBh.
    pc::PortOut(0x21, 0xFF);
    pc::PortOut(0xA1, 0xFF);
}

constexpr uint64_t kTickMs = 54925;  // 1000 ticks of 65536 / 1193182 s, in ms

// --- opening and closing --------------------------------------------------------------

struct OpenCase {
    int16_t port;
    // 0 stands for the port's usual line, IRQ 4 for COM1 and COM3 and IRQ 3 for COM2 and COM4.
    int16_t irqOverride;
    uint8_t vector;
    uint16_t maskPort;
    uint8_t maskBit;
    bool slave;
};

TEST(ComOpen, InstallsHandlerUnmasksIrqAndEndsEachInterruptAtTheRightController) {
    const OpenCase cases[] = {
        {1, 0, 0x0C, 0x21, 0x10, false}, {2, 0, 0x0B, 0x21, 0x08, false},
        {3, 0, 0x0C, 0x21, 0x10, false}, {4, 0, 0x0B, 0x21, 0x08, false},
        {1, 5, 0x0D, 0x21, 0x20, false}, {1, 7, 0x0F, 0x21, 0x80, false},
        {1, 8, 0x70, 0xA1, 0x01, true},  {1, 10, 0x72, 0xA1, 0x04, true},
        {2, 15, 0x77, 0xA1, 0x80, true},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE("COM" + std::to_string(c.port) + " IRQ override " +
                     std::to_string(c.irqOverride));
        sim::Result r = RunOnPort(c.port, [&] {
            SessionInfo.IrqOverride = c.irqOverride;
            // The card jumpered to the non-standard line the sysop names.
            if (c.irqOverride != 0) pc::SetUartIrqLine(c.port - 1, c.irqOverride);
            pc::InterruptHandler before = pc::GetVector(c.vector);
            ComOpen(c.port);
            EXPECT_TRUE(ComPortOpen());
            EXPECT_EQ(pc::GetVector(c.vector), &ComInterrupt);
            EXPECT_EQ(pc::PortIn(c.maskPort) & c.maskBit, 0);
            pc::Uart16550& uart = pc::Uart(c.port - 1);
            // 0Bh is DTR, RTS and OUT2; on a PC, OUT2 lets the UART's interrupt through to the
            // controller. IER 01h asks for the received-data interrupt, and FCR C1h turns the
            // FIFOs on with a trigger level of 14.
            EXPECT_EQ(uart.Mcr(), 0x0B);
            EXPECT_EQ(uart.Ier(), 0x01);
            EXPECT_EQ(uart.Fcr(), 0xC1);

            // Only the arrival of one byte is traced, so the end-of-interrupt commands collected
            // below come from a single interrupt.
            sim::TracePorts(true);
            sim::CallerSends("A");
            sim::TracePorts(false);
            EXPECT_EQ(DrainRing(), "A");

            ComClose();
            EXPECT_FALSE(ComPortOpen());
            EXPECT_EQ(pc::GetVector(c.vector), before);
            EXPECT_EQ(pc::PortIn(c.maskPort) & c.maskBit, c.maskBit);
        });
        std::string eoi;
        for (const sim::Access& a : r.ports) {
            // 20h written to a controller's command port ends the interrupt there. A line on the
            // slave needs one at each controller, slave first; without the second, the master
            // would keep its cascade line in service.
            if (a.write && (a.port == 0x20 || a.port == 0xA0) && a.value == 0x20)
                eoi += a.port == 0xA0 ? "slave " : "master ";
        }
        EXPECT_EQ(eoi, c.slave ? "slave master " : "master ");
    }
}

TEST(ComOpen, ProgramsTheRegistersInOrder) {
    sim::Result open = RunCom1([] {
        MaskAllIrqs();
        sim::TracePorts(true);
        ComOpen(1);
    });
    // With all lines masked beforehand, W21:EF is IRQ 4 being unmasked and nothing else. It comes
    // after the modem lines (0Bh) and the interrupt enable (01h), and the FIFO setting C1h is the
    // last write.
    EXPECT_EQ(Accesses(open), "R3F8 R3FA R3FC W3FC:0B W3F9:01 R21 W21:EF W3FA:C1");

    sim::Result slave = RunCom1([] {
        MaskAllIrqs();
        SessionInfo.IrqOverride = 10;
        sim::TracePorts(true);
        ComOpen(4);
    });
    // COM4 moves the registers to 2E8h, and the override moves the mask to the second controller:
    // FFh without bit 04h is FBh.
    EXPECT_EQ(Accesses(slave), "R2E8 R2EA R2EC W2EC:0B W2E9:01 RA1 WA1:FB W2EA:C1");
}

TEST(ComClose, MasksAndGivesBackButLeavesDtrUp) {
    sim::Result r = RunCom1([] {
        MaskAllIrqs();
        ComOpen(1);
        sim::TracePorts(true);
        ComClose();
        sim::TracePorts(false);
        EXPECT_TRUE(sim::CallerDtr());
        EXPECT_FALSE(sim::CallerRts());
        EXPECT_EQ(pc::Uart(0).Mcr(), 0x01);
        EXPECT_EQ(pc::Uart(0).Ier(), 0x00);
        EXPECT_FALSE(pc::Uart(0).FifoEnabled());
        EXPECT_EQ(pc::GetVector(0x0C), pc::DefaultVector(0x0C));
    });
    // The FIFOs go off first, then the IRQ is masked (EFh back to FFh), then the UART's own
    // interrupts stop. The MCR comes down in two steps, 0Bh to 03h without OUT2 and 03h to 01h
    // without RTS. DTR stays set, since many modems hang up when it drops.
    EXPECT_EQ(Accesses(r), "W3FA:00 R21 W21:FF W3F9:00 R3FC W3FC:03 R3FC W3FC:01");
}

TEST(ComOpen, NoPortNumberOutsideOneToFourTouchesTheUart) {
    for (int16_t port : {0, 5, -16, 255}) {
        SCOPED_TRACE(port);
        sim::Result r = RunCom1([port] {
            sim::TracePorts(true);
            ComOpen(port);
            EXPECT_FALSE(ComPortOpen());
            ComConfigure(2400, 8, 0, 1);
            ComSetBaud(9600);
            ComSetLine(7, 1, 1);
            ComSetFifo(14);
            // A drop file can give a rate with port 0: the session goes on locally.
            EXPECT_TRUE(ComCarrier());
            ComSendByte('A');
            ComClose();
        });
        EXPECT_EQ(Accesses(r), "");
        EXPECT_BYTES_EQ(r.caller, "");
        EXPECT_FALSE(r.lineOpened);
    }
}

TEST(ComOpen, ASecondOpenAndASecondCloseDoNothing) {
    sim::Result r = RunCom1([] {
        // The first open and the first close stay outside the trace, so an empty trace means that
        // the repeated calls touched no register, even when they named another port.
        ComOpen(1);
        sim::TracePorts(true);
        ComOpen(2);
        ComOpen(1);
        sim::TracePorts(false);
        ComClose();
        sim::TracePorts(true);
        ComClose();
    });
    EXPECT_EQ(Accesses(r), "");
}

TEST(ComOpen, EmptiesTheRingLeftFromAnEarlierOpen) {
    RunCom1([] {
        ComOpen(1);
        sim::CallerSends("left over");
        // Closed with bytes still unread, so the second open must not bring them back.
        ComClose();
        ComOpen(1);
        EXPECT_FALSE(ComCharReady());
        sim::CallerSends("new");
        EXPECT_EQ(DrainRing(), "new");
    });
}

// --- rate, line and FIFO settings -----------------------------------------------------

TEST(ComSetBaud, WritesTheDivisorAndKeepsTheLineSettings) {
    struct Case {
        int32_t rate;
        int divisor;  // -1: nothing is written
    };
    // The divisor is 115200 / rate in whole numbers: 33600 gives 3, the same as 38400. It has to
    // lie between 1 and 65535: rate 2 gives 57600 and fits, while rate 1 gives 115200 and rate
    // 230400 gives 0, so neither is written.
    const Case cases[] = {
        {300, 0x180}, {2400, 0x30}, {9600, 12},   {19200, 6},  {38400, 3},
        {57600, 2},   {115200, 1},  {33600, 3},   {14400, 8},  {2, 57600},
        {0, -1},      {1, -1},      {230400, -1}, {-2400, -1}, {INT32_MIN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        sim::Result r = RunCom1([&] {
            ComOpen(1);
            // A known state unlike the cases above, so a refused rate shows as divisor 96 and LCR
            // 1Ah left in place.
            ComConfigure(1200, 7, 1, 1);  // divisor 96, LCR 1Ah
            sim::TracePorts(true);
            ComSetBaud(c.rate);
            sim::TracePorts(false);
            EXPECT_EQ(pc::Uart(0).Lcr(), 0x1A);
            EXPECT_EQ(pc::Uart(0).Divisor(), c.divisor < 0 ? 96 : c.divisor);
            EXPECT_EQ(sim::CallerBitsPerSecond(), 115200u / (c.divisor < 0 ? 96 : c.divisor));
        });
        if (c.divisor < 0) {
            EXPECT_EQ(Accesses(r), "");
        } else {
            char expected[64];
            // Bit 80h of the LCR (1Ah becomes 9Ah) turns 3F8h and 3F9h into the low and high byte
            // of the divisor; writing 1Ah back returns them to data and interrupt enable. For 2400
            // the two bytes are 30h and 00h, for 300 they are 80h and 01h.
            std::snprintf(expected, sizeof expected, "R3FB W3FB:9A W3F8:%02X W3F9:%02X W3FB:1A",
                          c.divisor & 0xFF, c.divisor >> 8);
            EXPECT_EQ(Accesses(r), expected);
        }
    }
}

TEST(ComSetLine, WritesTheLineControlValueOrNothing) {
    struct Case {
        int16_t dataBits, parity, stopBits;
        int lcr;  // -1: nothing is written
    };
    // The value adds up from data bits - 5, 04h for two stop bits, and 18h for parity 1 (even) or
    // 08h for parity 2 (odd): 6,2,2 gives 01h + 04h + 08h = 0Dh. 5,0,1 gives a valid 00h, so a
    // refused setting needs the -1.
    const Case cases[] = {
        {8, 0, 1, 0x03}, {7, 1, 1, 0x1A}, {7, 2, 1, 0x0A}, {8, 0, 2, 0x07},
        {5, 0, 1, 0x00}, {6, 2, 2, 0x0D}, {4, 0, 1, -1},   {9, 0, 1, -1},
        {8, 3, 1, -1},   {8, -1, 1, -1},  {8, 0, 3, -1},   {8, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dataBits) + "," + std::to_string(c.parity) + "," +
                     std::to_string(c.stopBits));
        sim::Result r = RunCom1([&] {
            ComOpen(1);
            sim::TracePorts(true);
            ComSetLine(c.dataBits, c.parity, c.stopBits);
        });
        char expected[16] = "";
        if (c.lcr >= 0) std::snprintf(expected, sizeof expected, "W3FB:%02X", c.lcr);
        EXPECT_EQ(Accesses(r), expected);
    }
}

TEST(ComSetFifo, WritesTheTriggerLevelOrTurnsTheFifosOff) {
    // Bit 01h turns the FIFOs on and the top two bits hold the trigger level: 14 gives C0h + 01h =
    // C1h. A level the chip does not have, such as 2 or 16, is not rounded to a near one but
    // writes 00h, which turns the FIFOs off.
    const std::pair<int16_t, uint8_t> cases[] = {
        {1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1}, {2, 0x00}, {0, 0x00}, {-1, 0x00}, {16, 0x00},
    };
    for (const auto& [trigger, fcr] : cases) {
        SCOPED_TRACE(trigger);
        sim::Result r = RunCom1([trigger] {
            ComOpen(1);
            sim::TracePorts(true);
            ComSetFifo(trigger);
        });
        char expected[16];
        std::snprintf(expected, sizeof expected, "W3FA:%02X", fcr);
        EXPECT_EQ(Accesses(r), expected);
    }
}

// --- receiving ------------------------------------------------------------------------

TEST(ComInterrupt, TakesXonAndXoffOutOfTheDataWhenEnabled) {
    struct Case {
        bool xonXoff;
        std::string received;
        std::string ring;
        bool xoff;
    };
    // Any byte that follows lifts the XOFF, not XON alone: 13h and then A leaves A in the ring and
    // the flag clear, while a 13h at the end sets it again. With the setting off, both bytes are
    // ordinary data and the flag stays clear.
    const Case cases[] = {
        {true, "\x13", "", true},
        {true,
         "\x13"
         "A",
         "A", false},
        {true, "\x13\x11", "", false},
        {true, "A\x13", "A", true},
        {true, "\x11", "", false},
        {true,
         "\x13"
         "AB\x13",
         "AB", true},
        {false, "\x13", "\x13", false},
        {false, "\x11\x13", "\x11\x13", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.received) + (c.xonXoff ? " on" : " off"));
        sim::Result r = RunCom1([&] {
            SessionInfo.XonXoffEnabled = c.xonXoff;
            ComOpen(1);
            sim::TracePorts(true);
            sim::CallerSends(c.received);
            sim::TracePorts(false);
            EXPECT_EQ(SessionInfo.XoffReceived.load(), c.xoff);
            EXPECT_EQ(DrainRing(), c.ring);
        });
        // One burst, one interrupt: the handler goes on reading after XON or XOFF.
        int eois = 0;
        for (const sim::Access& a : r.ports) eois += a.write && a.port == 0x20 ? 1 : 0;
        EXPECT_EQ(eois, 1);
    }
}

TEST(ComInterrupt, WithNothingReceivedOnlyEndsTheInterrupt) {
    sim::Result r = RunCom1([] {
        ComOpen(1);
        sim::TracePorts(true);
        // Called directly, with no UART interrupt pending: the handler reads the identification
        // register once, finds no cause and must still send 20h, or the controller would go on
        // holding back that line and those of lower priority.
        ComInterrupt();
    });
    EXPECT_EQ(Accesses(r), "R3FA W20:20");
}

TEST(ComReadByte, RingWrapsAfter1024BytesInOrder) {
    RunCom1([] {
        ComOpen(1);
        std::string sent, got;
        // The pattern repeats after 75 bytes and 1024 is no multiple of 75, so a byte from a wrong
        // lap of the ring would show as a different character. The characters run from '0' to 'z',
        // clear of XON and XOFF.
        for (int i = 0; i < 1500; ++i) sent += static_cast<char>('0' + i % 75);
        for (size_t at = 0; at < sent.size(); at += 100) {
            sim::CallerSends(sent.substr(at, 100));
            got += DrainRing();
            if (at + 100 == 1100) {
                // 1100 bytes through: both indices went round once and stand at 76.
                EXPECT_EQ(ComRxWriteIndex(), 76);
                EXPECT_EQ(ComRxReadIndex(), 76);
            }
        }
        EXPECT_EQ(got, sent);
    });
    RunCom1([] {
        SessionInfo.XonXoffEnabled = false;  // every byte value is data here
        ComOpen(1);
        for (int i = 0; i < 1024; ++i) {
            // The 1024 single bytes run through each value four times and bring both indices round
            // to 0 exactly once.
            sim::CallerSends(std::string(1, static_cast<char>(i)));
            EXPECT_EQ(ComReadByte(), static_cast<uint8_t>(i));
        }
        EXPECT_EQ(ComRxWriteIndex(), 0);
        EXPECT_EQ(ComRxReadIndex(), 0);
    });
}

// A full ring gives up nothing: the handler leaves the rest in the UART, whose full FIFO
// the line stops filling, and once the door reads, everything follows in order, an XOFF
// behind it included.
TEST(ComReadByte, AFullRingLeavesTheRestWaitingUntilTheDoorReads) {
    RunCom1([] {
        ComOpen(1);
        std::string sent;
        for (int i = 0; i < 3000; ++i) sent += static_cast<char>('a' + i % 26);
        sim::CallerSends(sent + "\x13");
        // Adding the size keeps the difference from going negative when the write index has
        // wrapped: read 1000 and write 76 give 100.
        int unread = (ComRxWriteIndex() - ComRxReadIndex() + RxBufferSize) % RxBufferSize;
        // One slot stays free because equal indices mean an empty ring, so 1024 slots hold 1023
        // bytes.
        EXPECT_EQ(unread, RxBufferSize - 1);
        EXPECT_EQ(pc::UartReceiveRoom(0), 0u);
        EXPECT_FALSE(SessionInfo.XoffReceived.load());

        std::string got;
        for (std::string more; !(more = DrainRing()).empty();) {
            got += more;
            sim::CallerSends("");  // the line fills the FIFO again as it finds room
        }
        EXPECT_EQ(got, sent);
        EXPECT_TRUE(SessionInfo.XoffReceived.load());
        sim::CallerSends("more");
        EXPECT_EQ(DrainRing(), "more");
    });
}

TEST(ComReadByte, EmptyRingGives255AndChangesNothing) {
    RunCom1([] {
        ComOpen(1);
        sim::CallerSends("ab");
        DrainRing();
        // Both indices are equal here. A read that still moved its index would pass the write
        // index and make the ring look full of old bytes.
        uint16_t read = ComRxReadIndex();
        EXPECT_EQ(ComReadByte(), 255);
        EXPECT_EQ(ComReadByte(), 255);
        EXPECT_FALSE(ComCharReady());
        EXPECT_EQ(ComRxReadIndex(), read);
        // A real FFh reads the same; only ComCharReady tells them apart.
        sim::CallerSends("\xFF");
        EXPECT_TRUE(ComCharReady());
        EXPECT_EQ(ComReadByte(), 255);
        EXPECT_FALSE(ComCharReady());
    });
}

TEST(ComCarrier, FollowsDcd) {
    RunCom1([] {
        ComOpen(1);
        EXPECT_TRUE(ComCarrier());
        sim::SetCarrier(false);
        EXPECT_FALSE(ComCarrier());
        sim::SetCarrier(true);
        EXPECT_TRUE(ComCarrier());
    });
}

// --- sending --------------------------------------------------------------------------

TEST(ComSendByte, RaisesTheModemLinesChecksCtsAndTheTransmitterAndWrites) {
    sim::Result r = RunCom1([] {
        ComOpen(1);
        pc::PortOut(0x3FC, 0x00);  // something dropped DTR, RTS and OUT2
        sim::TracePorts(true);
        ComSendByte('A');
        sim::TracePorts(false);
        EXPECT_EQ(pc::Uart(0).Mcr(), 0x0B);
    });
    // The MCR is read and raised to 0Bh, then CTS is checked in 3FEh and the transmitter in 3FDh,
    // and only then does 41h, the 'A', go to the data port.
    EXPECT_EQ(Accesses(r), "R3FC W3FC:0B R3FE R3FD W3F8:41");
    EXPECT_BYTES_EQ(r.caller, "A");
}

TEST(ComSendByte, DropsTheByteAfter2160TickChangesWithoutCtsOrTransmitter) {
    struct Case {
        const char* what;
        bool ctsLow;
        bool blocked;
        uint64_t ctsBackMs;  // 0: never
    };
    const Case cases[] = {
        {"CTS low", true, false, 0},
        {"transmitter full", false, true, 0},
        // One budget for both waits: 1000 ticks of CTS, then 1160 of a full transmitter.
        {"CTS low, then transmitter full", true, true, kTickMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = RunCom1([&] {
            ComOpen(1);
            if (c.ctsLow) sim::SetCts(false);
            if (c.blocked) sim::SetTransmitBlocked(true);
            // CTS comes back after 1000 ticks, with the transmitter still full. A fresh budget for
            // the second wait would end at 3160 ticks; the shared one ends at 2160.
            if (c.ctsBackMs) sim::At(sim::NowMs() + c.ctsBackMs, [] { sim::SetCts(true); });
            sim::TracePorts(true);
            EXPECT_EQ(TicksDuring([] { ComSendByte('A'); }), SendTimeoutTicks);
            sim::TracePorts(false);
            // The next byte gets a budget of its own.
            sim::SetCts(true);
            sim::SetTransmitBlocked(false);
            ComSendByte('B');
        });
        // 'A' must not reach the data register at all. Tracing stops before 'B' is sent, so its
        // write does not count here.
        for (const sim::Access& a : r.ports) EXPECT_FALSE(a.write && a.port == 0x3F8);
        EXPECT_BYTES_EQ(r.caller, "B");
    }
}

TEST(ComSendByte, IgnoresCtsWhenCtsFlowControlIsOff) {
    sim::Result r = RunCom1([] {
        SessionInfo.CtsFlowControl = false;
        ComOpen(1);
        sim::SetCts(false);
        EXPECT_EQ(TicksDuring([] { ComSendByte('A'); }), 0);
    });
    EXPECT_BYTES_EQ(r.caller, "A");
}

// A sysop's key lifts the XOFF as XON would, and stays in the keyboard for the door.
TEST(ComSendByte, AnXoffHoldsItWithoutLimitUntilXonAnotherByteCarrierLossOrASysopKey) {
    struct Case {
        const char* what;
        std::function<void()> release;
        std::string ring;
        bool keyWaits;
    };
    const Case cases[] = {
        {"XON", [] { sim::CallerSends("\x11"); }, "", false},
        {"another byte", [] { sim::CallerSends("x"); }, "x", false},
        {"carrier loss", [] { sim::SetCarrier(false); }, "", false},
        {"a sysop key", [] { sim::Key('k'); }, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = RunCom1([&] {
            ComOpen(1);
            sim::CallerSends("\x13");
            // Ten minutes: far past the 2160-tick budget of the other waits.
            sim::At(sim::NowMs() + 600000, c.release);
            uint64_t start = sim::NowMs();
            ComSendByte('A');
            EXPECT_GE(sim::NowMs() - start, 600000u);
            EXPECT_EQ(DrainRing(), c.ring);
            EXPECT_EQ(pc::KeyPressed(), c.keyWaits);
            if (c.keyWaits) {
                // Lifted, not only passed: what follows goes without waiting.
                EXPECT_EQ(TicksDuring([] { ComSendByte('B'); }), 0);
                EXPECT_EQ(pc::ReadKey(), 'k');
            }
        });
        EXPECT_BYTES_EQ(r.caller, c.keyWaits ? "AB" : "A");
    }
}

// Once the session is ending, the caller's XOFF holds nothing: what it would hold is
// dropped, and what comes after XON goes out as before.
TEST(ComSendByte, AtTheSessionsEndAnXoffDropsInsteadOfHolding) {
    sim::Result r = RunCom1([] {
        ComOpen(1);
        ComSendByte('A');
        ComSessionEnding();
        // The ending alone stops nothing, so B still goes. C meets the XOFF and is dropped without
        // a tick of waiting, and D goes after the XON, which makes "ABD".
        ComSendByte('B');
        sim::CallerSends("\x13");
        EXPECT_EQ(TicksDuring([] { ComSendByte('C'); }), 0);
        sim::CallerSends("\x11");
        ComSendByte('D');
    });
    EXPECT_BYTES_EQ(r.caller, "ABD");
}

TEST(ComSendByte, AnXoffDoesNotHoldWithoutCarrierOrWithXonXoffOff) {
    sim::Result noCarrier = RunCom1([] {
        ComOpen(1);
        // The XOFF arrives while the carrier is still up, so it is already in force when the
        // carrier goes; the send must then pass at once.
        sim::CallerSends("\x13");
        sim::SetCarrier(false);
        EXPECT_EQ(TicksDuring([] { ComSendByte('A'); }), 0);
    });
    EXPECT_EQ(noCarrier.caller, "A");

    sim::Result off = RunCom1([] {
        SessionInfo.XonXoffEnabled = false;
        ComOpen(1);
        sim::CallerSends("\x13");
        EXPECT_EQ(TicksDuring([] { ComSendByte('A'); }), 0);
        EXPECT_EQ(DrainRing(), "\x13");
    });
    EXPECT_EQ(off.caller, "A");
}

}  // namespace

// --- sending in bursts ----------------------------------------------------------------

// What reaches the caller, and when, is that of one ComSendByte after another, whatever
// holds the line up: each burst waits as a byte waits, and a byte that cannot go in time
// is dropped alone.
TEST(ComSendBytes, SendsWhatComSendByteSendsOneAfterAnotherWhateverHoldsTheLine) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
    };
    const Case cases[] = {{"nothing", [] {}},
                          {"CTS low for good", [] { sim::SetCts(false); }},
                          {"CTS low for a while",
                           [] {
                               sim::SetCts(false);
                               // About 3000 ticks, longer than one byte's budget: the first byte
                               // is dropped after 2160, and the second goes after some 840 more.
                               sim::At(sim::NowMs() + 3 * kTickMs, [] { sim::SetCts(true); });
                           }},
                          {"the transmitter full for a while",
                           [] {
                               sim::SetTransmitBlocked(true);
                               // About 500 ticks, inside the budget, so this case delays the text
                               // without losing a byte.
                               sim::At(sim::NowMs() + kTickMs / 2,
                                       [] { sim::SetTransmitBlocked(false); });
                           }},
                          {"XOFF until XON",
                           [] {
                               sim::CallerSends("\x13");
                               sim::At(sim::NowMs() + 600000, [] { sim::CallerSends("\x11"); });
                           }},
                          {"XOFF at the session's end", [] {
                               ComSessionEnding();
                               sim::CallerSends("\x13");
                               // This XON comes too late for the text: bytes that meet an XOFF at
                               // the session's end are dropped at once, not held for ten minutes.
                               sim::At(sim::NowMs() + 600000, [] { sim::CallerSends("\x11"); });
                           }}};
    const std::string text = "A line of forty bytes, sent in bursts.\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string received[2];
        uint16_t ticks[2] = {};
        for (int burst = 0; burst < 2; ++burst) {
            sim::Result r = RunCom1([&] {
                ComOpen(1);
                c.setUp();
                // With CTS low for good, 40 bytes at 2160 ticks each make 86400, more than 16 bits
                // hold. Both ways wrap to the same 20864, so they can still be compared.
                ticks[burst] = TicksDuring([&] {
                    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
                    if (burst) {
                        ComSendBytes(bytes, static_cast<int16_t>(text.size()));
                    } else {
                        for (uint8_t b : text) ComSendByte(b);
                    }
                });
            });
            received[burst] = r.caller;
        }
        EXPECT_EQ(received[1], received[0]);
        EXPECT_EQ(ticks[1], ticks[0]);
    }
}

// With FIFOs on, a burst is sixteen bytes after one round of waits (the FIFO is checked
// for once); with them off, each byte waits for the transmitter again.
TEST(ComSendBytes, FillsTheTransmitFifoAfterEachWait) {
    const std::string wait = "R3FC W3FC:0B R3FE R3FD";
    auto writes = [](const std::string& bytes) {
        std::string text;
        char piece[16];
        for (char c : bytes) {
            std::snprintf(piece, sizeof piece, " W3F8:%02X", static_cast<uint8_t>(c));
            text += piece;
        }
        return text;
    };
    const std::string text = "0123456789abcdefXYZ";
    sim::Result fifo = RunCom1([&] {
        ComOpen(1);
        sim::TracePorts(true);
        ComSendBytes(reinterpret_cast<const uint8_t*>(text.data()), 19);
    });
    // R3FA, the check for the FIFOs, appears in the first round only. The nineteen bytes split
    // into sixteen and three, and the second burst repeats just the modem line, CTS and
    // transmitter accesses.
    EXPECT_EQ(Accesses(fifo),
              wait + " R3FA" + writes(text.substr(0, 16)) + " " + wait + writes(text.substr(16)));
    EXPECT_EQ(fifo.caller, text);

    sim::Result single = RunCom1([&] {
        ComOpen(1);
        // With the FIFOs turned off here, three bytes take three full rounds, and no R3FA is
        // expected among them.
        ComSetFifo(0);
        sim::TracePorts(true);
        ComSendBytes(reinterpret_cast<const uint8_t*>(text.data()), 3);
    });
    EXPECT_EQ(Accesses(single),
              wait + writes("0") + " " + wait + writes("1") + " " + wait + writes("2"));
    EXPECT_EQ(single.caller, "012");
}
