// The caller's character set's part of a host line: a verdict of the probe is news for a
// door that waits to draw its first screen.
#include "platform/host/line/CharsetStage.h"

namespace pc::host {

unsigned CharsetStage::Decode(const uint8_t* bytes, size_t count, uint64_t nowMillis, Bytes& toUart,
                              Bytes& toWire) {
    bool known = charset_.Known();
    charset_.Receive(bytes, count, nowMillis, toUart, toWire);
    return !known && charset_.Known() ? kSettled : kNoEvent;
}

unsigned CharsetStage::Tick(Surroundings& line, Bytes& toUart, Bytes& toWire) {
    bool known = charset_.Known();
    if (line.OutputWaiting()) charset_.Want();
    uint64_t now = line.NowMillis();
    if (charset_.ProbeDue()) charset_.StartProbe(now, toWire);
    charset_.Tick(now, toUart, toWire);
    return !known && charset_.Known() ? kSettled : kNoEvent;
}

}  // namespace pc::host
