// The number rule of the door's set-up texts.
#include "platform/TextNumber.h"

namespace {

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// Numbers in drop files and on the command line.
bool TextToNumber(const Text& s, int32_t* value) {
    *value = 0;
    int i = 0;
    while (i < s.Length() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.Length() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.Length() && s[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == s.Length()) return false;
    // Magnitude in 64 bits, so the range test comes before anything can wrap.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    for (; i < s.Length(); ++i) {
        int digit = base == 16 ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (digit < 0) return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit) return false;
    }
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}
