// The sysop's keys on a real terminal while a caller waits at "< ENTER >": time taken and
// given on the status bar at once, the help layout, keys that do nothing, and F9.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/RemoteDoor.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;

constexpr int kTimeoutMs = 10000;

const char* kF6 = "\x1b[17~";
const char* kF7 = "\x1b[18~";
const char* kF8 = "\x1b[19~";
const char* kF9 = "\x1b[20~";

std::string TimeLeft(int minutes) {
    std::string number = std::to_string(minutes);
    return "Time Left :" + std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number;
}

DoorSetUp WaitingCaller(LineKind line, int minutes) {
    DoorSetUp setUp;
    setUp.example = "rbbs";
    setUp.files["DORINFO1.DEF"] = e2e::DorinfoDef(true, minutes);
    setUp.line = line;
    return setUp;
}

bool BarEndsWith(testsupport::VirtualTerminal& screen, const std::string& text) {
    std::string row = screen.Row(25);
    return row.size() >= text.size() &&
           row.compare(row.size() - text.size(), text.size(), text) == 0;
}

TEST(SysopKeys, TimeKeysChangeTimeLeftAtOnceAndHomeTogglesTheHelp) {
    RemoteDoor door(WaitingCaller(LineKind::kPty, 45));
    testsupport::VirtualTerminal& sysop = door.SysopScreen();
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    ASSERT_TRUE(door.WaitFor([&] { return BarEndsWith(sysop, TimeLeft(45)); }, kTimeoutMs))
        << door.Describe();
    door.Remote().ClearOutput();

    const struct {
        const char* name;
        const char* key;
        int timeLeft;
    } steps[] = {
        {"F6", kF6, 40}, {"F6", kF6, 35},
        {"F7", kF7, 40}, {"F8", kF8, 40},  // no command: changes nothing
        {"F7", kF7, 45}, {"F7", kF7, 50},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        door.Press(step.key);
        ASSERT_TRUE(
            door.WaitFor([&] { return BarEndsWith(sysop, TimeLeft(step.timeLeft)); }, kTimeoutMs))
            << door.Describe();
        EXPECT_NE(sysop.Row(24).find("JOHN SMITH"), std::string::npos);
    }

    door.Press("\x1b[H");
    ASSERT_TRUE(door.WaitForSysopText("[F10] Chat Mode", kTimeoutMs)) << door.Describe();
    EXPECT_EQ(sysop.Row(24), std::string(" [F6] Take 5 Minutes") + std::string(9, ' ') +
                                 "[ALT]+[D] Drop To DOS" + std::string(14, ' ') + "[F9] Quit Door");
    EXPECT_EQ(sysop.Row(25),
              std::string(" [F7] Give 5 Minutes") + std::string(9, ' ') + "[F10] Chat Mode");
    door.Press("\x1b[1~");  // the other HOME a terminal may send
    ASSERT_TRUE(door.WaitFor([&] { return BarEndsWith(sysop, TimeLeft(50)); }, kTimeoutMs))
        << door.Describe();
    EXPECT_EQ(sysop.Row(24).find("[F6]"), std::string::npos) << sysop.Row(24);
    EXPECT_NE(sysop.Row(25).find("[HOME] For Help"), std::string::npos);

    // None of it reached the caller, and the door still waits for its key.
    door.Settle(50, kTimeoutMs);
    EXPECT_EQ(door.Remote().Output(), "");
    EXPECT_FALSE(door.Process().Poll());
    EXPECT_EQ(e2e::SessionRowsDiffer(sysop, door.Remote().Screen(), true), "") << door.Describe();
}

TEST(SysopKeys, F9EndsTheDoorWithoutAMessage) {
    for (LineKind line : {LineKind::kPty, LineKind::kSocket}) {
        SCOPED_TRACE(e2e::LineKindName(line));
        RemoteDoor door(WaitingCaller(line, 45));
        ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
        door.Settle(50, kTimeoutMs);
        door.Remote().ClearOutput();
        std::string callerBefore = door.Remote().Screen().Text();

        door.Press(kF9);
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
        EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
        door.Settle(50, kTimeoutMs);
        // Only the colour reset, no text, no clear screen.
        EXPECT_EQ(door.Remote().Output(), "\x1b[0;37;40m");
        EXPECT_EQ(door.Remote().Screen().Text(), callerBefore);
        EXPECT_EQ(door.SysopScreen().Row(24), "");
        EXPECT_EQ(door.SysopScreen().Row(25), "");
        EXPECT_TRUE(door.SysopScreen().Contains("< ENTER >"));
        EXPECT_TRUE(testsupport::SameTerminalMode(door.Sysop().ModeAtStart(),
                                                  door.Sysop().Terminal().Pty().Mode()));
    }
}

TEST(SysopKeys, AnOrdinarySysopKeyEndsTheWaitLikeTheCallersKey) {
    RemoteDoor door(WaitingCaller(LineKind::kSocket, 45));
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    door.Press("q");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
    EXPECT_EQ(door.Process().ExitCode(), 0);
    door.Settle(50, kTimeoutMs);
    EXPECT_FALSE(door.Remote().Screen().Contains("< ENTER >")) << door.Describe();
}

}  // namespace
