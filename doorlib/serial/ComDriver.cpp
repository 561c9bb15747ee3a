// The UART driver: ComOpen and ComClose take and give back the port and its interrupt,
// ComInterrupt fills the receive ring, ComSendByte sends one byte at a time under CTS and
// XON/XOFF flow control. The ring is single-producer (the handler) single-consumer (the
// main line); on the host the handler may run on a line's helper thread, so the indices
// are atomics: a side stores its slot first and publishes its index with release, and the
// other side loads that index with acquire before it touches the slot.
#include "doorlib/serial/ComDriver.h"

#include <algorithm>
#include <atomic>

#include "doorlib/session/SessionInfo.h"
#include "platform/Bios.h"
#include "platform/Keyboard.h"
#include "platform/Pic8259.h"
#include "platform/PortBus.h"
#include "platform/Uart16550.h"

namespace {

using namespace pc::uart;
using pc::pic::kMasterBase;
using pc::pic::kSlaveBase;
using pc::pic::OCW2_EOI;

constexpr uint8_t MCR_RAISED = MCR_DTR | MCR_RTS | MCR_OUT2;

constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;

bool PortOpen = false;
uint16_t PortBase = 0;
uint8_t IrqVector = 0;
uint8_t PicMask = 0;
uint16_t PicBase = kMasterBase;
bool SlavePic = false;
pc::InterruptHandler SavedVector = nullptr;
bool SessionEnding = false;
// Bytes the transmitter takes after it reads empty; 0 until the next send finds out.
int16_t TransmitFifoDepth = 1;

uint8_t RxBuffer[RxBufferSize];
std::atomic<uint16_t> RxWriteIndex{0};
std::atomic<uint16_t> RxReadIndex{0};

uint16_t NextSlot(uint16_t index) {
    return static_cast<uint16_t>((index + 1) % RxBufferSize);
}

uint8_t ReadRegister(int offset) {
    return pc::PortIn(static_cast<uint16_t>(PortBase + offset));
}

void WriteRegister(int offset, uint8_t value) {
    pc::PortOut(static_cast<uint16_t>(PortBase + offset), value);
}

uint8_t FifoControlValue(int16_t trigger) {
    switch (trigger) {
        case 1: return FCR_ENABLE | FCR_TRIGGER_1;
        case 4: return FCR_ENABLE | FCR_TRIGGER_4;
        case 8: return FCR_ENABLE | FCR_TRIGGER_8;
        case 14: return FCR_ENABLE | FCR_TRIGGER_14;
        default: return 0x00;
    }
}

// Written without resetting the FIFOs, so nothing already received is lost. Whether a
// transmit FIFO came with them is found out at the next send.
void WriteFifoControl(int16_t trigger) {
    uint8_t value = FifoControlValue(trigger);
    WriteRegister(kFcr, value);
    TransmitFifoDepth = value != 0 ? 0 : 1;
}

// The ring holds 1023 unread bytes: one more would make it read as empty.
bool RingFull() {
    return NextSlot(RxWriteIndex.load(std::memory_order_relaxed)) ==
           RxReadIndex.load(std::memory_order_acquire);
}

void StoreReceived(uint8_t byte) {
    uint16_t write = RxWriteIndex.load(std::memory_order_relaxed);
    RxBuffer[write] = byte;
    RxWriteIndex.store(NextSlot(write), std::memory_order_release);
}

// Received bytes left in the UART because the ring was full: its received-data interrupt
// is off until the door has read room for a FIFO's worth. Set by the handler, cleared with
// interrupts disabled; the main line looks at it without them only to skip that.
std::atomic<bool> RxHeldBack{false};

// What the ring lacks room for stays in the FIFO, and the FIFO, full, takes nothing more
// from the line: a caller's bytes wait on the wire instead of being lost.
void HoldReceivedBack() {
    WriteRegister(kIer, 0x00);
    RxHeldBack.store(true, std::memory_order_release);
}

// Room again: the interrupt comes back at once for what waits in the FIFO.
void ResumeReceiving() {
    int unread = (RxWriteIndex.load(std::memory_order_acquire) -
                  RxReadIndex.load(std::memory_order_relaxed) + RxBufferSize) %
                 RxBufferSize;
    if (unread > RxBufferSize - 1 - kFifoSize) return;
    pc::DisableInterrupts();
    if (RxHeldBack.load(std::memory_order_relaxed) && PortOpen) {
        RxHeldBack.store(false, std::memory_order_relaxed);
        WriteRegister(kIer, IER_RDA);
    }
    pc::EnableInterrupts();
}

// One tick change spent from a send's budget; true when the budget is used up.
bool TickBudgetSpent(uint16_t& lastTick, int16_t& budget) {
    uint16_t now = pc::BiosTicks();
    if (now == lastTick) return false;
    lastTick = now;
    --budget;
    return budget == 0;
}

}  // namespace

