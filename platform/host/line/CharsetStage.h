// The caller's character set as a host line's stage, inside the wire protocol: the
// caller's bytes translated for the UART and the door's for the caller, the probe that
// settles "auto" sent out through the protocol, and the door's bytes held until it has.
#pragma once

#include "platform/host/line/CallerCharset.h"
#include "platform/host/line/LineStage.h"

namespace pc::host {

class CharsetStage final : public LineStage {
  public:
    CallerCharset& Charset() { return charset_; }
    const CallerCharset& Charset() const { return charset_; }

    unsigned Decode(const uint8_t* bytes, size_t count, uint64_t nowMillis, Bytes& toUart,
                    Bytes& toWire) override;
    void Encode(const uint8_t* bytes, size_t count, Bytes& toWire) override {
        charset_.Send(bytes, count, toWire);
    }
    // The probe goes out once the door asks for it or has something to send, and its clock
    // runs.
    unsigned Tick(Surroundings& line, Bytes& toUart, Bytes& toWire) override;
    int64_t MillisToWait(uint64_t nowMillis) override { return charset_.MillisToTick(nowMillis); }
    bool TakesInput() const override { return charset_.AcceptsInput(); }
    bool HoldsOutput() const override { return charset_.HoldsOutput(); }

  private:
    CallerCharset charset_;
};

}  // namespace pc::host
