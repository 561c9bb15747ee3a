// IRQs from the UARTs through the two 8259s to the handlers: masking, the interrupt
// flag, OUT2, end-of-interrupt, cascade, priority, and the port bus around them.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "platform/Line.h"
#include "platform/PortBus.h"
#include "platform/sim/Sim.h"
#include "tests/support/ByteStreams.h"

namespace {

// Runs short programs under sim::Run and checks how bytes, registers and interrupts behave when
// reached through pc::PortIn and pc::PortOut. A program installs a handler, sets up the UART and
// the interrupt controllers, and lets the simulated caller or a helper thread supply bytes; the
// handlers leave their trace in shared globals. Those globals change inside the run, so programs
// hand results out with sim::Report and the test body compares them through r.Value afterwards.
// Order matters: a vector has to be in place before its IRQ can arrive, and a handler that omits
// the end-of-interrupt blocks the next one.
constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCom2 = 0x2F8;

std::string handled;  // which handlers ran, in order, inside the child
// Cleared by one test to leave IRQ 4 in service after Com1Handler returns; the other handlers send
// their end-of-interrupt regardless.
bool endOfInterrupt = true;

// Empties the receiver before ending the interrupt, because one interrupt can stand for several
// bytes when the FIFO is on. Bit 0 of the line status says a byte is ready, so entering with
// nothing to read is harmless.
void Com1Handler() {
    while (pc::PortIn(kCom1 + 5) & 0x01) handled += static_cast<char>(pc::PortIn(kCom1));
    if (endOfInterrupt) pc::PortOut(0x20, 0x20);
}

// Leaves a fixed mark instead of a received byte, so that in a string such as "2c" the '2' shows
// when IRQ 3 ran relative to COM1's data.
void Com2Handler() {
    handled += '2';
    pc::PortIn(kCom2 + 2);  // acknowledges the transmitter interrupt
    pc::PortOut(0x20, 0x20);
}

// An IRQ from the second controller is in service at both, so both need an end-of-interrupt.
// Without the write to A0h later slave IRQs of the same line would be held back; without the one
// to 20h the cascade input would be.
void SlaveHandler() {
    while (pc::PortIn(kCom1 + 5) & 0x01) handled += static_cast<char>(pc::PortIn(kCom1));
    pc::PortOut(0xA0, 0x20);
    pc::PortOut(0x20, 0x20);
}

// COM1 set up as the door's driver does: handler at 0Ch, IRQ 4 unmasked, OUT2, RDA.
void OpenCom1() {
    pc::SetVector(0x0C, &Com1Handler);
    // 0Bh is DTR, RTS and OUT2 (1 + 2 + 8); without the 8 the UART's request does not reach the
    // controller.
    pc::PortOut(kCom1 + 4, 0x0B);
    pc::PortOut(kCom1 + 1, 0x01);
    // Read, change, write back, so that only bit 4 changes: the power-on B8h becomes A8h.
    pc::PortOut(0x21, pc::PortIn(0x21) & ~0x10);
}

TEST(PortBus, PowerOnState) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        // A set bit masks its line. B8h is 1011 1000, so bits 0, 1, 2 and 6 are open while COM2's
        // bit 3 and COM1's bit 4 are closed, which is why the tests clear a bit before they expect
        // a UART interrupt.
        EXPECT_EQ(pc::PortIn(0x21), 0xB8) << "timer, keyboard, cascade and floppy unmasked";
        EXPECT_EQ(pc::PortIn(0xA1), 0xFF);
        EXPECT_EQ(pc::PortIn(0x300), 0xFF) << "nothing at an unconnected port";
        // 01h is the "nothing pending" code, and 60h in the line status below is both
        // transmitter-empty bits.
        EXPECT_EQ(pc::PortIn(kCom1 + 2), 0x01);
        EXPECT_EQ(pc::PortIn(kCom1 + 5) & 0x60, 0x60);
        EXPECT_TRUE(pc::InterruptsEnabled());
        const int standard[] = {4, 3, 4, 3};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pc::UartIrqLine(i), standard[i]);
    });
    EXPECT_TRUE(r.returned);
}