void ComOpen(int16_t port) {
    if (PortOpen || port < 1 || port > 4) return;

    int16_t irq = SessionInfo.IrqOverride;
    if (irq == 0) irq = static_cast<int16_t>(pc::kComStandardIrq[port - 1]);
    SlavePic = irq > 7;
    PicBase = SlavePic ? kSlaveBase : kMasterBase;
    PortBase = pc::kComPortBase[port - 1];
    IrqVector = static_cast<uint8_t>(SlavePic ? irq + 0x68 : irq + 8);
    PicMask = static_cast<uint8_t>(1u << (irq & 7));

    // Clear whatever the UART was holding so no stale interrupt is pending.
    (void)ReadRegister(kRbr);
    (void)ReadRegister(kIir);

    pc::DisableInterrupts();
    SavedVector = pc::GetVector(IrqVector);
    pc::SetVector(IrqVector, ComInterrupt);
    RxWriteIndex.store(0, std::memory_order_relaxed);
    RxReadIndex.store(0, std::memory_order_relaxed);
    RxHeldBack.store(false, std::memory_order_relaxed);
    WriteRegister(kMcr, ReadRegister(kMcr) | MCR_RAISED);
    WriteRegister(kIer, IER_RDA);
    uint16_t picMaskPort = static_cast<uint16_t>(PicBase + pc::pic::kData);
    pc::PortOut(picMaskPort, static_cast<uint8_t>(pc::PortIn(picMaskPort) & ~PicMask));
    pc::EnableInterrupts();

    WriteFifoControl(14);
    PortOpen = true;
}

void ComClose() {
    if (!PortOpen) return;
    PortOpen = false;
    WriteFifoControl(0);

    pc::DisableInterrupts();
    uint16_t picMaskPort = static_cast<uint16_t>(PicBase + pc::pic::kData);
    pc::PortOut(picMaskPort, static_cast<uint8_t>(pc::PortIn(picMaskPort) | PicMask));
    WriteRegister(kIer, 0x00);
    WriteRegister(kMcr, ReadRegister(kMcr) & static_cast<uint8_t>(~MCR_OUT2));
    pc::SetVector(IrqVector, SavedVector);
    pc::EnableInterrupts();

    // DTR stays up: dropping it would make the modem hang up on the caller the BBS keeps.
    WriteRegister(kMcr, ReadRegister(kMcr) & static_cast<uint8_t>(~MCR_RTS));
}

void ComSetFifo(int16_t trigger) {
    if (!PortOpen) return;
    WriteFifoControl(trigger);
}

void ComSetBaud(int32_t rate) {
    if (!PortOpen || rate == 0) return;
    // A quotient outside the 16-bit divisor (a negative rate, 1, or above 115200) would
    // program a rate nobody asked for; the port keeps the one it has.
    int32_t quotient = static_cast<int32_t>(kBaudClock) / rate;
    if (quotient < 1 || quotient > 0xFFFF) return;
    uint16_t divisor = static_cast<uint16_t>(quotient);

    pc::DisableInterrupts();
    uint8_t lineControl = ReadRegister(kLcr);
    WriteRegister(kLcr, lineControl | LCR_DLAB);
    WriteRegister(kDll, static_cast<uint8_t>(divisor & 0xFF));
    WriteRegister(kDlm, static_cast<uint8_t>(divisor >> 8));
    WriteRegister(kLcr, lineControl);
    pc::EnableInterrupts();
}

void ComSetLine(int16_t dataBits, int16_t parity, int16_t stopBits) {
    if (!PortOpen) return;
    if (parity < 0 || parity > 2 || dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2)
        return;
    uint8_t lineControl = static_cast<uint8_t>(dataBits - 5);
    if (stopBits == 2) lineControl |= LCR_STOP_2;
    if (parity == 1) lineControl |= LCR_PARITY | LCR_EVEN_PARITY;
    if (parity == 2) lineControl |= LCR_PARITY;

    pc::DisableInterrupts();
    WriteRegister(kLcr, lineControl);
    pc::EnableInterrupts();
}

void ComConfigure(int32_t rate, int16_t dataBits, int16_t parity, int16_t stopBits) {
    if (!PortOpen) return;
    ComSetBaud(rate);
    ComSetLine(dataBits, parity, stopBits);
}

bool ComCharReady() {
    return RxReadIndex.load(std::memory_order_relaxed) !=
           RxWriteIndex.load(std::memory_order_acquire);
}

// Without a port there is no carrier to lose: a drop file may give a rate with port 0,
// and that session goes on locally instead of ending at once.
bool ComCarrier() {
    if (!PortOpen) return true;
    return (ReadRegister(kMsr) & MSR_DCD) != 0;
}

uint8_t ComReadByte() {
    uint16_t read = RxReadIndex.load(std::memory_order_relaxed);
    if (read == RxWriteIndex.load(std::memory_order_acquire)) return 255;
    uint8_t byte = RxBuffer[read];
    RxReadIndex.store(NextSlot(read), std::memory_order_release);
    if (RxHeldBack.load(std::memory_order_acquire)) ResumeReceiving();
    return byte;
}

