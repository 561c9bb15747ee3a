// The session's own endings while the door waits at "< ENTER >": the caller's time used
// up and three minutes without a key. The minutes pass under faketime, which runs the
// door's clocks (the monotonic one and the time of day) sixty times fast. Its idle sleep
// (ppoll, which faketime does not scale) still lasts real time, up to a second, so the
// door's clock moves on in steps of up to a minute: enough for the endings, too coarse
// to watch the status bar count.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/FastClock.h"
#include "tests/e2e/RemoteDoor.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;

constexpr int kTimeoutMs = 10000;
// Three idle minutes take about five seconds; a loaded machine may take longer.
constexpr int kEndingTimeoutMs = 30000;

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
    e2e::AddFastClock(setUp.env);
    RemoteDoor door(setUp);
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    ExpectEnding(door, kTimeUp);
}

TEST(TimeLimits, ThreeMinutesWithoutAKeyEndTheDoorWithItsMessage) {
    DoorSetUp setUp;
    setUp.example = "rbbs";
    setUp.files["DORINFO1.DEF"] = e2e::DorinfoDef(true, 60);
    setUp.line = LineKind::kSocket;
    e2e::AddFastClock(setUp.env);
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

// The door's clock is set from the local time at start and then runs on its own, so a
// change of daylight saving time or a stepped wall clock does not end the session. The
// wall clock is faked from a file the test rewrites; the monotonic clock stays real.
struct ClockChange {
    const char* name;
    const char* start;  // the faked wall clock at the door's start, local time
    const char* step;   // written once the box is shown; nullptr: none
    int minutes;        // allowed: under an hour where an hour's step would end it
};

void PrintTo(const ClockChange& c, std::ostream* os) {
    *os << c.name;
}

class ClockChanges : public ::testing::TestWithParam<ClockChange> {};

TEST_P(ClockChanges, DoNotEndTheSession) {
    const ClockChange& c = GetParam();
    testsupport::TempDir clock;
    clock.Write("now", std::string(c.start) + "\n");
    DoorSetUp setUp;
    setUp.example = "rbbs";
    setUp.files["DORINFO1.DEF"] = e2e::DorinfoDef(true, c.minutes);
    setUp.line = LineKind::kSocket;
    setUp.env["TZ"] = "America/New_York";
    setUp.env["LD_PRELOAD"] = "/usr/$LIB/faketime/libfaketime.so.1";
    setUp.env["FAKETIME_TIMESTAMP_FILE"] = clock.File("now");
    setUp.env["FAKETIME_NO_CACHE"] = "1";
    setUp.env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
    RemoteDoor door(setUp);
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    if (c.step != nullptr) clock.Write("now", std::string(c.step) + "\n");
    // Past the change and the door's next look at the time (at least once a second).
    ASSERT_FALSE(door.WaitFor(
        [&] { return door.Process().Ended() || door.SysopScreen().Contains(kTimeUp); }, 2500))
        << door.Describe();
    std::string left = "Time Left : " + std::to_string(c.minutes);
    EXPECT_NE(door.SysopScreen().Row(25).find(left), std::string::npos) << door.Describe();
    door.Remote().Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
    EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
    EXPECT_EQ(door.Remote().Output().find(kTimeUp), std::string::npos) << door.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    TimeLimits, ClockChanges,
    ::testing::Values(
        // 01:59:59 EDT is followed by 01:00:00 EST a second after the start.
        ClockChange{"autumn_change", "@2026-11-01 01:59:59", nullptr, 60},
        // 01:59:59 EST is followed by 03:00:00 EDT.
        ClockChange{"spring_change", "@2026-03-08 01:59:59", nullptr, 30},
        ClockChange{"set_back_a_minute", "@2026-06-15 10:00:00", "@2026-06-15 09:59:00", 60},
        ClockChange{"set_two_hours_on", "@2026-06-15 10:00:00", "@2026-06-15 12:00:00", 30}),
    [](const ::testing::TestParamInfo<ClockChange>& info) { return info.param.name; });

}  // namespace
