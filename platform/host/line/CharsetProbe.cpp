// The character-set probe and the reading of its two cursor position answers.
#include "platform/host/line/CharsetProbe.h"

#include <algorithm>
#include <string>

namespace pc::host {

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr char kAskPosition[] = "\x1b[6n";
// The peseta sign, code page 437's 9Eh: three bytes of UTF-8, one column wide in every
// terminal (not one of the characters East Asian fonts draw double).
constexpr char kProbeCharacter[] = "\xE2\x82\xA7";
constexpr int kProbeBytes = 3;
// A terminal that shows the queries as text shows four characters for each, and the
// probe's three bytes: a backspace, blank and backspace for each takes them away again.
constexpr int kShownWithoutAnsi = 4 + kProbeBytes + 4;
// Longer numbers are no cursor position.
constexpr int kMostDigits = 4;

void Append(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

std::string CursorTo(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

void CharsetProbe::Start(uint64_t nowMs, std::vector<uint8_t>& send) {
    if (started_) return;
    started_ = true;
    listening_ = true;
    startMs_ = nowMs;
    Append(send, std::string(kAskPosition) + kProbeCharacter + kAskPosition);
}

void CharsetProbe::Receive(const uint8_t* data, size_t count, uint64_t nowMs,
                           std::vector<uint8_t>& keep, std::vector<uint8_t>& send) {
    for (size_t i = 0; i < count; ++i) {
        if (listening_ || scan_ != Scan::kText) {
            Take(data[i], nowMs, keep, send);
        } else {
            keep.push_back(data[i]);
        }
    }
}

void CharsetProbe::Take(uint8_t b, uint64_t nowMs, std::vector<uint8_t>& keep,
                        std::vector<uint8_t>& send) {
    switch (scan_) {
        case Scan::kText:
            if (b == kEscape && listening_) {
                Hold(b, nowMs);
                scan_ = Scan::kEscape;
                return;
            }
            keep.push_back(b);
            return;
        case Scan::kEscape:
            if (b == '[') {
                Hold(b, nowMs);
                scan_ = Scan::kParameters;
                numbers_[0] = numbers_[1] = 0;
                number_ = 0;
                digits_ = 0;
                return;
            }
            break;
        case Scan::kParameters:
            if (b >= '0' && b <= '9' && digits_ < kMostDigits) {
                Hold(b, nowMs);
                numbers_[number_] = numbers_[number_] * 10 + (b - '0');
                ++digits_;
                return;
            }
            if (b == ';' && number_ == 0 && digits_ > 0) {
                Hold(b, nowMs);
                number_ = 1;
                digits_ = 0;
                return;
            }
            if (b == 'R' && number_ == 1 && digits_ > 0) {
                heldCount_ = 0;
                scan_ = Scan::kText;
                answers_[answerCount_++] = {numbers_[0], numbers_[1]};
                if (answerCount_ == 2) {
                    listening_ = false;
                    if (verdict_ == Verdict::kPending) Answered(send);
                }
                return;
            }
            break;
    }
    // Not an answer after all: what was held is the caller's, and b is read afresh.
    GiveBack(keep);
    Take(b, nowMs, keep, send);
}

void CharsetProbe::Hold(uint8_t b, uint64_t nowMs) {
    held_[heldCount_++] = b;
    lastHeldMs_ = nowMs;
}

void CharsetProbe::GiveBack(std::vector<uint8_t>& keep) {
    keep.insert(keep.end(), held_, held_ + heldCount_);
    heldCount_ = 0;
    scan_ = Scan::kText;
}

// Two positions: one column further on the same row is UTF-8. The cells the character
// took are blanked and the cursor goes back to where the probe found it.
void CharsetProbe::Answered(std::vector<uint8_t>& send) {
    const Position& before = answers_[0];
    const Position& after = answers_[1];
    int moved = after.row == before.row ? after.column - before.column : -1;
    verdict_ = moved == 1 ? Verdict::kUtf8 : Verdict::kCp437;
    int blanks = moved >= 1 && moved <= kProbeBytes ? moved : kProbeBytes;
    std::string home = CursorTo(before.row, before.column);
    Append(send, home + std::string(static_cast<size_t>(blanks), ' ') + home);
}

void CharsetProbe::TimedOut(std::vector<uint8_t>& send) {
    verdict_ = Verdict::kCp437;
    if (answerCount_ == 1) {
        std::string home = CursorTo(answers_[0].row, answers_[0].column);
        Append(send, home + std::string(kProbeBytes, ' ') + home);
        return;
    }
    for (int i = 0; i < kShownWithoutAnsi; ++i) Append(send, "\b \b");
}

void CharsetProbe::Tick(uint64_t nowMs, std::vector<uint8_t>& keep, std::vector<uint8_t>& send) {
    if (!started_) return;
    if (verdict_ == Verdict::kPending && nowMs >= startMs_ + kAnswerMillis) TimedOut(send);
    if (heldCount_ > 0 && nowMs >= lastHeldMs_ + kHoldMillis) GiveBack(keep);
    if (listening_ && verdict_ != Verdict::kPending &&
        nowMs >= startMs_ + kAnswerMillis + kLateMillis) {
        listening_ = false;
        GiveBack(keep);
    }
}

int64_t CharsetProbe::MillisToTick(uint64_t nowMs) const {
    if (!started_) return -1;
    uint64_t next = UINT64_MAX;
    if (verdict_ == Verdict::kPending) next = startMs_ + kAnswerMillis;
    if (heldCount_ > 0) next = std::min(next, lastHeldMs_ + kHoldMillis);
    if (listening_ && verdict_ != Verdict::kPending)
        next = std::min(next, startMs_ + kAnswerMillis + kLateMillis);
    if (next == UINT64_MAX) return -1;
    return next > nowMs ? static_cast<int64_t>(next - nowMs) : 0;
}

}  // namespace pc::host