TEST(PortBus, EveryVectorStartsWithAHandlerOfItsOwn) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        // Equal addresses collapse in the set, so a size of 256 proves that no two vectors share a
        // default handler.
        std::set<pc::InterruptHandler> seen;
        for (int v = 0; v < 256; ++v) {
            pc::InterruptHandler h = pc::GetVector(static_cast<uint8_t>(v));
            // A failed ASSERT returns from the lambda only, not from the test body.
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h, pc::DefaultVector(static_cast<uint8_t>(v)));
            seen.insert(h);
        }
        EXPECT_EQ(seen.size(), 256u);
        pc::SetVector(0x0C, &Com1Handler);
        EXPECT_EQ(pc::GetVector(0x0C), &Com1Handler);
    });
    EXPECT_TRUE(r.returned);
}

// Runs from '0' to 'z' (48 + 74 = 122) and starts over at byte 75. The period is no multiple of
// the 16-byte FIFO, so losing or swapping one FIFO load shows up as a mismatch.
std::string Numbered(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>('0' + i % 75);
    return bytes;
}

TEST(PortBus, ReceivedBytesRunTheHandlerAtOnce) {
    // 00h runs without FIFOs, C1h with them and a trigger level of 14. The two bytes of "hi" stay
    // below that level, so with C1h they depend on the character time-out to reach the handler.
    for (uint8_t fcr : {0x00, 0xC1}) {
        SCOPED_TRACE(fcr);
        sim::Result r = sim::Run(sim::Setup{}, [fcr] {
            OpenCom1();
            pc::PortOut(kCom1 + 2, fcr);
            sim::CallerSends("hi");
            sim::Report("two", handled);
            sim::CallerSends(Numbered(2000));
            // The handler keeps appending to the same string, so the first two characters are
            // still "hi" and are skipped.
            sim::Report("many", handled.substr(2));
        });
        EXPECT_EQ(r.Value("two"), "hi");
        EXPECT_EQ(r.Value("many"), Numbered(2000)) << "all of them, in order";
    }
}

// Each of these keeps the byte from reaching the handler until it is put right.
TEST(PortBus, InterruptNeedsFlagMaskOut2AndEnable) {
    struct Case {
        const char* name;
        void (*block)();
        void (*unblock)();
    };
    // Each unblock undoes just its own block. For OUT2, 03h keeps DTR and RTS on and differs from
    // 0Bh in the OUT2 bit alone.
    const Case cases[] = {
        {"interrupts disabled", [] { pc::DisableInterrupts(); }, [] { pc::EnableInterrupts(); }},
        {"IRQ masked", [] { pc::PortOut(0x21, pc::PortIn(0x21) | 0x10); },
         [] { pc::PortOut(0x21, pc::PortIn(0x21) & ~0x10); }},
        {"OUT2 off", [] { pc::PortOut(kCom1 + 4, 0x03); }, [] { pc::PortOut(kCom1 + 4, 0x0B); }},
        {"receive interrupt off", [] { pc::PortOut(kCom1 + 1, 0x00); },
         [] { pc::PortOut(kCom1 + 1, 0x01); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Result r = sim::Run(sim::Setup{}, [&c] {
            OpenCom1();
            c.block();
            sim::CallerSends("x");
            sim::Report("blocked", handled);
            // Lifting the block has to deliver the waiting byte by itself: nothing else touches
            // the ports before the next report.
            c.unblock();
            sim::Report("after", handled);
        });
        EXPECT_EQ(r.Value("blocked"), "");
        EXPECT_EQ(r.Value("after"), "x");
    }
}

TEST(PortBus, InServiceBlocksUntilEndOfInterrupt) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        OpenCom1();
        endOfInterrupt = false;
        sim::CallerSends("a");
        // IRQ 4 is still in service from "a", so this byte raises a request that has to wait.
        sim::CallerSends("b");
        sim::Report("before", handled);
        // Both reports use the name "isr". This one can only be 0 or 1, so the check against 16
        // (bit 4, IRQ 4) is met by the later report, made after the in-service register was
        // selected.
        sim::Report("isr", std::to_string(pc::PortIn(0x20) == 0 ? 0 : 1));
        pc::PortOut(0x20, 0x0B);  // read ISR next
        sim::Report("isr", std::to_string(pc::PortIn(0x20)));
        // Set before the write below, because the handler for "b" runs during that write and must
        // end its own interrupt.
        endOfInterrupt = true;
        pc::PortOut(0x20, 0x20);
        sim::Report("after", handled);
    });
    EXPECT_EQ(r.Value("before"), "a");
    EXPECT_EQ(r.Value("isr"), std::to_string(0x10));
    EXPECT_EQ(r.Value("after"), "ab");
}

