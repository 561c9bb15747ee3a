// Text typed on a UTF-8 terminal reaches the door as the same code page 437 bytes whether
// the caller types it on their line or the sysop on the door's keyboard: one decoder and one
// policy, glyphs of control bytes and malformed UTF-8 alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/codec/KeyDecoder.h"
#include "platform/host/line/CallerCharset.h"

namespace {

// What the caller's line (with DOORLIB_CALLER_CHARSET utf-8) hands the UART.
std::string FromTheCallersLine(const std::string& typed) {
    pc::host::CallerCharset charset;
    charset.Use(pc::host::CallerCharsetSetting::kUtf8);
    std::vector<uint8_t> deliver, send;
    charset.Receive(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), 0, deliver, send);
    EXPECT_TRUE(send.empty());
    return std::string(deliver.begin(), deliver.end());
}

// The characters of the keys the sysop's terminal gives, once the typist stops.
std::string FromTheSysopsKeys(const std::string& typed) {
    pc::host::KeyDecoder decoder;
    std::vector<pc::host::PcKey> keys;
    for (char c : typed) decoder.Feed(static_cast<uint8_t>(c), keys);
    decoder.Timeout(keys);
    std::string text;
    for (const pc::host::PcKey& key : keys) {
        EXPECT_NE(key.ascii, 0) << "no extended key from text";
        text += static_cast<char>(key.ascii);
    }
    return text;
}

TEST(TypedText, TheCallerAndTheSysopTypeTheSameBytes) {
    const struct {
        const char* what;
        std::string typed;
        std::string door;
    } cases[] = {
        {"ASCII and ENTER", "Hi there\r", "Hi there\r"},
        {"an accented letter", "caf\xc3\xa9", "caf\x82"},
        {"a frame's corner and a block", "\xe2\x95\x94\xe2\x96\x88", "\xC9\xDB"},
        {"the no-break space", "\xc2\xa0", "\xFF"},
        {"Greek pi and the square bullet", "\xcf\x80\xe2\x96\xa0", "\xE3\xFE"},
        // Glyphs of control bytes are text, never a control key or a sysop's command.
        {"the smiley, glyph of Ctrl-A", "\xe2\x98\xba", "?"},
        {"the heart, glyph of Ctrl-C", "\xe2\x99\xa5", "?"},
        {"the left arrow, glyph of ESC", "\xe2\x86\x90", "?"},
        {"the musical note, glyph of ENTER", "\xe2\x99\xaa", "?"},
        {"the house, glyph of 127", "\xe2\x8c\x82", "?"},
        // Unknown characters.
        {"the euro sign", "\xe2\x82\xac", "?"},
        {"an emoji", "\xf0\x9f\x98\x80", "?"},
        {"the largest code point", "\xf4\x8f\xbf\xbf", "?"},
        // Malformed UTF-8: one '?' for each broken piece, nothing else lost.
        {"an overlong slash", "\xc0\xaf", "??"},
        {"an overlong three-byte form", "\xe0\x80\xaf", "???"},
        {"a surrogate", "\xed\xa0\x80", "???"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
        {"a stray continuation byte", "a\x80z", "a?z"},
        {"a byte no UTF-8 has", "\xf5x", "?x"},
        {"a character cut by a letter",
         "\xe2\x95"
         "a",
         "?a"},
        {"a lead byte cut by ENTER", "\xc3\r", "?\r"},
        {"a character cut by another", "\xe2\xc3\xa9", "?\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FromTheCallersLine(c.typed), c.door);
        EXPECT_EQ(FromTheSysopsKeys(c.typed), c.door);
    }
}

}  // namespace
