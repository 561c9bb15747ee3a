// The line reader under the configuration file and every text drop file.
#include "doorlib/session/LineReader.h"

#include "doorlib/session/ReadConfig.h"

namespace {
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCtrlZ = 26;
constexpr uint8_t kBlank = 32;
// A number word longer than this is cut, as the run-time's number read does.
constexpr int kMaxNumberWord = 32;

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// The whole part of a decimal number with a fraction ("-12.50" gives "-12"); any other
// word as it is, for the number rule to take or refuse. Both sides of the dot need a digit,
// and the whole part is plain decimal.
Text WholePartOfDecimal(const Text& word) {
    int dot = 0;
    while (dot < word.Length() && word[dot] != '.') ++dot;
    if (dot == word.Length() || dot + 1 == word.Length()) return word;
    for (int i = dot + 1; i < word.Length(); ++i) {
        if (!IsDigit(word[i])) return word;
    }
    int first = word[0] == '+' || word[0] == '-' ? 1 : 0;
    if (first == dot) return word;
    for (int i = first; i < dot; ++i) {
        if (!IsDigit(word[i])) return word;
    }
    return word.Sub(0, dot);
}

}  // namespace

bool LineReader::Open(const Text& name) {
    handle_ = -1;
    readError_ = false;
    atEnd_ = false;
    bufferLength_ = 0;
    bufferPos_ = 0;
    return pc::DosOpen(name, pc::DosOpenMode::kRead, &handle_) == pc::dos_error::kNone;
}

bool LineReader::Fill() {
    uint16_t got = 0;
    if (pc::DosRead(handle_, buffer_, sizeof buffer_, &got) != pc::dos_error::kNone) {
        readError_ = true;
        atEnd_ = true;
        return false;
    }
    bufferPos_ = 0;
    bufferLength_ = got;
    if (got == 0) atEnd_ = true;
    return got != 0;
}

int LineReader::PeekByte() {
    if (atEnd_ || readError_) return -1;
    if (bufferPos_ >= bufferLength_ && !Fill()) return -1;
    uint8_t b = buffer_[bufferPos_];
    // Ctrl-Z is the old end-of-file mark: nothing after it is data, and it stays unread.
    if (b == kCtrlZ) {
        atEnd_ = true;
        return -1;
    }
    return b;
}

void LineReader::TakeByte() {
    if (bufferPos_ < bufferLength_) ++bufferPos_;
}

void LineReader::SkipLine() {
    for (;;) {
        int b = PeekByte();
        if (b < 0) return;
        TakeByte();
        if (b == kLf) return;
        if (b == kCr) {
            if (PeekByte() == kLf) TakeByte();
            return;
        }
    }
}

Text LineReader::ReadLineText() {
    uint8_t line[Text::kMaxLength];
    int length = 0;
    for (;;) {
        int b = PeekByte();
        if (b < 0 || b == kCr || b == kLf) break;
        if (length == Text::kMaxLength) break;  // the rest of an over-long line is skipped
        line[length++] = static_cast<uint8_t>(b);
        TakeByte();
    }
    SkipLine();
    if (readError_) return Text();
    return Text(line, static_cast<size_t>(length));
}

int32_t LineReader::ReadLineNumber() {
    return ReadNumber(false);
}

int32_t LineReader::ReadLineNumberTruncated() {
    return ReadNumber(true);
}

int32_t LineReader::ReadNumber(bool fractionDropped) {
    int b = PeekByte();
    while (b >= 0 && b <= kBlank) {
        TakeByte();
        b = PeekByte();
    }
    if (b < 0) return 0;

    uint8_t word[kMaxNumberWord];
    int length = 0;
    while (b > kBlank && length < kMaxNumberWord) {
        word[length++] = static_cast<uint8_t>(b);
        TakeByte();
        b = PeekByte();
    }
    if (readError_) return 0;

    Text number(word, static_cast<size_t>(length));
    if (fractionDropped) number = WholePartOfDecimal(number);
    int32_t value = 0;
    if (!TextToNumber(number, &value)) {
        readError_ = true;
        return 0;
    }
    SkipLine();
    return readError_ ? 0 : value;
}

void LineReader::Close() {
    if (handle_ >= 0 && pc::DosClose(handle_) != pc::dos_error::kNone) readError_ = true;
    handle_ = -1;
    atEnd_ = true;
}