TEST(PortBus, LowerIrqLineIsServedFirst) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        OpenCom1();
        pc::SetVector(0x0B, &Com2Handler);
        pc::PortOut(0x21, pc::PortIn(0x21) & ~0x08);
        // Both requests have to be pending before either is served; otherwise "c" would be handled
        // on arrival and priority would decide nothing.
        pc::DisableInterrupts();
        sim::CallerSends("c");         // IRQ 4
        pc::PortOut(kCom2 + 4, 0x08);  // OUT2
        // The transmitter is already empty, so enabling its interrupt raises the request without a
        // byte being sent.
        pc::PortOut(kCom2 + 1, 0x02);  // transmitter empty: IRQ 3
        pc::EnableInterrupts();
        sim::Report("handled", handled);
    });
    EXPECT_EQ(r.Value("handled"), "2c");
}

TEST(PortBus, SlaveIrqGoesThroughTheCascade) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        pc::SetUartIrqLine(0, 10);
        // IRQ 10 is input 2 of the slave, whose vectors start at 70h: 70h + 2 = 72h.
        pc::SetVector(0x72, &SlaveHandler);
        pc::PortOut(kCom1 + 4, 0x0B);
        pc::PortOut(kCom1 + 1, 0x01);
        sim::CallerSends("m");
        sim::Report("masked", handled);
        // Opens input 2 of the slave (FFh becomes FBh). The master's cascade bit is already open
        // at power-on, so "m" is delivered here.
        pc::PortOut(0xA1, pc::PortIn(0xA1) & ~0x04);
        sim::Report("unmasked", handled);
        sim::CallerSends("n");
        sim::Report("again", handled);
        pc::PortOut(0x21, pc::PortIn(0x21) | 0x04);  // cascade masked at the master
        sim::CallerSends("o");
        sim::Report("cascade masked", handled);
    });
    EXPECT_EQ(r.Value("masked"), "");
    EXPECT_EQ(r.Value("unmasked"), "m");
    EXPECT_EQ(r.Value("again"), "mn") << "both controllers got their end-of-interrupt";
    EXPECT_EQ(r.Value("cascade masked"), "mn");
}

TEST(PortBus, UnclaimedIrqEndsWithoutBlockingOthers) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        // COM1's IRQ arrives at the default handler of 0Ch, which ends it.
        pc::PortOut(kCom1 + 4, 0x0B);
        pc::PortOut(kCom1 + 1, 0x01);
        pc::PortOut(0x21, pc::PortIn(0x21) & ~0x10);
        sim::CallerSends("z");
        // Selects the in-service register for the next read. Had the default handler not ended IRQ
        // 4, that read would give 16 instead of 0.
        pc::PortOut(0x20, 0x0B);
        sim::Report("isr", std::to_string(pc::PortIn(0x20)));
    });
    EXPECT_EQ(r.Value("isr"), "0");
}

TEST(PortBus, ControllerInitialisationMovesTheVectors) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        pc::SetVector(0x54, &Com1Handler);
        // After ICW1 the controller takes the next three writes to 21h as ICW2 to ICW4, in that
        // order; only then does 21h mean the mask again. With base 50h, IRQ 4 arrives at 54h.
        pc::PortOut(0x20, 0x11);  // ICW1 with ICW4
        pc::PortOut(0x21, 0x50);  // ICW2: base 50h
        pc::PortOut(0x21, 0x04);  // ICW3
        pc::PortOut(0x21, 0x01);  // ICW4
        EXPECT_EQ(pc::PortIn(0x21), 0x00) << "initialisation clears the mask";
        // Opens IRQ 4 alone; the cleared mask had left every line open.
        pc::PortOut(0x21, 0xEF);
        pc::PortOut(kCom1 + 4, 0x0B);
        pc::PortOut(kCom1 + 1, 0x01);
        sim::CallerSends("v");
        sim::Report("handled", handled);
    });
    EXPECT_EQ(r.Value("handled"), "v");
}

