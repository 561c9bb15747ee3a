// The 8259A in the mode a PC BIOS leaves it: edge-triggered, fully nested, line 0 first.
#include "platform/Pic8259.h"

namespace pc {

void Pic8259::Reset(uint8_t mask, uint8_t vectorBase) {
    irr_ = 0;
    isr_ = 0;
    imr_ = mask;
    inputs_ = 0;
    vectorBase_ = vectorBase;
    readIsr_ = false;
    initStep_ = 0;
    expectIcw4_ = false;
}

uint8_t Pic8259::Read(int offset) const {
    if (offset == pic::kData) return imr_;
    return readIsr_ ? isr_ : irr_;
}

void Pic8259::Write(int offset, uint8_t value) {
    if (offset == pic::kCommand) {
        if (value & pic::ICW1_INIT) {
            // ICW1 restarts the controller; the mask is cleared and the words follow.
            irr_ = 0;
            isr_ = 0;
            imr_ = 0;
            readIsr_ = false;
            expectIcw4_ = (value & pic::ICW1_ICW4) != 0;
            initStep_ = 2;
        } else if (value & pic::OCW3_SELECT) {
            if (value & pic::OCW3_READ_REGISTER) readIsr_ = (value & pic::OCW3_READ_ISR) != 0;
        } else {
            EndOfInterrupt(value);
        }
        return;
    }
    switch (initStep_) {
        case 2:
            vectorBase_ = static_cast<uint8_t>(value & pic::ICW2_VECTOR_MASK);
            initStep_ = 3;
            break;
        case 3: initStep_ = expectIcw4_ ? 4 : 0; break;
        case 4: initStep_ = 0; break;
        default: imr_ = value; break;  // OCW1
    }
}

void Pic8259::EndOfInterrupt(uint8_t command) {
    if (!(command & pic::OCW2_EOI)) return;
    if (command & pic::OCW2_SPECIFIC) {
        isr_ = static_cast<uint8_t>(isr_ & ~(1 << (command & pic::OCW2_LEVEL_MASK)));
        return;
    }
    for (int line = 0; line < 8; ++line) {
        if (isr_ & (1 << line)) {
            isr_ = static_cast<uint8_t>(isr_ & ~(1 << line));
            return;
        }
    }
}

void Pic8259::SetInput(int line, bool level) {
    uint8_t bit = static_cast<uint8_t>(1 << line);
    bool was = (inputs_ & bit) != 0;
    if (level && !was) irr_ |= bit;
    // A request whose line fell before it was taken is gone, not spurious.
    if (!level) irr_ = static_cast<uint8_t>(irr_ & ~bit);
    inputs_ = level ? static_cast<uint8_t>(inputs_ | bit) : static_cast<uint8_t>(inputs_ & ~bit);
}

int Pic8259::NextRequest() const {
    uint8_t pending = static_cast<uint8_t>(irr_ & ~imr_);
    for (int line = 0; line < 8; ++line) {
        if (isr_ & (1 << line)) return -1;
        if (pending & (1 << line)) return line;
    }
    return -1;
}

void Pic8259::Acknowledge(int line) {
    uint8_t bit = static_cast<uint8_t>(1 << line);
    irr_ = static_cast<uint8_t>(irr_ & ~bit);
    isr_ |= bit;
}

}  // namespace pc