namespace {

// Steps 1 to 5 of a send: the modem lines raised, then CTS, XON (or the sysop's key) and
// the transmitter waited for. False when the byte at hand is to be dropped.
bool ReadyToSend() {
    uint16_t lastTick = pc::BiosTicks();
    int16_t budget = SendTimeoutTicks;

    // Something (a terminal program, a modem reset) may have dropped them since.
    WriteRegister(kMcr, ReadRegister(kMcr) | MCR_RAISED);

    // Not a spin: a read of MSR or LSR is a poll of the modelled PC, which sleeps when idle.
    if (SessionInfo.CtsFlowControl) {
        while ((ReadRegister(kMsr) & MSR_CTS) == 0) {
            if (TickBudgetSpent(lastTick, budget)) return false;
        }
    }
    // No time limit here: a caller's XOFF holds the door until XON, another byte, or
    // the carrier going; or until the sysop presses a key, so that a caller cannot lock
    // the sysop out (the key stays for the door to read). An ending holds for nobody.
    if (SessionInfo.XonXoffEnabled) {
        while (SessionInfo.XoffReceived.load(std::memory_order_acquire) &&
               (ReadRegister(kMsr) & MSR_DCD) != 0) {
            if (SessionEnding) return false;
            if (pc::KeyPressed()) {
                ComLiftXoff();
                break;
            }
        }
    }
    while ((ReadRegister(kLsr) & LSR_THRE) == 0) {
        if (TickBudgetSpent(lastTick, budget)) return false;
    }
    return true;
}

// How many bytes may follow an empty transmitter at once: a 16550A's transmit FIFO once
// the FIFOs are on (its IIR says so in bits 6 and 7), else the holding register alone.
int16_t TransmitBurst() {
    if (TransmitFifoDepth == 0) {
        TransmitFifoDepth = (ReadRegister(kIir) & IIR_FIFO_ON) == IIR_FIFO_ON ? kFifoSize : 1;
    }
    return TransmitFifoDepth;
}

}  // namespace

void ComSendByte(uint8_t b) {
    if (!PortOpen || !ReadyToSend()) return;
    pc::DisableInterrupts();
    WriteRegister(kThr, b);
    pc::EnableInterrupts();
}

// Each burst waits as one byte does and then fills the transmitter as far as it takes,
// so the bytes and their order are those of one ComSendByte after another; a byte that
// cannot be sent in time is dropped alone, and the next starts a new budget.
void ComSendBytes(const uint8_t* bytes, int16_t count) {
    if (!PortOpen) return;
    int16_t done = 0;
    while (done < count) {
        if (!ReadyToSend()) {
            ++done;
            continue;
        }
        int16_t burst = std::min<int16_t>(static_cast<int16_t>(count - done), TransmitBurst());
        pc::DisableInterrupts();
        pc::PortOutString(static_cast<uint16_t>(PortBase + kThr), bytes + done,
                          static_cast<size_t>(burst));
        pc::EnableInterrupts();
        done = static_cast<int16_t>(done + burst);
    }
}

void ComInterrupt() {
    // The 8250's view of IIR, so the 16550A's character time-out counts as received data.
    if ((ReadRegister(kIir) & IIR_ID_8250_MASK) == IIR_RDA) {
        // XON and XOFF do not end the loop: what follows them in the FIFO is taken now.
        // A full ring ends it before the next byte is read, so flow control too keeps the
        // caller's order.
        do {
            if (RingFull()) {
                HoldReceivedBack();
                break;
            }
            uint8_t byte = ReadRegister(kRbr);
            if (SessionInfo.XonXoffEnabled && (byte == XOFF || byte == XON)) {
                SessionInfo.XoffReceived.store(byte == XOFF, std::memory_order_release);
            } else {
                SessionInfo.XoffReceived.store(false, std::memory_order_release);
                StoreReceived(byte);
            }
        } while ((ReadRegister(kLsr) & LSR_DR) != 0);
    }
    if (SlavePic) pc::PortOut(kSlaveBase + pc::pic::kCommand, OCW2_EOI);
    pc::PortOut(kMasterBase + pc::pic::kCommand, OCW2_EOI);
}

// Only the handler sets XoffReceived; the main line may only clear it, and an XOFF that
// arrives at the same moment is lifted with it, as if it had come just before the key.
void ComLiftXoff() {
    bool held = true;
    SessionInfo.XoffReceived.compare_exchange_strong(held, false, std::memory_order_acq_rel);
}

void ComSessionEnding() {
    SessionEnding = true;
}

bool ComPortOpen() {
    return PortOpen;
}
uint16_t ComRxWriteIndex() {
    return RxWriteIndex.load(std::memory_order_acquire);
}
uint16_t ComRxReadIndex() {
    return RxReadIndex.load(std::memory_order_relaxed);
}
