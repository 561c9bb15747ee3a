// The 16550A model on its own: divisor latch, interrupt identification and priorities,
// FIFO trigger levels, modem status deltas, OUT2, and what goes to the line.
#include <gtest/gtest.h>

#include <string>

#include "platform/Uart16550.h"

namespace {

using namespace pc::uart;

void Give(pc::Uart16550& u, const std::string& bytes) {
    u.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(Uart16550, DivisorLatchSharesOffsetsZeroAndOne) {
    pc::Uart16550 u;
    u.Write(kIer, IER_RDA);
    u.Write(kLcr, LCR_DLAB | 0x03);
    u.Write(kThr, 0x30);
    u.Write(kIer, 0x01);
    EXPECT_EQ(u.Read(kRbr), 0x30);
    EXPECT_EQ(u.Read(kIer), 0x01);
    uint32_t bps = 0;
    uint8_t framing = 0;
    EXPECT_FALSE(u.TakeSpeed(&bps, &framing)) << "the line hears nothing while DLAB is set";

    u.Write(kLcr, 0x03);
    EXPECT_EQ(u.Divisor(), 0x0130);
    EXPECT_EQ(u.Read(kIer), IER_RDA) << "IER untouched by the divisor writes";
    ASSERT_TRUE(u.TakeSpeed(&bps, &framing));
    EXPECT_EQ(bps, 115200u / 0x130);
    EXPECT_EQ(framing, 0x03);
    u.Write(kLcr, 0x03);
    EXPECT_FALSE(u.TakeSpeed(&bps, &framing)) << "no change, no new speed";
}

TEST(Uart16550, ZeroDivisorGivesSpeedZero) {
    pc::Uart16550 u;
    u.Write(kLcr, LCR_DLAB);
    u.Write(kLcr, 0x1A);
    uint32_t bps = 1;
    uint8_t framing = 0;
    ASSERT_TRUE(u.TakeSpeed(&bps, &framing));
    EXPECT_EQ(bps, 0u);
    EXPECT_EQ(framing, 0x1A);
}

TEST(Uart16550, InterruptIdentificationInPriorityOrder) {
    pc::Uart16550 u;
    u.SetModemInputs(MSR_CTS | MSR_DSR | MSR_DCD);
    u.Write(kMcr, MCR_OUT2);
    u.Write(kIer, IER_RDA | IER_THRE | IER_MS);
    u.SetModemInputs(MSR_CTS | MSR_DSR);  // carrier drops: a delta
    Give(u, "A");

    EXPECT_EQ(u.Read(kIir), IIR_RDA);
    EXPECT_TRUE(u.IrqAsserted());
    EXPECT_EQ(u.Read(kRbr), 'A');
    EXPECT_EQ(u.Read(kIir), IIR_THRE);
    EXPECT_EQ(u.Read(kIir), IIR_MS) << "reading IIR acknowledged the transmitter";
    EXPECT_EQ(u.Read(kMsr), MSR_CTS | MSR_DSR | MSR_DDCD);
    EXPECT_EQ(u.Read(kIir), IIR_NO_INT);
    EXPECT_FALSE(u.IrqAsserted());
}

TEST(Uart16550, WritingThrRaisesTheTransmitterInterruptAgain) {
    pc::Uart16550 u;
    u.Write(kIer, IER_THRE);
    EXPECT_EQ(u.Read(kIir), IIR_THRE);
    EXPECT_EQ(u.Read(kIir), IIR_NO_INT);
    u.Write(kThr, 'x');
    EXPECT_EQ(u.Read(kIir), IIR_THRE);
}

TEST(Uart16550, FifoTriggerLevelsAndTimeOut) {
    struct Case {
        uint8_t fcr;
        int trigger;
    };
    const Case cases[] = {{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        pc::Uart16550 u;
        u.Write(kIer, IER_RDA);
        u.Write(kFcr, c.fcr);
        EXPECT_EQ(u.TriggerLevel(), c.trigger);
        EXPECT_EQ(u.ReceiveRoom(), 16u);
        Give(u, std::string(static_cast<size_t>(c.trigger - 1), 'a'));
        if (c.trigger > 1) {
            // Below the trigger the character time-out reports the bytes.
            EXPECT_EQ(u.Read(kIir), IIR_FIFO_ON | IIR_CTI);
            EXPECT_EQ(u.Read(kIir) & 0x07, IIR_RDA) << "the driver tests bits 0-2 only";
        }
        Give(u, "b");
        EXPECT_EQ(u.Read(kIir), IIR_FIFO_ON | IIR_RDA);
    }
}

TEST(Uart16550, FifoHoldsSixteenAndComesOutInOrder) {
    pc::Uart16550 u;
    u.Write(kFcr, 0xC1);
    std::string sent = "0123456789abcdefXYZ";
    EXPECT_EQ(u.Receive(reinterpret_cast<const uint8_t*>(sent.data()), sent.size()), 16u);
    EXPECT_EQ(u.ReceiveRoom(), 0u);
    std::string got;
    while (u.Read(kLsr) & LSR_DR) got += static_cast<char>(u.Read(kRbr));
    EXPECT_EQ(got, sent.substr(0, 16));
}

TEST(Uart16550, FifoControlClearsAndSwitches) {
    pc::Uart16550 u;
    EXPECT_EQ(u.ReceiveRoom(), 1u) << "without FIFOs one byte at a time";
    Give(u, "ab");
    EXPECT_EQ(u.ReceivedCount(), 1);
    u.Write(kFcr, 0xC1);
    EXPECT_EQ(u.ReceivedCount(), 0) << "switching the FIFOs on empties them";
    Give(u, "abc");
    u.Write(kFcr, 0xC1);
    EXPECT_EQ(u.ReceivedCount(), 3) << "the same setting again keeps the bytes";
    u.Write(kFcr, 0xC1 | FCR_CLEAR_RX);
    EXPECT_EQ(u.ReceivedCount(), 0);
    EXPECT_EQ(u.Fcr(), 0xC1) << "clear bits do not stay";
    u.Write(kFcr, 0x00);
    EXPECT_FALSE(u.FifoEnabled());
    EXPECT_EQ(u.Read(kIir) & IIR_FIFO_ON, 0);
}

TEST(Uart16550, ModemStatusDeltasClearOnRead) {
    pc::Uart16550 u;
    u.SetModemInputs(MSR_CTS | MSR_DSR | MSR_DCD | MSR_RI);
    EXPECT_EQ(u.Read(kMsr), MSR_CTS | MSR_DSR | MSR_DCD | MSR_RI) << "no delta at first sight";
    u.SetModemInputs(MSR_DSR);  // CTS, DCD and RI fall
    EXPECT_EQ(u.Read(kMsr), MSR_DSR | MSR_DCTS | MSR_DDCD | MSR_TERI);
    EXPECT_EQ(u.Read(kMsr), MSR_DSR);
    u.SetModemInputs(MSR_DSR | MSR_RI);  // ring rising is no trailing edge
    EXPECT_EQ(u.Read(kMsr), MSR_DSR | MSR_RI);
}

TEST(Uart16550, Out2GatesTheInterruptLine) {
    pc::Uart16550 u;
    u.Write(kIer, IER_RDA);
    Give(u, "x");
    EXPECT_EQ(u.Read(kIir), IIR_RDA);
    EXPECT_FALSE(u.IrqAsserted());
    u.Write(kMcr, MCR_OUT2);
    EXPECT_TRUE(u.IrqAsserted());
    u.Write(kMcr, MCR_DTR | MCR_RTS);
    EXPECT_FALSE(u.IrqAsserted());
}

TEST(Uart16550, TransmitWaitsForRoomWithoutLosingTheByte) {
    pc::Uart16550 u;
    uint8_t byte = 0;
    u.SetTransmitSpace(kUnboundedSpace);
    EXPECT_EQ(u.Read(kLsr) & (LSR_THRE | LSR_TEMT), LSR_THRE | LSR_TEMT);
    u.Write(kThr, 'a');
    ASSERT_TRUE(u.TakeTransmit(&byte));
    EXPECT_EQ(byte, 'a');

    u.SetTransmitSpace(0);
    EXPECT_EQ(u.Read(kLsr) & LSR_THRE, 0);
    u.Write(kThr, 'b');
    EXPECT_FALSE(u.TakeTransmit(&byte));
    u.SetTransmitSpace(kUnboundedSpace);
    ASSERT_TRUE(u.TakeTransmit(&byte));
    EXPECT_EQ(byte, 'b');
    EXPECT_FALSE(u.TakeTransmit(&byte));
}

std::string Shifted(pc::Uart16550& u) {
    uint8_t bytes[64];
    size_t count = u.TakeTransmitted(bytes, sizeof bytes);
    return std::string(reinterpret_cast<char*>(bytes), count);
}

// With FIFOs on, bytes the line has no space for wait in a 16-byte transmit FIFO and go
// out in order as space comes; THRE reads set only once none waits and the line has room.
TEST(Uart16550, TransmitFifoHoldsSixteenBytesUntilTheLineHasSpace) {
    pc::Uart16550 u;
    u.Write(kFcr, 0xC1);
    u.SetTransmitSpace(3);
    for (char c : std::string("abcdefghijklmnopqrst")) u.Write(kThr, static_cast<uint8_t>(c));
    EXPECT_EQ(Shifted(u), "abc");
    EXPECT_EQ(u.TransmitWaiting(), 16);
    EXPECT_EQ(u.Read(kLsr) & LSR_THRE, 0);
    u.SetTransmitSpace(10);
    EXPECT_EQ(Shifted(u), "defghijklm");
    EXPECT_EQ(u.Read(kLsr) & LSR_THRE, 0) << "six still wait";
    u.SetTransmitSpace(kUnboundedSpace);
    EXPECT_EQ(Shifted(u), "nopqrt") << "the last place was written again by s and t";
    EXPECT_EQ(u.Read(kLsr) & (LSR_THRE | LSR_TEMT), LSR_THRE | LSR_TEMT);

    // Without FIFOs the holding register alone waits.
    u.Write(kFcr, 0x00);
    u.SetTransmitSpace(0);
    u.Write(kThr, 'x');
    u.Write(kThr, 'y');
    EXPECT_EQ(u.TransmitWaiting(), 1);
    u.SetTransmitSpace(kUnboundedSpace);
    EXPECT_EQ(Shifted(u), "y");
}

// A run written to THR at once leaves the part as the same bytes written one by one: what
// goes out, what waits, what THRE and IIR show, and what follows once space comes.
TEST(Uart16550, ARunWrittenToThrActsAsItsBytesOneByOne) {
    const struct {
        const char* name;
        bool fifo;
        size_t space;        // the line's space before the run
        std::string before;  // written byte by byte first
        std::string run;
        bool divisorLatch;
    } cases[] = {
        {"all fits", true, kUnboundedSpace, "", "0123456789abcdef", false},
        {"space for part", true, 5, "", "0123456789abcdef", false},
        {"no space", true, 0, "", "0123456789", false},
        {"behind waiting bytes", true, 2, "xyz", "0123456789", false},
        {"past the FIFO", true, 0, "", "0123456789abcdefghij", false},
        {"holding register alone", false, 1, "", "abc", false},
        {"space used up exactly", true, 4, "", "abcd", false},
        {"into the divisor latch", true, kUnboundedSpace, "", "\x30\x01", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Uart16550 bytes, run;
        for (pc::Uart16550* u : {&bytes, &run}) {
            u->Write(kMcr, MCR_OUT2);
            u->Write(kIer, IER_THRE);
            if (c.fifo) u->Write(kFcr, 0xC1);
            if (c.divisorLatch) u->Write(kLcr, LCR_DLAB | 0x03);
            u->SetTransmitSpace(c.space);
            for (char b : c.before) u->Write(kThr, static_cast<uint8_t>(b));
        }
        for (char b : c.run) bytes.Write(kThr, static_cast<uint8_t>(b));
        run.WriteTransmit(reinterpret_cast<const uint8_t*>(c.run.data()), c.run.size());

        EXPECT_EQ(Shifted(run), Shifted(bytes));
        EXPECT_EQ(run.TransmitWaiting(), bytes.TransmitWaiting());
        EXPECT_EQ(run.IrqAsserted(), bytes.IrqAsserted());
        EXPECT_EQ(run.Divisor(), bytes.Divisor());
        EXPECT_EQ(run.Read(kIir), bytes.Read(kIir));
        EXPECT_EQ(run.Read(kLsr), bytes.Read(kLsr));
        for (pc::Uart16550* u : {&bytes, &run}) u->SetTransmitSpace(kUnboundedSpace);
        EXPECT_EQ(Shifted(run), Shifted(bytes)) << "what waited";
        EXPECT_EQ(run.Read(kIir), bytes.Read(kIir));
    }
}

TEST(Uart16550, FirstRiseOfDtrOpensTheLineOnce) {
    pc::Uart16550 u;
    bool dtr = false, rts = false;
    u.Write(kMcr, MCR_RTS);
    EXPECT_FALSE(u.TakeOpen());
    ASSERT_TRUE(u.TakeModemControl(&dtr, &rts));
    EXPECT_FALSE(dtr);
    EXPECT_TRUE(rts);
    u.Write(kMcr, MCR_DTR | MCR_RTS | MCR_OUT2);
    EXPECT_TRUE(u.TakeOpen());
    ASSERT_TRUE(u.TakeModemControl(&dtr, &rts));
    EXPECT_TRUE(dtr);
    u.Write(kMcr, MCR_DTR | MCR_OUT2);
    u.Write(kMcr, 0);
    u.Write(kMcr, MCR_DTR);
    EXPECT_FALSE(u.TakeOpen());
    EXPECT_TRUE(u.TakeModemControl(&dtr, &rts));
    u.Write(kMcr, MCR_DTR | MCR_OUT1);
    EXPECT_FALSE(u.TakeModemControl(&dtr, &rts)) << "only DTR and RTS reach the line";
}

}  // namespace
