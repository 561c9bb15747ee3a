// Finding out whether the caller's terminal takes UTF-8, before the door's first screen:
// the cursor position asked, one character written whose UTF-8 is three bytes, the
// position asked again, all in one write. A UTF-8 terminal moves one column; a code page
// 437 terminal (or any other one byte a column) moves three. No answers in time: code page
// 437. The answers are taken out of what the caller sends, and the character is blanked
// again where it stood. Pure logic: time comes in as milliseconds, bytes as buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc::host {

class CharsetProbe {
  public:
    enum class Verdict : uint8_t { kPending, kUtf8, kCp437 };

    // No answers by then: code page 437.
    static constexpr uint64_t kAnswerMillis = 1000;
    // Answers that come after that, on a slow link, are still taken out for this long.
    static constexpr uint64_t kLateMillis = 5000;
    // How long the start of what may be an answer waits for the rest of it.
    static constexpr uint64_t kHoldMillis = 100;

    // Appends the probe for the caller's terminal to send.
    void Start(uint64_t nowMs, std::vector<uint8_t>& send);
    // Bytes from the caller (after the wire protocol): the answers are taken out; every
    // other byte goes to keep, in order. What the verdict owes the caller's screen (the
    // character blanked, the cursor back) goes to send.
    void Receive(const uint8_t* data, size_t count, uint64_t nowMs, std::vector<uint8_t>& keep,
                 std::vector<uint8_t>& send);
    // Time passes: the verdict on a time-out, held bytes given up as no answer.
    void Tick(uint64_t nowMs, std::vector<uint8_t>& keep, std::vector<uint8_t>& send);
    // Milliseconds until Tick has something to do; -1 for nothing.
    int64_t MillisToTick(uint64_t nowMs) const;

    bool Started() const { return started_; }
    Verdict Result() const { return verdict_; }
    // Answers may still come and are taken out.
    bool Listening() const { return listening_; }

  private:
    enum class Scan : uint8_t { kText, kEscape, kParameters };

    void Take(uint8_t b, uint64_t nowMs, std::vector<uint8_t>& keep, std::vector<uint8_t>& send);
    void Hold(uint8_t b, uint64_t nowMs);
    void GiveBack(std::vector<uint8_t>& keep);
    void Answered(std::vector<uint8_t>& send);
    void TimedOut(std::vector<uint8_t>& send);

    bool started_ = false;
    bool listening_ = false;
    uint64_t startMs_ = 0;
    Verdict verdict_ = Verdict::kPending;

    // The answer being read: ESC [ row ; column R.
    Scan scan_ = Scan::kText;
    uint8_t held_[16] = {};
    size_t heldCount_ = 0;
    uint64_t lastHeldMs_ = 0;  // a slow line may bring an answer byte by byte
    int numbers_[2] = {};
    int number_ = 0;  // which of the two is being read
    int digits_ = 0;

    struct Position {
        int row = 0;
        int column = 0;
    };
    Position answers_[2];
    int answerCount_ = 0;
};

}  // namespace pc::host
