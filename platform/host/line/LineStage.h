// One stage between a host line's wire and its UART: a wire protocol (telnet) or the
// caller's character set. Each turns the wire's bytes into the UART's (Decode) and the
// UART's into the wire's (Encode), and may owe the other end bytes of its own (answers, a
// probe). A line holds its stages in order from the wire inward (LineStages). Every call
// but the character set's Known and Name runs on the thread serving the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc::host {

class LineStage {
  public:
    using Bytes = std::vector<uint8_t>;

    // What a call tells the line beside its bytes (a mask).
    enum Event : unsigned {
        kNoEvent = 0,
        // The stage encodes differently from now on (telnet's peer has shown it speaks
        // telnet): what it encoded before that the wire has not taken yet is encoded anew.
        // Only the stage next to the wire raises it.
        kEncodingChanged = 1u << 0,
        // Something the door may be waiting for is settled (the caller's character set).
        kSettled = 1u << 1,
    };

    // The line around a stage, as far as a stage asks after it.
    class Surroundings {
      public:
        virtual uint64_t NowMillis() = 0;
        // The door has bytes queued for the wire.
        virtual bool OutputWaiting() = 0;
        // The wire holds bytes the line has not read yet.
        virtual bool WireHoldsMore() = 0;

      protected:
        ~Surroundings() = default;
    };

    virtual ~LineStage() = default;

    // The line is up: what the stage says first, toward the wire (telnet's offers).
    virtual void Start(Bytes& toWire) { (void)toWire; }
    // Bytes from the wire's side, received at nowMillis (CLOCK_MONOTONIC), into bytes for
    // the UART's side (appended to toUart); what the stage owes the other end is appended
    // to toWire. A stage may keep decoded bytes back (Holds): a later call gives them, one
    // of no bytes if nothing more comes. Returns Events.
    virtual unsigned Decode(const uint8_t* bytes, size_t count, uint64_t nowMillis, Bytes& toUart,
                            Bytes& toWire) = 0;
    // Bytes from the UART's side for the wire's, appended to toWire.
    virtual void Encode(const uint8_t* bytes, size_t count, Bytes& toWire) = 0;
    // The stage keeps decoded bytes for a Decode of no bytes; it may decide so now (an
    // unfinished command whose time is up while the wire has nothing more).
    virtual bool Holds(Surroundings& line) {
        (void)line;
        return false;
    }
    // What needs no byte from the wire: a probe that is due, a time-out that has come.
    // Bytes and Events as Decode's.
    virtual unsigned Tick(Surroundings& line, Bytes& toUart, Bytes& toWire) {
        (void)line;
        (void)toUart;
        (void)toWire;
        return kNoEvent;
    }
    // Milliseconds from nowMillis until Tick or Holds may have something to do; -1 for never.
    virtual int64_t MillisToWait(uint64_t nowMillis) {
        (void)nowMillis;
        return -1;
    }
    // More bytes from the wire are welcome now; the rest wait in the kernel.
    virtual bool TakesInput() const { return true; }
    // The UART's bytes wait (for the probe, which goes first).
    virtual bool HoldsOutput() const { return false; }
};

}  // namespace pc::host
