// Bytes through a host line's stages. Inward, each stage reads what the one outside it
// gave; outward, the door's bytes are encoded innermost first, and what a stage owes the
// other end (telnet's answers, the character-set probe) passes only the stages outside it.
#include "platform/host/line/LineStages.h"

#include <cassert>

namespace pc::host {

namespace {

const uint8_t kNoBytes[1] = {};

}  // namespace

bool LineStages::Add(LineStage* stage) {
    if (count_ == kMost) return false;
    stages_[count_++] = stage;
    return true;
}

void LineStages::Start(const Wire& wire) {
    for (size_t i = 0; i < count_; ++i) {
        owed_.clear();
        stages_[i]->Start(owed_);
        TowardWire(i, owed_, wire);
    }
}

LineStages::Passed LineStages::Decode(size_t at, const uint8_t* bytes, size_t count,
                                      uint64_t nowMillis, const Wire& wire) {
    return Run(at, Step::kDecode, bytes, count, nowMillis, nullptr, wire);
}

LineStages::Passed LineStages::Tick(size_t at, LineStage::Surroundings& line, const Wire& wire) {
    return Run(at, Step::kTick, nullptr, 0, line.NowMillis(), &line, wire);
}

// Stages after the one asked read only what reached them; a stage that got nothing is not
// called.
LineStages::Passed LineStages::Run(size_t at, Step step, const uint8_t* bytes, size_t count,
                                   uint64_t nowMillis, LineStage::Surroundings* line,
                                   const Wire& wire) {
    Passed passed;
    if (bytes == nullptr) bytes = kNoBytes;
    for (size_t i = at; i < count_; ++i) {
        if (i > at && count == 0) break;
        Bytes& inward = inward_[i];
        inward.clear();
        owed_.clear();
        unsigned events = i == at && step == Step::kTick
                              ? stages_[i]->Tick(*line, inward, owed_)
                              : stages_[i]->Decode(bytes, count, nowMillis, inward, owed_);
        if (events & LineStage::kEncodingChanged) {
            assert(i == 0 && "only the stage next to the wire encodes anew what waits for it");
            EncodeUnsentAnew(wire);
        }
        passed.events |= events;
        TowardWire(i, owed_, wire);
        bytes = inward.data();
        count = inward.size();
        if (i == at) passed.given = count;
    }
    if (at >= count_) passed.given = count;
    passed.bytes = bytes;
    passed.count = count;
    return passed;
}

void LineStages::Encode(const uint8_t* bytes, size_t count, const Wire& wire) {
    EncodeThrough(count_, bytes, count, wire);
}

// What stage `from` owes the other end: its answers are in its own encoding already, and
// the stages outside it encode them as the door's bytes.
void LineStages::TowardWire(size_t from, const Bytes& bytes, const Wire& wire) {
    if (bytes.empty() || wire.ended) return;
    if (from == 0) {
        wire.out->insert(wire.out->end(), bytes.begin(), bytes.end());
        return;
    }
    EncodeThrough(from, bytes.data(), bytes.size(), wire);
}

// Through the stages below `below`, innermost first, onto the wire.
void LineStages::EncodeThrough(size_t below, const uint8_t* bytes, size_t count, const Wire& wire) {
    for (size_t i = below; i-- > 1;) {
        Bytes& outward = outward_[i];
        outward.clear();
        stages_[i]->Encode(bytes, count, outward);
        bytes = outward.data();
        count = outward.size();
    }
    if (below > 0) {
        stages_[0]->Encode(bytes, count, *wire.out);
    } else {
        wire.out->insert(wire.out->end(), bytes, bytes + count);
    }
}

// The stage next to the wire encodes differently now: what the door said before and the
// wire has not taken yet goes as everything from now on does. The answers that changed it
// come after it, as they are.
void LineStages::EncodeUnsentAnew(const Wire& wire) {
    Bytes& out = *wire.out;
    if (wire.sent >= out.size()) return;
    unsent_.assign(out.begin() + static_cast<std::ptrdiff_t>(wire.sent), out.end());
    out.resize(wire.sent);
    stages_[0]->Encode(unsent_.data(), unsent_.size(), out);
}

size_t LineStages::Holding(LineStage::Surroundings& line) {
    for (size_t i = 0; i < count_; ++i) {
        if (stages_[i]->Holds(line)) return i;
    }
    return count_;
}

bool LineStages::TakeInput() const {
    for (size_t i = 0; i < count_; ++i) {
        if (!stages_[i]->TakesInput()) return false;
    }
    return true;
}

bool LineStages::HoldOutput() const {
    for (size_t i = 0; i < count_; ++i) {
        if (stages_[i]->HoldsOutput()) return true;
    }
    return false;
}

int64_t LineStages::MillisToWait(uint64_t nowMillis) const {
    int64_t soonest = -1;
    for (size_t i = 0; i < count_; ++i) {
        int64_t millis = stages_[i]->MillisToWait(nowMillis);
        if (millis >= 0 && (soonest < 0 || millis < soonest)) soonest = millis;
    }
    return soonest;
}

}  // namespace pc::host
