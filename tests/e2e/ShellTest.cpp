// ALT+D: a real shell on the sysop's terminal while the caller waits on the line, then the
// screen given back to both sides, and what the caller typed meanwhile delivered in order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/e2e/RemoteDoor.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;

constexpr int kTimeoutMs = 10000;
const char* kAltD =
    "\x1b"
    "d";
const char* kF10 = "\x1b[21~";
const char* kNotice = "Your sysop has dropped to DOS.....";

// Rows 1-22 and columns 1-78 of row 23: what a repaint gives back.
std::string RepaintedPart(testsupport::VirtualTerminal& screen) {
    std::string text;
    for (int row = 1; row <= 22; ++row) text += screen.Row(row) + "\n";
    return text + screen.Row(23).substr(0, 78);
}

DoorSetUp Node(LineKind line) {
    DoorSetUp setUp;
    setUp.example = "sf";
    setUp.line = line;
    return setUp;
}

// The interactive shell: the caller is told, the sysop types a command and leaves, and
// the box comes back on both sides with the cursor where it was.
TEST(Shell, SysopShellRunsOnTheSysopTerminalAndTheScreenComesBack) {
    for (LineKind line : {LineKind::kPty, LineKind::kSocket}) {
        SCOPED_TRACE(e2e::LineKindName(line));
        DoorSetUp setUp = Node(line);
        setUp.env["COMSPEC"] = "/bin/sh";
        setUp.env["PS1"] = "sysop-shell$ ";
        setUp.env["ENV"] = "";
        RemoteDoor door(setUp);
        testsupport::VirtualTerminal& sysop = door.SysopScreen();
        testsupport::VirtualTerminal& caller = door.Remote().Screen();
        ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
        ASSERT_TRUE(door.WaitForSameRows(true, kTimeoutMs)) << door.Describe();
        // The sysop's cursor passes the status bar on each redraw; it rests with the caller's.
        ASSERT_TRUE(door.WaitFor(
            [&] {
                return sysop.CursorRow() == caller.CursorRow() &&
                       sysop.CursorColumn() == caller.CursorColumn();
            },
            kTimeoutMs))
            << door.Describe();
        const std::string before = RepaintedPart(sysop);
        const int cursorRow = sysop.CursorRow(), cursorColumn = sysop.CursorColumn();

        door.Press(kAltD);
        ASSERT_TRUE(door.WaitForCallerText(kNotice, kTimeoutMs)) << door.Describe();
        ASSERT_TRUE(door.WaitForSysopText("sysop-shell$", kTimeoutMs)) << door.Describe();
        EXPECT_TRUE(sysop.Contains("Type EXIT to return to the door....."));
        EXPECT_FALSE(caller.Contains("Type EXIT")) << door.Describe();
        for (int row = 1; row <= 23; ++row) {
            size_t at = caller.Row(row).find(kNotice);
            if (at != std::string::npos) {
                EXPECT_EQ(caller.CellAt(static_cast<int>(at) + 1, row).PcForeground(), 14);
            }
        }

        door.Press("echo hi from $((40 + 2)); exit\r");
        // Given back to both, with the cursor where it stood.
        EXPECT_TRUE(door.WaitFor(
            [&] {
                return RepaintedPart(caller) == before && RepaintedPart(sysop) == before &&
                       caller.CursorRow() == cursorRow && caller.CursorColumn() == cursorColumn &&
                       sysop.CursorRow() == cursorRow && sysop.CursorColumn() == cursorColumn;
            },
            kTimeoutMs))
            << "before:\n"
            << before << "\ncursor " << cursorRow << "," << cursorColumn << "\n"
            << door.Describe();
        EXPECT_NE(door.Sysop().Terminal().Output().find("hi from 42"), std::string::npos);
        EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
            << e2e::SessionRowsDiffer(sysop, caller, true) << "\n"
            << door.Describe();
        EXPECT_EQ(caller.Row(23), "");
        EXPECT_TRUE(door.WaitFor(
            [&] { return sysop.Row(25).find("[HOME] For Help") != std::string::npos; }, kTimeoutMs))
            << door.Describe();
        EXPECT_FALSE(door.Process().Poll());

        // The door's keys are its own again: the sysop's F9 ends it.
        door.Press("\x1b[20~");
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
        EXPECT_EQ(door.Process().ExitCode(), 0);
    }
}

