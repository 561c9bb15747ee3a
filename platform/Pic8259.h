// Model of one 8259A interrupt controller: IRR, ISR and IMR, edge-triggered inputs, the
// initialisation words and the operation commands a PC program uses.
#pragma once

#include <cstdint>

namespace pc {

namespace pic {
// The two controllers of a PC at their base ports, and the offsets from a base.
constexpr uint16_t kMasterBase = 0x20;
constexpr uint16_t kSlaveBase = 0xA0;
constexpr int kCommand = 0;  // ICW1, OCW2, OCW3; reads IRR or ISR
constexpr int kData = 1;     // ICW2-ICW4 while initialising, then OCW1 (the mask, IMR)

constexpr uint8_t ICW1_INIT = 0x10;
constexpr uint8_t ICW1_ICW4 = 0x01;
// ICW2 gives the vector of line 0; the low three bits are the line's.
constexpr uint8_t ICW2_VECTOR_MASK = 0xF8;
constexpr uint8_t OCW3_SELECT = 0x08;
constexpr uint8_t OCW3_READ_REGISTER = 0x02;
constexpr uint8_t OCW3_READ_ISR = 0x01;
// End of interrupt. Alone it is the non-specific one that a handler sends: it ends the
// highest line in service.
constexpr uint8_t OCW2_EOI = 0x20;
// With OCW2_EOI: end the line in the low three bits instead.
constexpr uint8_t OCW2_SPECIFIC = 0x40;
constexpr uint8_t OCW2_LEVEL_MASK = 0x07;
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