TEST(PortBus, CgaPorts) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        // The count of three checked below is the two status reads and the one mode write that
        // follow this call.
        sim::TracePorts(true);
        uint8_t a = pc::PortIn(0x3DA) & 0x08;
        uint8_t b = pc::PortIn(0x3DA) & 0x08;
        EXPECT_NE(a, b) << "retrace toggles on every read";
        pc::PortOut(0x3D8, 0x25);
        EXPECT_EQ(pc::CgaModeControlWritten(), 0x25);
    });
    // Stops the test here on a wrong count, since the lines below index the vector.
    ASSERT_EQ(r.ports.size(), 3u);
    EXPECT_FALSE(r.ports[0].write);
    EXPECT_EQ(r.ports[0].port, 0x3DA);
    EXPECT_TRUE(r.ports[2].write);
    EXPECT_EQ(r.ports[2].port, 0x3D8);
    EXPECT_EQ(r.ports[2].value, 0x25);
}

TEST(PortBus, CallerLineSeesDtrRtsSpeedAndBytes) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        EXPECT_FALSE(sim::CallerDtr());
        // DLAB turns offsets 0 and 1 into the divisor: 115200 / 48 = 2400. Writing 03h afterwards
        // clears it, so that 'o' and 'k' go to the transmitter and not into the divisor.
        pc::PortOut(kCom1 + 3, 0x80);
        pc::PortOut(kCom1 + 0, 48);
        pc::PortOut(kCom1 + 1, 0);
        pc::PortOut(kCom1 + 3, 0x03);
        pc::PortOut(kCom1 + 4, 0x0B);
        pc::PortOut(kCom1, 'o');
        pc::PortOut(kCom1, 'k');
        sim::Report("dtr", sim::CallerDtr() ? "on" : "off");
        sim::Report("rts", sim::CallerRts() ? "on" : "off");
        sim::Report("bps", std::to_string(sim::CallerBitsPerSecond()));
        sim::Report("lcr", std::to_string(sim::CallerLineControl()));
        // 09h drops RTS and keeps DTR and OUT2.
        pc::PortOut(kCom1 + 4, 0x09);
        sim::Report("rts after", sim::CallerRts() ? "on" : "off");
    });
    EXPECT_TRUE(r.lineOpened);
    EXPECT_BYTES_EQ(r.caller, "ok");
    EXPECT_EQ(r.Value("dtr"), "on");
    EXPECT_EQ(r.Value("rts"), "on");
    EXPECT_EQ(r.Value("bps"), "2400");
    EXPECT_EQ(r.Value("lcr"), "3");
    EXPECT_EQ(r.Value("rts after"), "off");
}

TEST(PortBus, CarrierAndCtsReachTheModemStatus) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        // B0h is DCD, DSR and CTS. Reading the register clears its delta bits, so each later read
        // shows only the change made just before it.
        EXPECT_EQ(pc::PortIn(kCom1 + 6) & 0xB0, 0xB0);
        sim::SetCarrier(false);
        EXPECT_EQ(pc::PortIn(kCom1 + 6), 0x20 | 0x10 | 0x08) << "DCD gone, with its delta";
        sim::SetCts(false);
        EXPECT_EQ(pc::PortIn(kCom1 + 6), 0x20 | 0x01);
    });
    EXPECT_TRUE(r.returned);
}

TEST(PortBus, PortWithoutALineHasNoModemInputs) {
    sim::Setup s;
    // Gives the caller's line to COM2, which leaves COM1 without one.
    s.callerPort = 2;
    sim::Result r = sim::Run(s, [] {
        EXPECT_EQ(pc::PortIn(kCom1 + 6), 0x00);
        EXPECT_EQ(pc::PortIn(kCom2 + 6) & 0xB0, 0xB0);
        pc::PortOut(kCom1, 'n');
        EXPECT_EQ(pc::PortIn(kCom1 + 5) & 0x60, 0x60) << "bytes to nowhere still leave";
    });
    EXPECT_BYTES_EQ(r.caller, "");
}

TEST(PortBus, BlockedTransmitterHoldsTheByte) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        sim::SetTransmitBlocked(true);
        EXPECT_EQ(pc::PortIn(kCom1 + 5) & 0x20, 0);
        // Written although the status says there is no room: the byte must be kept, not dropped.
        pc::PortOut(kCom1, 'q');
        sim::Report("while blocked", sim::CallerReceived());
        sim::SetTransmitBlocked(false);
        EXPECT_EQ(pc::PortIn(kCom1 + 5) & 0x20, 0x20);
    });
    EXPECT_EQ(r.Value("while blocked"), "");
    EXPECT_BYTES_EQ(r.caller, "q");
}

