// Telnet's part of a host line.
#include "platform/host/line/TelnetStage.h"

namespace pc::host {

unsigned TelnetStage::Decode(const uint8_t* bytes, size_t count, uint64_t nowMillis, Bytes& toUart,
                             Bytes& toWire) {
    bool knew = filter_.PeerSpeaksTelnet();
    size_t at = toUart.size();
    toUart.resize(at + kMostDecoded);
    size_t decoded =
        filter_.Receive(bytes, count, toUart.data() + at, kMostDecoded, toWire, nowMillis);
    toUart.resize(at + decoded);
    // From now on the door's 0xFF is doubled, also in what the wire has not taken yet.
    return !knew && filter_.PeerSpeaksTelnet() ? kEncodingChanged : kNoEvent;
}

// Bytes held as the start of a command are the caller's once their time is up, unless the
// wire holds more, which will finish them or show they are none.
bool TelnetStage::Holds(Surroundings& line) {
    if (!filter_.PeerSpeaksTelnet() && filter_.MillisToGiveUp(line.NowMillis()) == 0 &&
        !line.WireHoldsMore())
        filter_.GiveUp();
    return filter_.Holding();
}

int64_t TelnetStage::MillisToWait(uint64_t nowMillis) {
    int millis = filter_.MillisToGiveUp(nowMillis);
    // Due with bytes on the wire: reading them decides, when there is room for them.
    return millis == 0 ? -1 : millis;
}

}  // namespace pc::host
