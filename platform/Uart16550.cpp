// The 16550A: registers as plain bytes, Update() recomputing IIR and the interrupt line
// after every access, and a line behind it that decides when a byte can go out.
#include "platform/Uart16550.h"

#include <algorithm>

namespace pc {

using namespace uart;

void Uart16550::Reset() {
    Line* line = line_;
    *this = Uart16550();
    line_ = line;
}

void Uart16550::AttachLine(Line* line) {
    line_ = line;
    modemKnown_ = false;
    txSpace_ = kUnboundedSpace;
}

int Uart16550::TriggerLevel() const {
    if (!FifoEnabled()) return 1;
    switch (fcr_ & FCR_TRIGGER_MASK) {
        case FCR_TRIGGER_1: return 1;
        case FCR_TRIGGER_4: return 4;
        case FCR_TRIGGER_8: return 8;
        default: return 14;
    }
}

uint8_t Uart16550::Read(int offset) {
    uint8_t value = 0xFF;
    switch (offset) {
        case kRbr:
            if (lcr_ & LCR_DLAB) {
                value = dll_;
            } else {
                value = 0;
                if (rxCount_ > 0) {
                    value = rxFifo_[rxHead_];
                    rxHead_ = (rxHead_ + 1) % kFifoSize;
                    --rxCount_;
                }
            }
            break;
        case kIer: value = (lcr_ & LCR_DLAB) ? dlm_ : ier_; break;
        case kIir:
            value = static_cast<uint8_t>(iir_ | (FifoEnabled() ? IIR_FIFO_ON : 0));
            // Reading the identification is what acknowledges a transmitter interrupt.
            if ((iir_ & IIR_ID_MASK) == IIR_THRE) thrEmptyInterruptPending_ = false;
            break;
        case kLcr: value = lcr_; break;
        case kMcr: value = mcr_; break;
        case kLsr: {
            value = static_cast<uint8_t>(lsr_ | (rxCount_ > 0 ? LSR_DR : 0) |
                                         (TransmitterEmpty() ? LSR_THRE | LSR_TEMT : 0));
            lsr_ = 0;  // error bits clear on read
            break;
        }
        case kMsr:
            value = msr_;
            msr_ = static_cast<uint8_t>(msr_ & MSR_INPUTS);
            break;
        case kScr: value = scr_; break;
        default: break;
    }
    Update();
    return value;
}

void Uart16550::Write(int offset, uint8_t value) {
    switch (offset) {
        case kThr:
            if (lcr_ & LCR_DLAB) {
                dll_ = value;
            } else if (TransmitterEmpty()) {
                ShiftOut(value);
                thrEmptyInterruptPending_ = true;
            } else {
                // No space: the byte waits in the FIFO; when that is full, a further byte
                // takes the place of the last one, as the part overwrites THR.
                if (txCount_ == Capacity()) --txCount_;
                txFifo_[(txHead_ + txCount_) % kFifoSize] = value;
                ++txCount_;
                thrEmptyInterruptPending_ = false;
            }
            break;
        case kIer:
            if (lcr_ & LCR_DLAB) {
                dlm_ = value;
            } else {
                bool thrNewlyOn = !(ier_ & IER_THRE) && (value & IER_THRE);
                ier_ = static_cast<uint8_t>(value & IER_ALL);
                if (thrNewlyOn && TransmitterEmpty()) thrEmptyInterruptPending_ = true;
            }
            break;
        case kFcr: {
            bool wasOn = FifoEnabled();
            bool on = (value & FCR_ENABLE) != 0;
            // Switching the FIFOs on or off empties them, as does a clear bit.
            if (on != wasOn || (value & FCR_CLEAR_RX)) {
                rxCount_ = 0;
                rxHead_ = 0;
            }
            if (value & FCR_CLEAR_TX) {
                txCount_ = 0;
                txHead_ = 0;
            }
            fcr_ = on ? static_cast<uint8_t>(value & (FCR_ENABLE | FCR_TRIGGER_MASK)) : 0;
            break;
        }
        case kLcr: lcr_ = value; break;
        case kMcr: {
            uint8_t old = mcr_;
            mcr_ = static_cast<uint8_t>(value & MCR_ALL);
            if ((old ^ mcr_) & (MCR_DTR | MCR_RTS)) modemControlPending_ = true;
            if (!(old & MCR_DTR) && (mcr_ & MCR_DTR) && !opened_) {
                opened_ = true;
                openPending_ = true;
            }
            break;
        }
        case kScr: scr_ = value; break;
        default: break;  // LSR and MSR are for factory tests
    }
    if (offset == kDll || offset == kDlm || offset == kLcr) PushSpeed();
    Update();
}

// The run is shifted out as far as the line has space and the rest queued behind it, with
// one recomputation of IIR at the end: nothing outside the part sees it in between.
void Uart16550::WriteTransmit(const uint8_t* values, size_t count) {
    if (lcr_ & LCR_DLAB) {
        for (size_t i = 0; i < count; ++i) Write(kThr, values[i]);
        return;
    }
    size_t i = 0;
    if (txCount_ == 0) {
        size_t room = std::min(count, sizeof outgoing_ - static_cast<size_t>(outgoingCount_));
        if (txSpace_ != kUnboundedSpace) room = std::min(room, txSpace_);
        std::copy(values, values + room, outgoing_ + outgoingCount_);
        outgoingCount_ += static_cast<int>(room);
        if (txSpace_ != kUnboundedSpace) txSpace_ -= room;
        if (room > 0) thrEmptyInterruptPending_ = true;
        i = room;
    }
    for (; i < count; ++i) {
        if (TransmitterEmpty()) {
            ShiftOut(values[i]);
            thrEmptyInterruptPending_ = true;
        } else {
            if (txCount_ == Capacity()) --txCount_;
            txFifo_[(txHead_ + txCount_) % kFifoSize] = values[i];
            ++txCount_;
            thrEmptyInterruptPending_ = false;
        }
    }
    Update();
}

bool Uart16550::WriteConcernsLine(int offset, uint8_t value) const {
    switch (offset) {
        case kMcr: {
            bool dtrRises = !(mcr_ & MCR_DTR) && (value & MCR_DTR);
            return ((mcr_ ^ value) & (MCR_DTR | MCR_RTS)) != 0 || (dtrRises && !opened_);
        }
        case kFcr:
        case kScr: return false;
        default: return true;
    }
}

// The line hears the rate once the divisor latch is closed again.
void Uart16550::PushSpeed() {
    if (lcr_ & LCR_DLAB) return;
    uint8_t framing = static_cast<uint8_t>(lcr_ & LCR_FRAMING);
    if (pushedDivisor_ == Divisor() && pushedFraming_ == framing) return;
    pushedDivisor_ = Divisor();
    pushedFraming_ = framing;
    speedPending_ = true;
}

size_t Uart16550::ReceiveRoom() const {
    int room = Capacity() - rxCount_;
    return room > 0 ? static_cast<size_t>(room) : 0;
}

size_t Uart16550::Receive(const uint8_t* bytes, size_t count) {
    size_t taken = 0;
    while (taken < count && rxCount_ < Capacity()) {
        rxFifo_[(rxHead_ + rxCount_) % kFifoSize] = bytes[taken++];
        ++rxCount_;
    }
    Update();
    return taken;
}

void Uart16550::LineChanged() {
    Update();
}

// The line takes a byte: one place of its space is used up.
void Uart16550::ShiftOut(uint8_t byte) {
    if (outgoingCount_ < static_cast<int>(sizeof outgoing_)) outgoing_[outgoingCount_++] = byte;
    if (txSpace_ != kUnboundedSpace) --txSpace_;
}

void Uart16550::NoteTransmitSpace(size_t space) {
    bool wasEmpty = TransmitterEmpty();
    txSpace_ = space;
    if (!wasEmpty && TransmitterEmpty()) thrEmptyInterruptPending_ = true;
    Update();
}

void Uart16550::SetTransmitSpace(size_t space) {
    bool wasEmpty = TransmitterEmpty();
    txSpace_ = space;
    while (txCount_ > 0 && txSpace_ > 0) {
        ShiftOut(txFifo_[txHead_]);
        txHead_ = (txHead_ + 1) % kFifoSize;
        --txCount_;
    }
    if (!wasEmpty && TransmitterEmpty()) thrEmptyInterruptPending_ = true;
    Update();
}

void Uart16550::SetModemInputs(uint8_t msrBits) {
    uint8_t now = static_cast<uint8_t>(msrBits & MSR_INPUTS);
    uint8_t was = static_cast<uint8_t>(msr_ & MSR_INPUTS);
    uint8_t delta = static_cast<uint8_t>(msr_ & MSR_DELTAS);
    if (modemKnown_) {
        uint8_t changed = static_cast<uint8_t>(now ^ was);
        if (changed & MSR_CTS) delta |= MSR_DCTS;
        if (changed & MSR_DSR) delta |= MSR_DDSR;
        if (changed & MSR_DCD) delta |= MSR_DDCD;
        if ((was & MSR_RI) && !(now & MSR_RI)) delta |= MSR_TERI;
    }
    modemKnown_ = true;
    msr_ = static_cast<uint8_t>(now | delta);
    Update();
}

bool Uart16550::TakeTransmit(uint8_t* byte) {
    return TakeTransmitted(byte, 1) == 1;
}

size_t Uart16550::TakeTransmitted(uint8_t* bytes, size_t room) {
    size_t taken = std::min(room, static_cast<size_t>(outgoingCount_));
    std::copy(outgoing_, outgoing_ + taken, bytes);
    std::copy(outgoing_ + taken, outgoing_ + outgoingCount_, outgoing_);
    outgoingCount_ -= static_cast<int>(taken);
    return taken;
}

bool Uart16550::TakeOpen() {
    bool pending = openPending_;
    openPending_ = false;
    return pending;
}

bool Uart16550::TakeModemControl(bool* dtr, bool* rts) {
    if (!modemControlPending_) return false;
    modemControlPending_ = false;
    *dtr = (mcr_ & MCR_DTR) != 0;
    *rts = (mcr_ & MCR_RTS) != 0;
    return true;
}

bool Uart16550::TakeSpeed(uint32_t* bitsPerSecond, uint8_t* lineControl) {
    if (!speedPending_) return false;
    speedPending_ = false;
    *bitsPerSecond = pushedDivisor_ ? kBaudClock / pushedDivisor_ : 0;
    *lineControl = pushedFraming_;
    return true;
}

// Interrupt priorities of the part: line status, received data (or its time-out),
// transmitter empty, modem status.
void Uart16550::Update() {
    uint8_t id = IIR_NO_INT;
    if ((ier_ & IER_RLS) && (lsr_ & LSR_ERRORS)) {
        id = IIR_RLS;
    } else if ((ier_ & IER_RDA) && rxCount_ > 0) {
        // Below the trigger level the character time-out reports the rest at once.
        id = (FifoEnabled() && rxCount_ < TriggerLevel()) ? IIR_CTI : IIR_RDA;
    } else if ((ier_ & IER_THRE) && thrEmptyInterruptPending_ && TransmitterEmpty()) {
        id = IIR_THRE;
    } else if ((ier_ & IER_MS) && (msr_ & MSR_DELTAS)) {
        id = IIR_MS;
    }
    iir_ = id;
    irq_ = id != IIR_NO_INT && (mcr_ & MCR_OUT2);
}

}  // namespace pc