// The mask removes the FIFO bits from the identification, and the read itself acknowledges the
// transmitter interrupt.
void TransmitterHandler() {
    if ((pc::PortIn(kCom1 + 2) & 0x0F) == 0x02) handled += 'T';
    pc::PortOut(0x20, 0x20);
}

// The room a waiting byte finds at a status read moves it out and empties the
// transmitter: its interrupt runs at that read, not at some later access.
TEST(PortBus, TransmitterEmptiedAtAStatusReadInterruptsAtOnce) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        pc::SetVector(0x0C, &TransmitterHandler);
        pc::PortOut(kCom1 + 4, 0x0B);
        pc::PortOut(0x21, pc::PortIn(0x21) & ~0x10);
        // Blocked before the interrupt is enabled: an empty transmitter would raise its request at
        // once and put a 'T' into "before".
        sim::SetTransmitBlocked(true);
        pc::PortOut(kCom1 + 1, 0x02);
        pc::PortOut(kCom1, 'q');
        sim::SetTransmitBlocked(false);
        sim::Report("before", handled);
        pc::PortIn(kCom1 + 5);
        sim::Report("after", handled);
    });
    EXPECT_EQ(r.Value("before"), "");
    EXPECT_EQ(r.Value("after"), "T");
    EXPECT_BYTES_EQ(r.caller, "q");
}

TEST(PortBus, QueuedCallerBytesFollowAsTheFifoDrains) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        pc::PortOut(kCom1 + 2, 0xC1);
        // More than the FIFO's 16 bytes, so at least 24 have to wait outside the UART until reads
        // make room. The loop ends only when all 40 have come.
        sim::CallerSends(std::string(40, 'r'));
        std::string got;
        // Polling the line status is where the simulated caller keeps up.
        while (got.size() < 40) {
            if (pc::PortIn(kCom1 + 5) & 0x01) got += static_cast<char>(pc::PortIn(kCom1));
        }
        sim::Report("got", got);
    });
    EXPECT_EQ(r.Value("got"), std::string(40, 'r'));
}

// A thread other than the main line's (a host line's helper) delivers interrupts: a handler
// never runs while the main line has interrupts disabled.
std::atomic<bool> mainDisabled{false};
// Counts handler entries that found the main line's flag set; one is enough to fail the test.
std::atomic<int> overlaps{0};
std::atomic<int> threadHandled{0};

void ThreadedHandler() {
    if (mainDisabled) ++overlaps;
    while (pc::PortIn(kCom1 + 5) & 0x01) {
        pc::PortIn(kCom1);
        ++threadHandled;
    }
    pc::PortOut(0x20, 0x20);
}

TEST(PortBus, HandlerOnAnotherThreadWaitsForTheMainLine) {
    sim::Setup s;
    s.callerPort = 0;
    sim::Result r = sim::Run(s, [] {
        pc::SetVector(0x0C, &ThreadedHandler);
        pc::PortOut(kCom1 + 4, 0x0B);
        pc::PortOut(kCom1 + 1, 0x01);
        pc::PortOut(0x21, pc::PortIn(0x21) & ~0x10);
        std::atomic<bool> stop{false};
        // Offers one byte at a time and retries while the UART takes none, so all 300 are accepted
        // before stop is set.
        std::thread line([&] {
            uint8_t byte = 'x';
            for (int i = 0; i < 300; ++i) {
                while (pc::UartReceive(0, &byte, 1) == 0) std::this_thread::yield();
            }
            stop = true;
        });
        while (!stop) {
            pc::DisableInterrupts();
            // Set after disabling and cleared before enabling, so the flag is true only while
            // interrupts are off. In the other order a permitted handler run would count as an
            // overlap.
            mainDisabled = true;
            for (int i = 0; i < 50; ++i) pc::PortIn(kCom1 + 7);  // not a poll: no idle sleep
            mainDisabled = false;
            pc::EnableInterrupts();
        }
        // The thread holds references to locals of this lambda, so it has to finish before they go
        // out of scope.
        line.join();
        sim::Report("overlaps", std::to_string(overlaps.load()));
        sim::Report("handled", std::to_string(threadHandled.load()));
    });
    EXPECT_EQ(r.Value("overlaps"), "0");
    EXPECT_EQ(r.Value("handled"), "300");
}

}  // namespace
