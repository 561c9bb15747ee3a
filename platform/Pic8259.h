// Model of one 8259A interrupt controller: IRR, ISR and IMR, edge-triggered inputs, the
// initialisation words and the operation commands a PC program uses.
#pragma once

#include <cstdint>

namespace pc {

namespace pic {
constexpr uint8_t ICW1_INIT = 0x10;
constexpr uint8_t ICW1_ICW4 = 0x01;
constexpr uint8_t OCW3_SELECT = 0x08;
constexpr uint8_t OCW3_READ_REGISTER = 0x02;
constexpr uint8_t OCW3_READ_ISR = 0x01;
constexpr uint8_t OCW2_EOI = 0x20;
constexpr uint8_t OCW2_SPECIFIC = 0x40;
constexpr uint8_t kNonSpecificEoi = 0x20;
}  // namespace pic

class Pic8259 {
  public:
    // Power-on state: the given mask and vector base.
    void Reset(uint8_t mask, uint8_t vectorBase);

    // Port access: offset 0 is the command port (20h/A0h), 1 the data port (21h/A1h).
    uint8_t Read(int offset) const;
    void Write(int offset, uint8_t value);

    // An input line's level; a rise latches the request.
    void SetInput(int line, bool level);

    // The line to be served next (unmasked, requested, above everything in service), or -1.
    int NextRequest() const;
    // The processor takes the request: it moves from IRR to ISR.
    void Acknowledge(int line);
    // The output to the processor (or to the master's cascade input).
    bool Output() const { return NextRequest() >= 0; }

    uint8_t Irr() const { return irr_; }
    uint8_t Isr() const { return isr_; }
    uint8_t Imr() const { return imr_; }
    uint8_t VectorBase() const { return vectorBase_; }

  private:
    void EndOfInterrupt(uint8_t command);

    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t imr_ = 0xFF;
    uint8_t inputs_ = 0;
    uint8_t vectorBase_ = 0x08;
    bool readIsr_ = false;
    // Initialisation words still expected after ICW1: 2, 3, 4, then 0 for none.
    int initStep_ = 0;
    bool expectIcw4_ = false;
};

}  // namespace pc
