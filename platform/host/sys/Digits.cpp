// ParseDigits: checked against the maximum before each digit, so nothing overflows.
#include "platform/host/sys/Digits.h"

namespace pc::host {

bool ParseDigits(std::string_view text, uint64_t maximum, uint64_t* value) {
    if (text.empty()) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        auto digit = static_cast<uint64_t>(c - '0');
        if (digit > maximum || result > (maximum - digit) / 10) return false;
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

}  // namespace pc::host
