// A caller whose drop file says ANSI and one whose drop file says plain text: the first
// sees the box in colour, the second only the few sequences the door always sends. Both
// see what the sysop sees above the status bar.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/e2e/RemoteDoor.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;

constexpr int kTimeoutMs = 10000;

// Every control sequence (ESC [ ... final byte) in what the caller received.
std::set<std::string> ControlSequences(const std::string& bytes) {
    std::set<std::string> found;
    for (size_t at = bytes.find("\x1b["); at != std::string::npos;
         at = bytes.find("\x1b[", at + 1)) {
        size_t end = at + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
        found.insert(bytes.substr(at, end + 1 - at));
    }
    return found;
}

TEST(AnsiCallers, ColourOnlyForAnAnsiCallerAndBothScreensAgree) {
    const struct {
        bool ansi;
        LineKind line;
    } cases[] = {{true, LineKind::kPty},
                 {true, LineKind::kSocket},
                 {false, LineKind::kPty},
                 {false, LineKind::kSocket}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ansi ? "ANSI" : "plain") + " caller on " +
                     e2e::LineKindName(c.line));
        DoorSetUp setUp;
        setUp.example = "rbbs";  // the sysop is not available
        setUp.files["DORINFO1.DEF"] = e2e::DorinfoDef(c.ansi, 45);
        setUp.line = c.line;
        setUp.callerAnswers = c.ansi;
        RemoteDoor door(setUp);
        testsupport::VirtualTerminal& sysop = door.SysopScreen();
        testsupport::VirtualTerminal& caller = door.Remote().Screen();

        ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
        EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
            << e2e::SessionRowsDiffer(sysop, caller, true) << "\n"
            << door.Describe();
        EXPECT_EQ(caller.Row(4), std::string(18, ' ') + "Hi JOHN,");

        const struct {
            int x, y, colour;
        } cells[] = {{19, 4, 14}, {19, 5, 9},  {45, 5, 14}, {27, 7, 15},
                     {41, 7, 12}, {53, 7, 12}, {59, 7, 9},  {1, 14, 15}};
        for (const auto& cell : cells) {
            EXPECT_EQ(caller.CellAt(cell.x, cell.y).PcForeground(), c.ansi ? cell.colour : 7)
                << cell.x << "," << cell.y;
        }
        std::set<std::string> sequences = ControlSequences(door.Remote().Output());
        if (c.ansi) {
            EXPECT_TRUE(sequences.count("\x1b[0;1;33;40m"));  // yellow
            EXPECT_TRUE(sequences.count("\x1b[0;1;31;40m"));  // light red
        } else {
            // Clear screen and home, and the light grey each line end is written in.
            EXPECT_EQ(sequences, (std::set<std::string>{"\x1b[2J", "\x1b[H", "\x1b[0;37;40m"}));
        }

        // The help layout is the sysop's business; the caller's screen does not move.
        door.Remote().ClearOutput();
        door.Press("\x1b[H");
        ASSERT_TRUE(door.WaitForSysopText("[F9] Quit Door", kTimeoutMs)) << door.Describe();
        door.Settle(50, kTimeoutMs);
        EXPECT_EQ(door.Remote().Output(), "");
        EXPECT_EQ(e2e::SessionRowsDiffer(sysop, caller, true), "") << door.Describe();

        door.Remote().Send("\r");
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
        EXPECT_EQ(door.Process().ExitCode(), 0);
        door.Settle(50, kTimeoutMs);
        EXPECT_EQ(caller.Text(), std::string(25, '\n'));
        EXPECT_EQ(e2e::SessionRowsDiffer(sysop, caller, false), "") << door.Describe();
        if (!c.ansi) {
            EXPECT_EQ(ControlSequences(door.Remote().Output()),
                      (std::set<std::string>{"\x1b[2J", "\x1b[H", "\x1b[0;37;40m"}));
        }
    }
}

}  // namespace
