// A node page's keys: xterm's bytes for each key, as the door's keyboard buffer holds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Keyboard.h"
#include "tools/doorwatch/web/BrowserInput.h"

namespace {

using doorwatch::web::BrowserInput;
using doorwatch::web::ReadBrowserInput;
using pc::host::PcKey;

TEST(BrowserInput, KeysArriveAsTheDoorsLocalKeys) {
    const struct {
        const char* what;
        std::string message;
        std::vector<PcKey> keys;
        bool shellRefused;
    } cases[] = {
        {"F6", "k\x1b[17~", {{0, pc::scan::kF6}}, false},
        {"F7", "k\x1b[18~", {{0, pc::scan::kF7}}, false},
        {"F9", "k\x1b[20~", {{0, pc::scan::kF9}}, false},
        {"F10", "k\x1b[21~", {{0, pc::scan::kF10}}, false},
        {"HOME", "k\x1b[H", {{0, pc::scan::kHome}}, false},
        {"a lone ESC ends with its message", "k\x1b", {{0x1B, 0x01}}, false},
        {"ENTER", "k\r", {{'\r', 0x1C}}, false},
        {"text", "kHi", {{'H', 0x23}, {'i', 0x17}}, false},
        {"UTF-8 in code page 437", "k\xc3\xa9", {{0x82, 0}}, false},
        {"a glyph of a control byte is no key", "k\xe2\x98\xba", {{'?', 0}}, false},
        {"malformed UTF-8", "k\xff", {{'?', 0}}, false},
        {"a character cut off at the end", "k\xc3", {{'?', 0}}, false},
        {"ALT+D is dropped",
         "k\x1b"
         "d",
         {},
         true},
        {"ALT+D among keys",
         "kx\x1b"
         "dy",
         {{'x', 0x2D}, {'y', 0x15}},
         true},
        {"nothing", "k", {}, false},
    };
    for (const auto& c : cases) {
        BrowserInput input = ReadBrowserInput(c.message);
        EXPECT_TRUE(input.understood) << c.what;
        ASSERT_EQ(input.keys.size(), c.keys.size()) << c.what;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(input.keys[i].ascii, c.keys[i].ascii) << c.what << " key " << i;
            // A scan code of 0 in the table: any (text typed has none of its own).
            if (c.keys[i].scan != 0) {
                EXPECT_EQ(input.keys[i].scan, c.keys[i].scan) << c.what;
            }
        }
        EXPECT_EQ(input.shellRefused, c.shellRefused) << c.what;
    }
}

TEST(BrowserInput, MessagesOfNoKnownKindOrTooLongAreRefusedUnread) {
    for (const std::string& message :
         {std::string(), std::string("x\x1b[21~"), std::string("K\r"),
          "k" + std::string(doorwatch::web::kMaxBrowserMessage, 'a')}) {
        BrowserInput input = ReadBrowserInput(message);
        EXPECT_FALSE(input.understood) << message.size();
        EXPECT_TRUE(input.keys.empty());
    }
}

}  // namespace
