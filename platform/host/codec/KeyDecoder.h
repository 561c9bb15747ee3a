// Terminal input to PC keys: the bytes a terminal sends for each key (xterm, the Linux
// console, rxvt and vt100 sequences, UTF-8 text) become the codes a PC keyboard buffer
// holds: an ordinary key as its character code, an extended key as 0 with its scan code.
// Text is decoded as a caller's is (Utf8ToCp437): a character code page 437 has no
// printable byte for, and malformed UTF-8, give '?', never a control key. ALT comes as the
// ESC prefix; a byte with the eighth bit set is never read as Meta.
//
// Fed one byte at a time; a byte that may start a longer sequence (ESC above all) is held
// until the rest arrives or the reader reports that the escape delay passed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/codec/Utf8Codec.h"

namespace pc::host {

struct PcKey {
    uint8_t ascii;  // 0 for an extended key
    uint8_t scan;
    bool operator==(const PcKey& o) const { return ascii == o.ascii && scan == o.scan; }
};

// How long a lone ESC waits for the rest of a sequence before it counts as the ESC key.
constexpr int kEscapeDelayMs = 50;

// The PC scan code of an ordinary key on a US keyboard (0 when it has none).
uint8_t ScanCodeOf(uint8_t ascii);

class KeyDecoder {
  public:
    // Takes one byte from the terminal and appends every key it completes.
    void Feed(uint8_t byte, std::vector<PcKey>& keys);
    // The escape delay passed with nothing more: what is held resolves (ESC alone, ALT+key).
    void Timeout(std::vector<PcKey>& keys);
    // Something is held; the reader should call Timeout once the delay has passed.
    bool Pending() const { return state_ != State::kGround; }
    // Forgets anything held (the terminal was handed to another program).
    void Reset() {
        state_ = State::kGround;
        utf8_ = Utf8ToCp437();
    }

  private:
    enum class State : uint8_t {
        kGround,     // between keys
        kEscape,     // ESC seen
        kCsi,        // ESC [ ...
        kLinuxFKey,  // ESC [ [ (Linux console F1-F5)
        kSs3,        // ESC O ...
        kUtf8,       // inside a multi-byte character
    };
    static constexpr int kMaxParams = 4;

    void Ground(uint8_t byte, std::vector<PcKey>& keys);
    void Escape(uint8_t byte, std::vector<PcKey>& keys);
    void Csi(uint8_t byte, std::vector<PcKey>& keys);
    void Ss3(uint8_t byte, std::vector<PcKey>& keys);
    void Utf8(uint8_t byte, std::vector<PcKey>& keys);
    void StartSequence(State state);
    void AddParamDigit(uint8_t digit);
    int Param(int index, int fallback) const;
    void CsiFinal(uint8_t final, std::vector<PcKey>& keys);
    void Text(uint8_t byte, std::vector<PcKey>& keys);

    State state_ = State::kGround;
    // Sequence parameters (ESC [ 1 ; 5 A).
    int params_[kMaxParams] = {};
    int paramCount_ = 0;
    bool sequenceJunk_ = false;  // private marker, intermediate byte or too many parameters
    bool sequenceStarted_ = false;
    // UTF-8 character in progress.
    Utf8ToCp437 utf8_;
};

}  // namespace pc::host
