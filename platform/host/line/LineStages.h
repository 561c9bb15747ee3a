// A host line's stages in order from the wire inward, and the running of bytes through
// them: the wire's bytes through each stage's Decode to the UART, the door's bytes through
// each Encode, innermost first, to the wire; and what a stage owes the other end out
// through the stages between it and the wire. Runs on the thread serving the line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/line/LineStage.h"

namespace pc::host {

class LineStages {
  public:
    static constexpr size_t kMost = 4;
    using Bytes = LineStage::Bytes;

    // Where the stages' bytes for the wire go: the line's bytes on their way out, of which
    // the first `sent` are written. Once the output has ended, nothing more goes there.
    struct Wire {
        Bytes* out = nullptr;
        size_t sent = 0;
        bool ended = false;
    };
    // What came out on the UART's side of the last stage (valid until the next call), how
    // many bytes the stage asked first gave itself, and the Events of every stage on the way.
    struct Passed {
        const uint8_t* bytes = nullptr;
        size_t count = 0;
        size_t given = 0;
        unsigned events = LineStage::kNoEvent;
    };

    // The next stage inward (the first is the wire's). False when there are kMost already.
    bool Add(LineStage* stage);
    size_t Count() const { return count_; }

    // The line is up: what each stage says first.
    void Start(const Wire& wire);
    // The stage at `at` decodes the bytes (the wire's, when at is 0; none, to give what it
    // holds), and what it gives goes on inward through the stages after it.
    Passed Decode(size_t at, const uint8_t* bytes, size_t count, uint64_t nowMillis,
                  const Wire& wire);
    // The stage at `at` ticks, and what it gives goes on as Decode's.
    Passed Tick(size_t at, LineStage::Surroundings& line, const Wire& wire);
    // The door's bytes through every stage onto wire.out.
    void Encode(const uint8_t* bytes, size_t count, const Wire& wire);

    // The first stage that holds decoded bytes for a Decode of no bytes; Count() for none.
    size_t Holding(LineStage::Surroundings& line);
    // Every stage takes more from the wire now.
    bool TakeInput() const;
    // Some stage holds the door's bytes back.
    bool HoldOutput() const;
    // The soonest any stage may have something to do, in milliseconds; -1 for never.
    int64_t MillisToWait(uint64_t nowMillis) const;

  private:
    enum class Step : uint8_t { kDecode, kTick };

    Passed Run(size_t at, Step step, const uint8_t* bytes, size_t count, uint64_t nowMillis,
               LineStage::Surroundings* line, const Wire& wire);
    void TowardWire(size_t from, const Bytes& bytes, const Wire& wire);
    void EncodeThrough(size_t below, const uint8_t* bytes, size_t count, const Wire& wire);
    void EncodeUnsentAnew(const Wire& wire);

    LineStage* stages_[kMost] = {};
    size_t count_ = 0;
    // What each stage gave for the UART's side, which the next one reads.
    Bytes inward_[kMost];
    // What each stage encoded for the one outside it.
    Bytes outward_[kMost];
    Bytes owed_;
    Bytes unsent_;
};

}  // namespace pc::host
