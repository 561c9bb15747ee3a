// The session's own endings while the door waits at "< ENTER >": the caller's time used
// up and three minutes without a key. The minutes pass under faketime, which runs the
// door's clocks (the monotonic one and the time of day) sixty times fast. Its idle sleep
// (ppoll, which faketime does not scale) still lasts real time, up to a second, so the
// door's clock moves on in steps of up to a minute: enough for the endings, too coarse
// to watch the status bar count.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/RemoteDoor.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;

constexpr int kTimeoutMs = 10000;
// Three idle minutes take about five seconds; a loaded machine may take longer.
constexpr int kEndingTimeoutMs = 30000;
// Sixty times fast: a door minute is a second.
const std::vector<std::string> kFastClock = {"/usr/bin/faketime", "-f", "+0 x60"};

const char* kTimeUp = "Sorry, your time has expired!";
const char* kIdle = "Keyboard input time has expired!";

// The row of a screen that holds the text, 0 when none does.
int RowOf(testsupport::VirtualTerminal& screen, const std::string& text) {
    for (int row = 1; row <= screen.Rows(); ++row) {
        if (screen.Row(row).find(text) != std::string::npos) return row;
    }
    return 0;
}

// Both screens show the ending in yellow under what was there, and the door ended with 0.
void ExpectEnding(RemoteDoor& door, const char* message) {
    ASSERT_TRUE(door.WaitForExit(kEndingTimeoutMs)) << door.Describe();
    EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
    door.Settle(50, kTimeoutMs);
    for (testsupport::VirtualTerminal* screen : {&door.SysopScreen(), &door.Remote().Screen()}) {
        int row = RowOf(*screen, message);
        ASSERT_NE(row, 0) << door.Describe();
        EXPECT_EQ(screen->Row(row), message);
        EXPECT_EQ(screen->CellAt(1, row).PcForeground(), 14);
        EXPECT_GT(row, RowOf(*screen, "< ENTER >"));
        EXPECT_TRUE(screen->Contains("Hi JOHN,")) << door.Describe();
    }
    // Nothing of the other endings.
    const std::string& heard = door.Remote().Output();
    for (const char* other : {kTimeUp, kIdle, "Loss of Carrier"}) {
        if (std::string(other) != message) {
            EXPECT_EQ(heard.find(other), std::string::npos) << other;
        }
    }
    EXPECT_EQ(door.SysopScreen().Row(24), "");
    EXPECT_EQ(door.SysopScreen().Row(25), "");
}

TEST(TimeLimits, TimeUsedUpEndsTheDoorWithItsMessage) {
    DoorSetUp setUp;
    setUp.example = "rbbs";
    setUp.files["DORINFO1.DEF"] = e2e::DorinfoDef(true, 1);
    setUp.line = LineKind::kPty;
    setUp.launcher = kFastClock;
    RemoteDoor door(setUp);
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    ExpectEnding(door, kTimeUp);
}

TEST(TimeLimits, ThreeMinutesWithoutAKeyEndTheDoorWithItsMessage) {
    DoorSetUp setUp;
    setUp.example = "rbbs";
    setUp.files["DORINFO1.DEF"] = e2e::DorinfoDef(true, 60);
    setUp.line = LineKind::kSocket;
    setUp.launcher = kFastClock;
    RemoteDoor door(setUp);
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    ExpectEnding(door, kIdle);
}

// Without a fast clock: the sysop takes the last minutes, and the very next wait ends it.
TEST(TimeLimits, TakingTheLastMinutesEndsTheDoorAtOnce) {
    DoorSetUp setUp;
    setUp.example = "rbbs";
    setUp.files["DORINFO1.DEF"] = e2e::DorinfoDef(true, 5);
    setUp.line = LineKind::kPty;
    RemoteDoor door(setUp);
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    door.Press("\x1b[17~");  // F6
    ExpectEnding(door, kTimeUp);
}

}  // namespace
