// Terminal bytes to PC keys: every sequence the decoder knows, and the ways input is cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/codec/KeyDecoder.h"

namespace {

using pc::host::KeyDecoder;
using pc::host::PcKey;

// Feeds the bytes one by one; with a final time-out, as when the typist stops.
std::vector<PcKey> Decode(const std::string& bytes, bool timeout = true) {
    KeyDecoder d;
    std::vector<PcKey> keys;
    for (char c : bytes) d.Feed(static_cast<uint8_t>(c), keys);
    if (timeout) d.Timeout(keys);
    return keys;
}

std::string Show(const std::vector<PcKey>& keys) {
    std::string s;
    char b[16];
    for (const PcKey& k : keys) {
        std::snprintf(b, sizeof b, "%02X/%02X ", k.ascii, k.scan);
        s += b;
    }
    return s;
}

PcKey Ext(uint8_t scan) {
    return {0, scan};
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<PcKey> keys;
};

class KeySequences : public ::testing::TestWithParam<Case> {};

TEST_P(KeySequences, DecodeToPcKeys) {
    const Case& c = GetParam();
    EXPECT_EQ(Show(Decode(c.bytes)), Show(c.keys)) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, KeySequences, ::testing::Values(
    // Ordinary keys come through with their code and the PC's scan code.
    Case{"letter", "a", {{'a', 0x1E}}},
    Case{"capital", "Q", {{'Q', 0x10}}},
    Case{"digit", "7", {{'7', 0x08}}},
    Case{"enter", "\r", {{13, 0x1C}}},
    Case{"ctrl-j", "\n", {{10, 0x1C}}},
    Case{"backspace", "\x08", {{8, 0x0E}}},
    Case{"delete key as backspace", "\x7f", {{8, 0x0E}}},
    Case{"tab", "\t", {{9, 0x0F}}},
    Case{"ctrl-c", "\x03", {{3, 0x2E}}},
    Case{"ctrl-@", std::string(1, '\0'), {{0, 0x03}}},
    Case{"escape alone", "\x1b", {{27, 0x01}}},
    Case{"two escapes", "\x1b\x1b", {{27, 0x01}, {27, 0x01}}},
    // Function keys: xterm/vt100 SS3, vt220 tilde, Linux console.
    Case{"F1 ss3", "\x1bOP", {Ext(0x3B)}},
    Case{"F2 ss3", "\x1bOQ", {Ext(0x3C)}},
    Case{"F3 ss3", "\x1bOR", {Ext(0x3D)}},
    Case{"F4 ss3", "\x1bOS", {Ext(0x3E)}},
    Case{"F1 tilde", "\x1b[11~", {Ext(0x3B)}},
    Case{"F4 tilde", "\x1b[14~", {Ext(0x3E)}},
    Case{"F5", "\x1b[15~", {Ext(0x3F)}},
    Case{"F6", "\x1b[17~", {Ext(0x40)}},
    Case{"F7", "\x1b[18~", {Ext(0x41)}},
    Case{"F8", "\x1b[19~", {Ext(0x42)}},
    Case{"F9", "\x1b[20~", {Ext(0x43)}},
    Case{"F10", "\x1b[21~", {Ext(0x44)}},
    Case{"F11", "\x1b[23~", {Ext(0x85)}},
    Case{"F12", "\x1b[24~", {Ext(0x86)}},
    Case{"F1 linux", "\x1b[[A", {Ext(0x3B)}},
    Case{"F5 linux", "\x1b[[E", {Ext(0x3F)}},
    // Cursor block, in normal and application cursor mode.
    Case{"up", "\x1b[A", {Ext(0x48)}},
    Case{"down", "\x1b[B", {Ext(0x50)}},
    Case{"right", "\x1b[C", {Ext(0x4D)}},
    Case{"left", "\x1b[D", {Ext(0x4B)}},
    Case{"up app", "\x1bOA", {Ext(0x48)}},
    Case{"left app", "\x1bOD", {Ext(0x4B)}},
    Case{"home xterm", "\x1b[H", {Ext(0x47)}},
    Case{"end xterm", "\x1b[F", {Ext(0x4F)}},
    Case{"home app", "\x1bOH", {Ext(0x47)}},
    Case{"end app", "\x1bOF", {Ext(0x4F)}},
    Case{"home vt220", "\x1b[1~", {Ext(0x47)}},
    Case{"end vt220", "\x1b[4~", {Ext(0x4F)}},
    Case{"home rxvt", "\x1b[7~", {Ext(0x47)}},
    Case{"end rxvt", "\x1b[8~", {Ext(0x4F)}},
    Case{"insert", "\x1b[2~", {Ext(0x52)}},
    Case{"delete", "\x1b[3~", {Ext(0x53)}},
    Case{"page up", "\x1b[5~", {Ext(0x49)}},
    Case{"page down", "\x1b[6~", {Ext(0x51)}},
    Case{"shift tab", "\x1b[Z", {Ext(0x0F)}},
    // ALT+letter, by ESC prefix; a byte with the eighth bit is text, never Meta (a Latin-1
    // terminal's "\xe4" is a letter, not ALT+D's shell).
    Case{"alt-d", "\x1b" "d", {Ext(0x20)}},
    Case{"alt-D", "\x1b" "D", {Ext(0x20)}},
    Case{"alt-x", "\x1bx", {Ext(0x2D)}},
    Case{"alt-o by hand", "\x1bO", {Ext(0x18)}},
    Case{"eighth bit alone, not meta-d", "\xe4", {{'?', 0}}},
    Case{"eighth bit before a letter, not meta-a", "\xe1z", {{'?', 0}, {'z', 0x2C}}},
    // Modified keys are the PC's own combinations, never the plain command key.
    Case{"ctrl-F9", "\x1b[20;5~", {Ext(0x66)}},
    Case{"shift-F1", "\x1b[1;2P", {Ext(0x54)}},
    Case{"alt-F10", "\x1b[21;3~", {Ext(0x71)}},
    Case{"ctrl-home", "\x1b[1;5H", {Ext(0x77)}},
    Case{"ctrl-left", "\x1b[1;5D", {Ext(0x73)}},
    Case{"alt-up", "\x1b[1;3A", {Ext(0x98)}},
    Case{"rxvt ctrl-F1", "\x1b[11^", {Ext(0x5E)}},
    // Keypad in application mode.
    Case{"keypad enter", "\x1bOM", {{13, 0x1C}}},
    Case{"keypad 7", "\x1bOw", {{'7', 0x47}}},
    // Text in UTF-8 arrives as code page 437.
    Case{"e acute", "\xc3\xa9", {{0x82, 0}}},
    Case{"box corner", "\xe2\x95\x94", {{0xC9, 0}}},
    Case{"no-break space", "\xc2\xa0", {{0xFF, 0}}},
    Case{"no cp437 byte: '?'", "\xe2\x82\xac", {{'?', 0}}},
    Case{"overlong slash: a '?' a byte", "\xc0\xaf", {{'?', 0}, {'?', 0}}},
    Case{"four-byte character: '?'", "\xf0\x9f\x98\x80", {{'?', 0}}},
    // A glyph of a control byte is no control key: the smiley is not Ctrl-A.
    Case{"smiley, not ctrl-a", "\xe2\x98\xba", {{'?', 0}}},
    Case{"left arrow glyph, not esc", "\xe2\x86\x90", {{'?', 0}}},
    Case{"house glyph, not delete", "\xe2\x8c\x82", {{'?', 0}}},
    // Unknown and broken sequences never leak as ESC plus junk.
    Case{"unknown csi final", "\x1b[99x", {}},
    Case{"unknown tilde number", "\x1b[99~", {}},
    Case{"private csi", "\x1b[?1;2c", {}},
    Case{"bracketed paste marker", "\x1b[200~", {}},
    Case{"cut sequence then key", "\x1b[1\r", {{13, 0x1C}}},
    Case{"escape then digit", "\x1b" "1", {{27, 0x01}, {'1', 0x02}}},
    Case{"escape then enter", "\x1b\r", {{27, 0x01}, {13, 0x1C}}},
    Case{"esc [ by hand", "\x1b[", {{27, 0x01}, {'[', 0x1A}}},
    Case{"half sequence at time-out", "\x1b[2", {}},
    Case{"many parameters", "\x1b[1;2;3;4;5;6~", {}},
    Case{"huge parameter", "\x1b[99999999999~", {}},
    Case{"sequence after sequence", "\x1b[A\x1b[B\x1bOP", {Ext(0x48), Ext(0x50), Ext(0x3B)}},
    Case{"cut character then key", "\xe2\x95" "a", {{'?', 0}, {'a', 0x1E}}},
    Case{"lone lead byte then a letter", "\xc3" "a", {{'?', 0}, {'a', 0x1E}}},
    Case{"cut character then a sequence", "\xe2\x1b[A", {{'?', 0}, Ext(0x48)}},
    Case{"cut character at the time-out", "\xe2\x95", {{'?', 0}}},
    Case{"stray continuation", "\x80", {{'?', 0}}}
));
// clang-format on

TEST(KeyDecoder, EscapeWaitsForTheDelayBeforeItCounts) {
    KeyDecoder d;
    std::vector<PcKey> keys;
    d.Feed(0x1b, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(d.Pending());
    d.Feed('[', keys);
    d.Feed('A', keys);
    EXPECT_FALSE(d.Pending());
    EXPECT_EQ(Show(keys), Show({Ext(0x48)}));
}

TEST(KeyDecoder, ResetDropsAHeldSequence) {
    KeyDecoder d;
    std::vector<PcKey> keys;
    d.Feed(0x1b, keys);
    d.Feed('[', keys);
    d.Reset();
    EXPECT_FALSE(d.Pending());
    d.Feed('A', keys);
    EXPECT_EQ(Show(keys), Show({{'A', 0x1E}}));
}

TEST(KeyDecoder, EveryPrintableKeyHasItsScanCode) {
    // The US layout: shifted and unshifted signs share their key's scan code.
    const std::pair<std::string, uint8_t> keys[] = {
        {"1!", 0x02}, {"2@", 0x03}, {"6^", 0x07}, {"0)", 0x0B},  {"-_", 0x0C}, {"=+", 0x0D},
        {"[{", 0x1A}, {"]}", 0x1B}, {";:", 0x27}, {"'\"", 0x28}, {"`~", 0x29}, {"\\|", 0x2B},
        {",<", 0x33}, {".>", 0x34}, {"/?", 0x35}, {" ", 0x39},   {"mM", 0x32}, {"zZ", 0x2C},
    };
    for (const auto& [chars, scan] : keys) {
        for (char c : chars) EXPECT_EQ(pc::host::ScanCodeOf(static_cast<uint8_t>(c)), scan) << c;
    }
}

TEST(KeyDecoder, AltOfEveryLetterHasTheLettersScanCode) {
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const uint8_t firsts[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; rows[r][i] != '\0'; ++i) {
            std::string esc = std::string("\x1b") + rows[r][i];
            EXPECT_EQ(Show(Decode(esc)), Show({Ext(static_cast<uint8_t>(firsts[r] + i))}))
                << rows[r][i];
        }
    }
}

}  // namespace
