// Chat with a caller whose bytes hold XOFF and XON among the text: random scripts of both
// sides' typing, from fixed seeds. However the caller's flow control stands when the
// sysop types ESC, the chat ends and the screen from before goes back to both sides.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/doorlib/chat/ChatScenario.h"
#include "tests/support/ByteStreams.h"

namespace {

using chat::CallerTypes;
using chat::ChatRun;
using chat::Sysop;
using chat::SysopCommand;

constexpr char kXon = '\x11';
constexpr char kXoff = '\x13';

// A few bytes of one side's typing: letters, blanks, ENTER and backspace; the caller's
// also XOFF and XON.
std::string Typing(std::mt19937& random, bool caller) {
    const std::string letters = "abcdefghij";
    std::string bytes;
    int count = std::uniform_int_distribution<int>(1, 4)(random);
    for (int i = 0; i < count; ++i) {
        int pick = std::uniform_int_distribution<int>(0, caller ? 15 : 12)(random);
        if (pick < 9) {
            bytes += letters[static_cast<size_t>(pick)];
        } else if (pick == 9) {
            bytes += ' ';
        } else if (pick == 10) {
            bytes += '\r';
        } else if (pick <= 12) {
            bytes += '\b';
        } else if (pick <= 14) {
            bytes += kXoff;
        } else {
            bytes += kXon;
        }
    }
    return bytes;
}

// Steps of either side in random order, now and then a sysop command key that draws
// only the status bar, and the sysop's ESC last. Returns whether the caller's last flow
// byte is an XOFF, so the script ends with output held.
std::vector<chat::Step> Script(uint32_t seed, bool* endsHeld) {
    std::mt19937 random(seed);
    std::vector<chat::Step> steps;
    bool held = false;
    for (int i = 0; i < 30; ++i) {
        int pick = std::uniform_int_distribution<int>(0, 9)(random);
        if (pick < 5) {
            std::string bytes = Typing(random, true);
            for (char b : bytes) {
                if (b == kXoff) held = true;
                if (b != kXoff && b != kXon) held = false;
                if (b == kXon) held = false;
            }
            steps.push_back(CallerTypes(bytes));
        } else if (pick < 9) {
            steps.push_back(Sysop(Typing(random, false)));
        } else {
            steps.push_back(SysopCommand(i % 2 ? pc::scan::kF7 : pc::scan::kHome));
        }
    }
    // The caller holds the output at the end of some scripts on purpose.
    if (seed % 2 == 0) {
        steps.push_back(CallerTypes(std::string(1, kXoff)));
        held = true;
    }
    steps.push_back(Sysop("\x1B"));
    *endsHeld = held;
    return steps;
}

// The start-up's blank screen, as the chat's end sends it to the caller.
std::string BlankRepaint(bool ansi) {
    uint8_t screen[4000];
    for (int i = 0; i < 2000; ++i) {
        screen[i * 2] = ' ';
        screen[i * 2 + 1] = 0x07;
    }
    return scenario::RepaintBytes(screen, ansi, 7, 0, 1, 1);
}

TEST(ChatXoff, TheSysopsEscEndsEitherChatWhateverTheCallersFlowControl) {
    int heldAtTheEnd = 0;
    for (bool split : {true, false}) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(std::string(split ? "split" : "line") + " chat, seed " +
                         std::to_string(seed));
            bool endsHeld = false;
            ChatRun run;
            run.caller.ansi = split;  // a caller without ANSI never answers the query
            run.steps = Script(seed, &endsHeld);
            if (endsHeld) ++heldAtTheEnd;
            sim::Result r = chat::Run(run);
            ASSERT_TRUE(r.returned) << r.failure;
            EXPECT_EQ(r.Value("InChat"), "0");
            const std::string repaint = BlankRepaint(split);
            ASSERT_GE(r.caller.size(), repaint.size());
            EXPECT_BYTES_EQ(r.caller.substr(r.caller.size() - repaint.size()), repaint);
            EXPECT_EQ(r.caller.find(kXoff), std::string::npos);
        }
    }
    EXPECT_GE(heldAtTheEnd, 40);  // half the scripts and more end with the output held
}

}  // namespace
