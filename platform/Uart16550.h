// Model of one 16550A UART: registers RBR/THR, IER, IIR/FCR, LCR, MCR, LSR, MSR, SCR,
// the divisor latch, 16-byte receive and transmit FIFOs (the receive one with its trigger
// level), and its IRQ output.
// Registers are plain bytes with the datasheet's names; Update() recomputes IIR and the
// interrupt request after every access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Line.h"

namespace pc {

namespace uart {
// Register offsets from the base port. Three offsets hold two registers each: one read,
// one written, or the divisor latch while LCR_DLAB is set.
constexpr int kRbr = 0;  // read
constexpr int kThr = 0;  // write
constexpr int kDll = 0;  // divisor low, with LCR_DLAB
constexpr int kIer = 1;
constexpr int kDlm = 1;  // divisor high, with LCR_DLAB
constexpr int kIir = 2;  // read
constexpr int kFcr = 2;  // write
constexpr int kLcr = 3;
constexpr int kMcr = 4;
constexpr int kLsr = 5;
constexpr int kMsr = 6;
constexpr int kScr = 7;

// The divisor latch divides this rate: bits per second = kBaudClock / divisor.
constexpr uint32_t kBaudClock = 115200;

constexpr uint8_t IER_RDA = 0x01;
constexpr uint8_t IER_THRE = 0x02;
constexpr uint8_t IER_RLS = 0x04;
constexpr uint8_t IER_MS = 0x08;
constexpr uint8_t IER_ALL = IER_RDA | IER_THRE | IER_RLS | IER_MS;

// Bit 0 set: nothing pending; bits 1-3 the pending interrupt's identification.
constexpr uint8_t IIR_NO_INT = 0x01;
constexpr uint8_t IIR_MS = 0x00;
constexpr uint8_t IIR_THRE = 0x02;
constexpr uint8_t IIR_RDA = 0x04;
constexpr uint8_t IIR_RLS = 0x06;
constexpr uint8_t IIR_CTI = 0x0C;  // character time-out: received data below the trigger
constexpr uint8_t IIR_ID_MASK = 0x0F;
// The 8250's identification has no time-out bit: through this mask a CTI reads as RDA.
constexpr uint8_t IIR_ID_8250_MASK = 0x07;
constexpr uint8_t IIR_FIFO_ON = 0xC0;

constexpr uint8_t FCR_ENABLE = 0x01;
constexpr uint8_t FCR_CLEAR_RX = 0x02;
constexpr uint8_t FCR_CLEAR_TX = 0x04;
constexpr uint8_t FCR_TRIGGER_1 = 0x00;
constexpr uint8_t FCR_TRIGGER_4 = 0x40;
constexpr uint8_t FCR_TRIGGER_8 = 0x80;
constexpr uint8_t FCR_TRIGGER_14 = 0xC0;
constexpr uint8_t FCR_TRIGGER_MASK = 0xC0;

// Word length is 5 plus the two low bits.
constexpr uint8_t LCR_WORD_LENGTH_MASK = 0x03;
constexpr uint8_t LCR_STOP_2 = 0x04;
constexpr uint8_t LCR_PARITY = 0x08;
constexpr uint8_t LCR_EVEN_PARITY = 0x10;
constexpr uint8_t LCR_STICK_PARITY = 0x20;
constexpr uint8_t LCR_BREAK = 0x40;
constexpr uint8_t LCR_DLAB = 0x80;
// Everything the line hears of LCR: all but the divisor latch access bit.
constexpr uint8_t LCR_FRAMING =
    LCR_WORD_LENGTH_MASK | LCR_STOP_2 | LCR_PARITY | LCR_EVEN_PARITY | LCR_STICK_PARITY | LCR_BREAK;

constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT1 = 0x04;
constexpr uint8_t MCR_OUT2 = 0x08;  // gates the IRQ output on a PC
constexpr uint8_t MCR_LOOP = 0x10;
constexpr uint8_t MCR_ALL = MCR_DTR | MCR_RTS | MCR_OUT1 | MCR_OUT2 | MCR_LOOP;

constexpr uint8_t LSR_DR = 0x01;
constexpr uint8_t LSR_OE = 0x02;
constexpr uint8_t LSR_PE = 0x04;
constexpr uint8_t LSR_FE = 0x08;
constexpr uint8_t LSR_BI = 0x10;
constexpr uint8_t LSR_THRE = 0x20;
constexpr uint8_t LSR_TEMT = 0x40;
// The receiver's error conditions, which raise the line status interrupt.
constexpr uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;

constexpr uint8_t MSR_DCTS = 0x01;
constexpr uint8_t MSR_DDSR = 0x02;
constexpr uint8_t MSR_TERI = 0x04;
constexpr uint8_t MSR_DDCD = 0x08;
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t MSR_RI = 0x40;
constexpr uint8_t MSR_DCD = 0x80;
// The change bits (cleared when MSR is read) and the modem inputs themselves.
constexpr uint8_t MSR_DELTAS = MSR_DCTS | MSR_DDSR | MSR_TERI | MSR_DDCD;
constexpr uint8_t MSR_INPUTS = MSR_CTS | MSR_DSR | MSR_RI | MSR_DCD;

constexpr int kFifoSize = 16;
// Transmit space of a line that takes whatever it is given.
constexpr size_t kUnboundedSpace = static_cast<size_t>(-1);
}  // namespace uart

class Uart16550 {
  public:
    // Power-on state; the attached line stays.
    void Reset();

