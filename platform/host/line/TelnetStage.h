// Telnet as a host line's stage next to the wire: the filter's decoding and escaping, its
// time for an unfinished command, and the moment a passed socket's peer shows telnet,
// after which what waits for the wire is escaped too.
#pragma once

#include "platform/host/line/LineStage.h"
#include "platform/host/line/TelnetFilter.h"

namespace pc::host {

class TelnetStage final : public LineStage {
  public:
    // At most this many decoded bytes from one Decode; the filter keeps the rest.
    static constexpr size_t kMostDecoded = 256;

    explicit TelnetStage(TelnetFilter::Role role) : filter_(role) {}

    void Start(Bytes& toWire) override { filter_.Start(toWire); }
    unsigned Decode(const uint8_t* bytes, size_t count, uint64_t nowMillis, Bytes& toUart,
                    Bytes& toWire) override;
    void Encode(const uint8_t* bytes, size_t count, Bytes& toWire) override {
        filter_.Send(bytes, count, toWire);
    }
    bool Holds(Surroundings& line) override;
    int64_t MillisToWait(uint64_t nowMillis) override;

  private:
    TelnetFilter filter_;
};

}  // namespace pc::host
