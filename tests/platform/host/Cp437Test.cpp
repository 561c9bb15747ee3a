// The code page 437 glyph table and its way back.
#include <gtest/gtest.h>

#include <set>

#include "platform/host/codec/Cp437.h"

namespace {

using pc::host::Cp437ToUnicode;
using pc::host::Cp437ToUtf8;
using pc::host::UnicodeToCp437;

TEST(Cp437, GlyphsWhereThePcShowsThem) {
    const std::pair<uint8_t, char32_t> spots[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'},
        {0x0D, U'\u266A'}, {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'},
        {'A', U'A'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'},
        {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'},
        {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'},
        {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const auto& [byte, glyph] : spots) {
        EXPECT_EQ(Cp437ToUnicode(byte), glyph) << std::hex << int(byte);
    }
}

TEST(Cp437, NoByteShowsAsAControlCharacterAndAllButBlankAreDistinct) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        char32_t g = Cp437ToUnicode(static_cast<uint8_t>(b));
        EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << b;
        if (b != 0) {
            EXPECT_TRUE(seen.insert(g).second) << b;
        }
    }
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
    for (int b = 1; b < 256; ++b) {
        uint8_t back = 0;
        ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b)), &back)) << b;
        // The glyphs of 0x01-0x1F and 0x7F come back as the bytes, ASCII as itself.
        EXPECT_EQ(back, b) << b;
    }
    uint8_t byte;
    EXPECT_FALSE(UnicodeToCp437(U'\u20AC', &byte));  // euro sign
    EXPECT_FALSE(UnicodeToCp437(U'\U0001F600', &byte));
}

TEST(Cp437, Utf8OfTheWholeByteRange) {
    EXPECT_EQ(Cp437ToUtf8("\xFE Hello\r\n"), "\u25A0 Hello\u266A\u25D9");
    EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
    EXPECT_EQ(Cp437ToUtf8(std::string("\0\x1b", 2)), " \u2190");
}

}  // namespace
