// The sysop's keys: ordinary keys pass through, command keys act, every other extended
// key is swallowed without effect.
#include <gtest/gtest.h>

#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/SysopKey.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "tests/doorlib/supervision/DoorScenario.h"
#include "tests/support/ByteStreams.h"

namespace {

// Column 1 of row 24 is never written by a layout: a mark there survives a draw without
// clear and is blanked by a draw with clear.
void MarkBar() {
    pc::VideoMemory(SessionInfo.VideoSegment)[23 * 160] = '#';
}

struct KeyCase {
    const char* name;
    uint8_t ascii;  // 0: extended key with scan
    uint8_t scan;
    bool inChat;
    uint8_t result;
    int16_t allowed;
    size_t draws;
    bool cleared;
};

TEST(SysopKey, KeysAndTheirEffects) {
    const KeyCase cases[] = {
        {"letter", 'a', 0, false, 97, 60, 0, false},
        {"enter", 13, 0, false, 13, 60, 0, false},
        {"escape", 27, 0, false, 27, 60, 0, false},
        {"backspace", 8, 0, false, 8, 60, 0, false},
        {"F6 takes five minutes", 0, pc::scan::kF6, false, 0, 55, 1, false},
        {"F7 gives five minutes", 0, pc::scan::kF7, false, 0, 65, 1, false},
        {"F10 inside a chat", 0, pc::scan::kF10, true, 0, 60, 0, false},
        {"F8", 0, pc::scan::kF8, false, 0, 60, 0, false},
        {"F1", 0, pc::scan::kF1, false, 0, 60, 0, false},
        {"cursor up", 0, pc::scan::kUp, false, 0, 60, 0, false},
        {"cursor left", 0, pc::scan::kLeft, false, 0, 60, 0, false},
        {"end", 0, pc::scan::kEnd, false, 0, 60, 0, false},
    };
    for (const KeyCase& c : cases) {
        sim::Result r = sim::Run(scenario::DoorSetup(), [&] {
            DoorStart();
            SessionInfo.InChat = c.inChat;
            MarkBar();
            scenario::RecordStatusBarDraws();
            sim::ClearCallerReceived();
            if (c.ascii != 0) {
                sim::Key(c.ascii);
            } else {
                sim::ExtendedKey(c.scan);
            }
            EXPECT_EQ(SysopKey(), c.result);
            EXPECT_EQ(SessionInfo.MinutesAllowed, c.allowed);
            EXPECT_FALSE(SessionInfo.StatusHelpShown);
            EXPECT_EQ(SessionInfo.InChat, c.inChat);
        });
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(r.returned) << r.failure;
        EXPECT_EQ(scenario::DrawTimes(r).size(), c.draws);
        EXPECT_EQ(r.Char(1, 24), c.cleared ? ' ' : '#');
        EXPECT_BYTES_EQ(r.caller, "");
        char timeLeft[32];
        snprintf(timeLeft, sizeof timeLeft, "Time Left :%3d", c.allowed);
        EXPECT_EQ(r.Row(25).substr(65, 14), timeLeft);
    }
}

TEST(SysopKey, F6ThenF7PutsTheMinutesBack) {
    sim::Result r = sim::Run(scenario::DoorSetup(), [] {
        DoorStart();
        sim::ExtendedKey(pc::scan::kF6);
        sim::ExtendedKey(pc::scan::kF7);
        SysopKey();
        sim::Report("after F6", sim::ScreenRow(25).substr(65, 14));
        SysopKey();
    });
    ASSERT_TRUE(r.returned) << r.failure;
    EXPECT_EQ(r.Value("after F6"), "Time Left : 55");
    EXPECT_EQ(r.Row(25).substr(65, 14), "Time Left : 60");
}

TEST(SysopKey, HomeTogglesTheHelpLayoutClearingTheBar) {
    sim::Result r = sim::Run(scenario::DoorSetup(), [] {
        DoorStart();
        MarkBar();
        sim::ExtendedKey(pc::scan::kHome);
        EXPECT_EQ(SysopKey(), 0);
        EXPECT_TRUE(SessionInfo.StatusHelpShown);
        sim::Report("help", sim::ScreenRow(24));
        sim::ExtendedKey(pc::scan::kHome);
        EXPECT_EQ(SysopKey(), 0);
        EXPECT_FALSE(SessionInfo.StatusHelpShown);
    });
    ASSERT_TRUE(r.returned) << r.failure;
    EXPECT_EQ(r.Value("help").substr(0, 20), " [F6] Take 5 Minutes");
    // Cleared before each layout: neither the mark nor any help text is left.
    EXPECT_EQ(r.Row(24).substr(0, 10), " JOHN DOE ");
    EXPECT_EQ(r.Row(24).find("[ALT]"), std::string::npos);
    EXPECT_EQ(r.Row(25).substr(0, 19), " Security Level: 10");
}

// F9 ends the door at once, also when the caller's XOFF (the last byte read, or one that
// arrives after F9) would hold the exit handler's reset: then the reset is dropped.
TEST(SysopKey, F9EndsTheDoorWithoutAMessage) {
    const struct {
        const char* name;
        const char* callerBefore;  // sent before F9 is read
        bool xoffAfterF9;
        std::string caller;
    } cases[] = {
        {"no XOFF", "", false, scenario::Colour(0x07)},  // only the exit handler's reset
        {"an XOFF before F9", "\x13", false, scenario::Colour(0x07)},
        {"an XOFF after F9", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Result r = sim::Run(scenario::DoorSetup(), [&c] {
            DoorStart();
            sim::ClearCallerReceived();
            sim::CallerSends(c.callerBefore);
            sim::ExtendedKey(pc::scan::kF9);
            if (c.xoffAfterF9) {
                // Between the key's read and the halt: the exit chain's first pass.
                static bool xoffAfterF9 = true;
                pc::DosSetExitHandler([] {
                    if (xoffAfterF9) sim::CallerSends("\x13");
                    xoffAfterF9 = false;
                    DoorExitHandler();
                });
            }
            SysopKey();
            ADD_FAILURE() << "F9 returned";
        });
        EXPECT_TRUE(r.halted) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.ending, "F9");
        EXPECT_BYTES_EQ(r.caller, c.caller);
        EXPECT_EQ(r.Row(23), std::string(80, ' '));
        EXPECT_LT(r.elapsedMs, 1000u);
    }
}

}  // namespace
