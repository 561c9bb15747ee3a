// Code page 437 out as UTF-8 and UTF-8 in as code page 437, on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/codec/Cp437.h"
#include "platform/host/codec/Utf8Codec.h"

namespace {

using pc::host::Cp437ForTyped;
using pc::host::EncodeCp437AsUtf8;
using pc::host::Utf8ToCp437;

std::string Encoded(const std::string& cp437) {
    std::vector<uint8_t> out;
    EncodeCp437AsUtf8(reinterpret_cast<const uint8_t*>(cp437.data()), cp437.size(), out);
    return std::string(out.begin(), out.end());
}

// Decodes the reads one after another with one decoder; checks the room each call needs.
std::string Decoded(Utf8ToCp437& decoder, const std::vector<std::string>& reads) {
    std::string cp437;
    for (const std::string& read : reads) {
        std::vector<uint8_t> out(Utf8ToCp437::Room(read.size()) + 1, 0xAA);
        size_t n =
            decoder.Decode(reinterpret_cast<const uint8_t*>(read.data()), read.size(), out.data());
        EXPECT_LE(n, Utf8ToCp437::Room(read.size()));
        EXPECT_EQ(out[Utf8ToCp437::Room(read.size())], 0xAA) << "wrote past its room";
        cp437.append(reinterpret_cast<const char*>(out.data()), n);
    }
    return cp437;
}

std::string Decoded(const std::vector<std::string>& reads) {
    Utf8ToCp437 decoder;
    return Decoded(decoder, reads);
}

TEST(Utf8Codec, TheDoorsBytesGoOutAsTheirGlyphsAndEverythingBelow128AsItIs) {
    struct Case {
        const char* what;
        std::string cp437;
        std::string utf8;
    };
    const Case cases[] = {
        {"the box's frame", "\xD5\xCD\xB8\xB3\xD4\xBE", "\u2552\u2550\u2555\u2502\u2558\u255B"},
        {"square bullet, blocks, shades", "\xFE\xDB\xDC\xB0\xB2", "\u25A0\u2588\u2584\u2591\u2593"},
        {"accented letters and Greek", "\x82\x8E\xA4\xE1\xE3", "\u00E9\u00C4\u00F1\u00DF\u03C0"},
        {"no-break space", "\xFF", "\u00A0"},
        {"a colour string and a cursor move", "\x1b[1;33m\x1b[5;10H", "\x1b[1;33m\x1b[5;10H"},
        {"controls are controls, not the PC's glyphs for them",
         std::string("\a\b\t\n\f\r\x1b\x7f\0", 9), std::string("\a\b\t\n\f\r\x1b\x7f\0", 9)},
        {"text between escapes", "\x1b[0m\xC9\xCD\x1b[K", "\x1b[0m\u2554\u2550\x1b[K"},
    };
    for (const Case& c : cases) EXPECT_EQ(Encoded(c.cp437), c.utf8) << c.what;
}

TEST(Utf8Codec, EveryByteComesBackThroughTheDecoderInAnyCut) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string utf8 = Encoded(all);
    for (size_t piece = 1; piece <= 4; ++piece) {
        std::vector<std::string> reads;
        for (size_t at = 0; at < utf8.size(); at += piece) reads.push_back(utf8.substr(at, piece));
        EXPECT_EQ(Decoded(reads), all) << "reads of " << piece;
    }
}

TEST(Utf8Codec, TypedCharactersBecomeTheirCodePage437Bytes) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        std::string cp437;
    };
    const Case cases[] = {
        {"ASCII and keys", {"Hi\r\x1b[A\b"}, "Hi\r\x1b[A\b"},
        {"two, three and four bytes", {"\u00E9\u2500\U0001F600"}, "\x82\xC4?"},
        {"no glyph in code page 437", {"\u20AC\u0416"}, "??"},
        {"the glyph of a control byte is text, not the control",
         {"\u263A\u2190\u266A\u2302"},
         "????"},
        {"split over reads", {"caf\xC3", "\xA9 \xE2", "\x94", "\x80!"}, "caf\x82 \xC4!"},
        {"a four-byte one a byte a read", {"\xF0", "\x9F", "\x98", "\x80", "x"}, "?x"},
    };
    for (const Case& c : cases) EXPECT_EQ(Decoded(c.reads), c.cp437) << c.what;
}

TEST(Utf8Codec, ABrokenSequenceCostsOnlyItsOwnBytes) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        std::string cp437;
    };
    const Case cases[] = {
        {"a lead byte cut by a letter", {"a\xC3z"}, "a?z"},
        {"cut in the next read", {"a\xE2\x94", "z"}, "a?z"},
        {"cut by ESC, which still starts its sequence", {"\xE2\x1b[B"}, "?\x1b[B"},
        {"cut by another lead byte, which then completes", {"\xE2\xC3\xA9"}, "?\x82"},
        {"a continuation byte alone",
         {"a\x80\xBF"
          "b"},
         "a??b"},
        {"overlong forms", {"\xC0\xAF\xE0\x80\xAF"}, "?????"},
        {"a surrogate", {"\xED\xA0\x80"}, "???"},
        {"past U+10FFFF and bytes UTF-8 never uses", {"\xF4\x90\x80\x80\xF5\xFF"}, "??????"},
        {"a Latin-1 terminal's accented letter", {"caf\xE9 ok"}, "caf? ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(Decoded(c.reads), c.cp437) << c.what;
}

TEST(Utf8Codec, ASequenceWaitsForItsRestAcrossReads) {
    Utf8ToCp437 decoder;
    EXPECT_EQ(Decoded(decoder, {"\xE2\x95"}), "");
    EXPECT_TRUE(decoder.Pending());
    EXPECT_EQ(Decoded(decoder, {"\x90"}), "\xCD");
    EXPECT_FALSE(decoder.Pending());
}

TEST(Utf8Codec, TheWayBackAgreesWithTheGlyphTable) {
    for (int b = 0x80; b < 0x100; ++b) {
        EXPECT_EQ(Cp437ForTyped(pc::host::Cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
    }
    for (int b = 0; b < 0x80; ++b) EXPECT_EQ(Cp437ForTyped(static_cast<char32_t>(b)), b);
    EXPECT_EQ(Cp437ForTyped(U'\u263A'), '?');
    EXPECT_EQ(Cp437ForTyped(U'\U0010FFFF'), '?');
}

}  // namespace
