// Decimal numbers read from outside text, at their bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/host/sys/Digits.h"

namespace {

TEST(ParseDigits, TakesDigitsAloneUpToTheMaximum) {
    struct Case {
        std::string text;
        uint64_t maximum;
        bool taken;
        uint64_t value;
    };
    const Case cases[] = {
        {"0", 0, true, 0},
        {"007", 10, true, 7},
        {"65535", 65535, true, 65535},
        {"65536", 65535, false, 0},
        {"5", 0, false, 0},  // a digit beyond a small maximum, not a wrap below zero
        {"2147483647", 2147483647, true, 2147483647},
        {"2147483648", 2147483647, false, 0},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, false, 0},
        {"99999999999999999999999", UINT64_MAX, false, 0},
        {"", 10, false, 0},
        {"-1", 10, false, 0},
        {"+1", 10, false, 0},
        {" 1", 10, false, 0},
        {"1 ", 10, false, 0},
        {"0x1", 10, false, 0},
        {"1e2", 1000, false, 0},
    };
    for (const Case& c : cases) {
        uint64_t value = 12345;
        EXPECT_EQ(pc::host::ParseDigits(c.text, c.maximum, &value), c.taken) << c.text;
        EXPECT_EQ(value, c.taken ? c.value : 12345) << c.text << ": untouched when refused";
    }
}

}  // namespace