    // Register access from the port bus (offset 0-7). Never calls the line: the bus
    // hands the line's state in before and takes the effects out after, outside its lock.
    uint8_t Read(int offset);
    void Write(int offset, uint8_t value);
    // A run of writes to THR, as count Writes one after another would leave the part.
    void WriteTransmit(const uint8_t* values, size_t count);

    // Line side.
    void AttachLine(Line* line);
    Line* AttachedLine() const { return line_; }
    // Free places in the receive FIFO (one without the FIFO enabled).
    size_t ReceiveRoom() const;
    // The program leaves what it received in the part: the FIFO is full and its interrupt
    // off, so nothing takes the bytes until the program turns it on again.
    bool ReceiveHeld() const { return ReceiveRoom() == 0 && (ier_ & uart::IER_RDA) == 0; }
    // Bytes from the line into the receive FIFO, as many as it has room for; returns how
    // many it took.
    size_t Receive(const uint8_t* bytes, size_t count);
    // The inputs below changed: recompute IIR and the IRQ.
    void LineChanged();
    // The line's transmit space (bytes it takes now), as it was just asked; bytes waiting
    // in the transmit FIFO for want of space move out as far as it goes.
    void SetTransmitSpace(size_t space);
    // The same, for what the transmitter shows (THRE), without moving waiting bytes out.
    void NoteTransmitSpace(size_t space);
    // CTS/DSR/RI/DCD as MSR bits; changes set the delta bits.
    void SetModemInputs(uint8_t msrBits);

    // Effects for the line, taken by the bus after an access: the bytes shifted out, in
    // order (TakeTransmitted gives up to room of them and returns how many).
    bool TakeTransmit(uint8_t* byte);
    size_t TakeTransmitted(uint8_t* bytes, size_t room);
    bool HasTransmitted() const { return outgoingCount_ > 0; }
    // Any of the three below has something to take.
    bool HasLineEffects() const { return openPending_ || modemControlPending_ || speedPending_; }
    bool TakeOpen();
    bool TakeModemControl(bool* dtr, bool* rts);
    bool TakeSpeed(uint32_t* bitsPerSecond, uint8_t* lineControl);

    // Whether writing value at offset would ask the line for its space or leave it
    // something to hear (bytes, the modem lines, an opening, a speed).
    bool WriteConcernsLine(int offset, uint8_t value) const;

    // A read of LSR while the line shows space, or of MSR while the modem inputs are those
    // it already holds, changes nothing in the part when these say so; it answers QuietLsr
    // or Msr then.
    bool LsrReadQuiet() const {
        return txCount_ == 0 && txSpace_ > 0 && lsr_ == 0 && (ier_ & uart::IER_THRE) == 0;
    }
    uint8_t QuietLsr() const {
        return static_cast<uint8_t>((rxCount_ > 0 ? uart::LSR_DR : 0) | uart::LSR_THRE |
                                    uart::LSR_TEMT);
    }
    bool MsrReadQuiet() const { return modemKnown_ && (msr_ & uart::MSR_DELTAS) == 0; }
    uint8_t Msr() const { return msr_; }

    // The IRQ output (already gated by MCR OUT2).
    bool IrqAsserted() const { return irq_; }

    // For tests and the renderer of register traces.
    uint16_t Divisor() const { return static_cast<uint16_t>(dll_ | (dlm_ << 8)); }
    uint8_t Lcr() const { return lcr_; }
    uint8_t Mcr() const { return mcr_; }
    uint8_t Ier() const { return ier_; }
    uint8_t Fcr() const { return fcr_; }
    int ReceivedCount() const { return rxCount_; }
    int TransmitWaiting() const { return txCount_; }
    bool FifoEnabled() const { return (fcr_ & uart::FCR_ENABLE) != 0; }
    int TriggerLevel() const;

  private:
    void Update();
    void PushSpeed();
    bool TransmitterEmpty() const { return txCount_ == 0 && txSpace_ > 0; }
    void ShiftOut(uint8_t byte);
    int Capacity() const { return FifoEnabled() ? uart::kFifoSize : 1; }

    Line* line_ = nullptr;
    uint8_t rxFifo_[uart::kFifoSize] = {};
    int rxHead_ = 0;
    int rxCount_ = 0;
    uint8_t ier_ = 0;
    uint8_t iir_ = uart::IIR_NO_INT;
    uint8_t fcr_ = 0;
    uint8_t lcr_ = 0;
    uint8_t mcr_ = 0;
    uint8_t lsr_ = 0;  // error bits only; DR, THRE and TEMT are worked out on read
    uint8_t msr_ = 0;
    uint8_t scr_ = 0;
    uint8_t dll_ = 0;
    uint8_t dlm_ = 0;
    bool thrEmptyInterruptPending_ = false;
    bool irq_ = false;
    bool opened_ = false;

    bool modemKnown_ = false;
    // The transmit FIFO (THR alone with FIFOs off): bytes the line had no space for.
    uint8_t txFifo_[uart::kFifoSize] = {};
    int txHead_ = 0;
    int txCount_ = 0;
    size_t txSpace_ = uart::kUnboundedSpace;
    // Bytes shifted out to the line, in order, not yet taken by the bus: at most one
    // FIFO's worth moved on by new space and one written in the same access.
    uint8_t outgoing_[2 * uart::kFifoSize] = {};
    int outgoingCount_ = 0;
    bool openPending_ = false;
    bool modemControlPending_ = false;
    bool speedPending_ = false;
    uint16_t pushedDivisor_ = 0;
    // What the line was last told; power-on values count as told.
    uint8_t pushedFraming_ = 0;
};

// The four modelled UARTs (index 0 = COM1 at 3F8h).
Uart16550& Uart(int portIndex);

}  // namespace pc