// Interpreters that come back at once: none set, one that cannot run, and a script that
// notes the descriptors it inherited. The caller still gets the notice, then the repaint.
TEST(Shell, ShellsThatReturnAtOnceStillTellTheCallerAndSeeNoCallerDescriptor) {
    const struct {
        const char* name;
        const char* comspec;  // nullptr: unset; "SCRIPT": the descriptor-listing script
        LineKind line;
    } cases[] = {
        {"no COMSPEC", nullptr, LineKind::kPty},
        {"COMSPEC names nothing", "/nonexistent/command.com", LineKind::kSocket},
        {"script on a pty line", "SCRIPT", LineKind::kPty},
        {"script on a socket line", "SCRIPT", LineKind::kSocket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DoorSetUp setUp = Node(c.line);
        const bool script = c.comspec != nullptr && std::string(c.comspec) == "SCRIPT";
        if (script) {
            setUp.files["listfds.sh"] =
                "#!/bin/sh\n"
                "for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink \"$f\")\"; done"
                " > fds.txt\n";
            setUp.executables = {"listfds.sh"};
            setUp.env["COMSPEC"] = "./listfds.sh";
        } else if (c.comspec != nullptr) {
            setUp.env["COMSPEC"] = c.comspec;
        }
        RemoteDoor door(setUp);
        testsupport::VirtualTerminal& sysop = door.SysopScreen();
        testsupport::VirtualTerminal& caller = door.Remote().Screen();
        ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
        ASSERT_TRUE(door.WaitForSameRows(true, kTimeoutMs)) << door.Describe();
        const std::string before = RepaintedPart(sysop);
        door.Remote().ClearOutput();

        door.Press(kAltD);
        ASSERT_TRUE(door.WaitFor(
            [&] {
                const std::string& heard = door.Remote().Output();
                size_t notice = heard.find(kNotice);
                return notice != std::string::npos &&
                       heard.find("\x1b[2J", notice) != std::string::npos &&
                       RepaintedPart(caller) == before && RepaintedPart(sysop) == before;
            },
            kTimeoutMs))
            << door.Describe();
        EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
            << e2e::SessionRowsDiffer(sysop, caller, true) << "\n"
            << door.Describe();

        if (script) {
            std::string listing = door.Node().Read("fds.txt");
            EXPECT_NE(listing, "");
            // One "descriptor target" a line.
            std::istringstream lines(listing);
            std::string fd, target;
            while (lines >> fd >> target) {
                EXPECT_EQ(target.rfind("socket:", 0), std::string::npos) << listing;
                EXPECT_NE(target, door.Remote().DevicePath()) << listing;
            }
        }

        door.Remote().Send("\r");
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
        EXPECT_EQ(door.Process().ExitCode(), 0);
    }
}

// A shell from inside a chat gives back the chat screen, and the caller's typing during
// the shell then arrives in the caller's half, in order.
TEST(Shell, CallerTypingDuringAShellArrivesAfterItInOrder) {
    DoorSetUp setUp = Node(LineKind::kSocket);
    setUp.env["COMSPEC"] = "/bin/sh";
    setUp.env["PS1"] = "sysop-shell$ ";
    setUp.env["ENV"] = "";
    RemoteDoor door(setUp);
    testsupport::VirtualTerminal& sysop = door.SysopScreen();
    testsupport::VirtualTerminal& caller = door.Remote().Screen();
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    door.Press(kF10);
    ASSERT_TRUE(door.WaitForTextOnBoth("[ Chat Mode ]", kTimeoutMs)) << door.Describe();
    door.Press("ready?");
    ASSERT_TRUE(door.WaitFor([&] { return caller.Row(1) == "ready?"; }, kTimeoutMs))
        << door.Describe();
    door.Remote().Send("yes");
    ASSERT_TRUE(door.WaitFor([&] { return sysop.Row(12) == "yes"; }, kTimeoutMs))
        << door.Describe();

    door.Press(kAltD);
    ASSERT_TRUE(door.WaitForSysopText("sysop-shell$", kTimeoutMs)) << door.Describe();
    ASSERT_TRUE(door.WaitForCallerText(kNotice, kTimeoutMs)) << door.Describe();
    door.Remote().Send(", 1 2 3 go");
    door.Press("exit\r");
    ASSERT_TRUE(door.WaitFor(
        [&] { return sysop.Row(12) == "yes, 1 2 3 go" && caller.Row(12) == "yes, 1 2 3 go"; },
        kTimeoutMs))
        << door.Describe();
    EXPECT_EQ(caller.CellAt(13, 12).PcForeground(), 11);
    EXPECT_EQ(caller.Row(1), "ready?");
    EXPECT_TRUE(caller.Contains("[ Chat Mode ]"));
    EXPECT_FALSE(caller.Contains(kNotice));
    EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
        << e2e::SessionRowsDiffer(sysop, caller, true) << "\n"
        << door.Describe();

    door.Press("\x1b");
    ASSERT_TRUE(door.WaitFor([&] { return caller.Contains("< ENTER >"); }, kTimeoutMs))
        << door.Describe();
    door.Remote().Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
    EXPECT_EQ(door.Process().ExitCode(), 0);
}

}  // namespace
