// F10 chat between the sysop's terminal and the caller's: each side's typing lands in its
// own half on both screens, ESC from the sysop gives back the screen from before.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/RemoteDoor.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;

constexpr int kTimeoutMs = 10000;
const char* kF10 = "\x1b[21~";
const char* kF9 = "\x1b[20~";

// Rows 1-22 and columns 1-78 of row 23: what a repaint gives back.
std::string RepaintedPart(testsupport::VirtualTerminal& screen) {
    std::string text;
    for (int row = 1; row <= 22; ++row) text += screen.Row(row) + "\n";
    return text + screen.Row(23).substr(0, 78);
}

TEST(Chat, BothSidesTypeIntoTheirHalvesAndEscGivesTheScreenBack) {
    for (LineKind line : {LineKind::kPty, LineKind::kSocket}) {
        SCOPED_TRACE(e2e::LineKindName(line));
        DoorSetUp setUp;
        setUp.example = "sf";
        setUp.line = line;
        RemoteDoor door(setUp);
        testsupport::VirtualTerminal& sysop = door.SysopScreen();
        testsupport::VirtualTerminal& caller = door.Remote().Screen();
        ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
        ASSERT_TRUE(door.WaitForSameRows(true, kTimeoutMs)) << door.Describe();
        const std::string before = RepaintedPart(sysop);

        door.Press(kF10);
        ASSERT_TRUE(door.WaitForTextOnBoth("[ Chat Mode ]", kTimeoutMs)) << door.Describe();
        std::string rule;
        for (int i = 0; i < 32; ++i) rule += "\u2550";
        EXPECT_EQ(caller.Row(11).substr(0, rule.size()), rule);
        EXPECT_EQ(caller.Row(11).find("[ Chat Mode ]"), rule.size());
        EXPECT_EQ(caller.CellAt(33, 11).PcForeground(), 14);
        EXPECT_EQ(caller.CellAt(35, 11).PcForeground(), 10);
        EXPECT_EQ(caller.Row(1), "");

        door.Press("Hello caller\rsecond line");
        ASSERT_TRUE(door.WaitFor([&] { return caller.Row(2) == "second line"; }, kTimeoutMs))
            << door.Describe();
        EXPECT_EQ(caller.Row(1), "Hello caller");
        EXPECT_EQ(caller.CellAt(1, 1).PcForeground(), 15);

        // A side's first character brings its colour and cursor; the rest come bare.
        door.Remote().ClearOutput();
        door.Remote().Send("hi sysop");
        ASSERT_TRUE(door.WaitFor(
            [&] { return sysop.Row(12) == "hi sysop" && caller.Row(12) == "hi sysop"; },
            kTimeoutMs))
            << door.Describe();
        EXPECT_EQ(sysop.CellAt(1, 12).PcForeground(), 11);
        EXPECT_EQ(door.Remote().Output(), "\x1b[0;1;36;40m\x1b[12;1Hhi sysop");
        EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
            << e2e::SessionRowsDiffer(sysop, caller, true) << "\n"
            << door.Describe();

        // The sysop again, then the caller: each goes on where its half left off.
        door.Remote().ClearOutput();
        door.Press(" and more");
        ASSERT_TRUE(
            door.WaitFor([&] { return caller.Row(2) == "second line and more"; }, kTimeoutMs))
            << door.Describe();
        EXPECT_EQ(door.Remote().Output(), "\x1b[0;1;37;40m\x1b[2;12H and more");
        door.Remote().Send("!");
        ASSERT_TRUE(door.WaitFor([&] { return caller.Row(12) == "hi sysop!"; }, kTimeoutMs))
            << door.Describe();
        EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
            << e2e::SessionRowsDiffer(sysop, caller, true) << "\n"
            << door.Describe();
        EXPECT_FALSE(door.Process().Poll());

        door.Press("\x1b");
        EXPECT_TRUE(door.WaitFor(
            [&] { return RepaintedPart(caller) == before && RepaintedPart(sysop) == before; },
            kTimeoutMs))
            << "before:\n"
            << before << "\n"
            << door.Describe();
        EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
            << e2e::SessionRowsDiffer(sysop, caller, true) << "\n"
            << door.Describe();
        EXPECT_TRUE(door.WaitFor(
            [&] { return sysop.Row(25).find("[HOME] For Help") != std::string::npos; }, kTimeoutMs))
            << door.Describe();

        // Still at "< ENTER >": the caller's key ends the door.
        door.Remote().Send("\r");
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
        EXPECT_EQ(door.Process().ExitCode(), 0);
    }
}

// xterm, tmux and SSH or telnet clients take a form feed for a line feed: the chat's start
// clears their screen as a BBS terminal's, and the door's box does not stay under it.
TEST(Chat, StartLeavesNothingOfTheDoorsScreenOnAnyTerminal) {
    for (bool formFeedClears : {true, false}) {
        SCOPED_TRACE(formFeedClears ? "BBS terminal" : "desktop terminal");
        DoorSetUp setUp;
        setUp.example = "sf";
        setUp.line = LineKind::kSocket;
        setUp.callerFormFeedClears = formFeedClears;
        RemoteDoor door(setUp);
        testsupport::VirtualTerminal& caller = door.Remote().Screen();
        ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();

        door.Press(kF10);
        ASSERT_TRUE(door.WaitForCallerText("[ Chat Mode ]", kTimeoutMs)) << door.Describe();
        auto onlyTheRule = [&] {
            for (int row = 1; row <= 25; ++row) {
                if (row != 11 && !caller.Row(row).empty()) return false;
            }
            return caller.Row(11).find("[ Chat Mode ]") != std::string::npos;
        };
        EXPECT_TRUE(door.WaitFor(onlyTheRule, kTimeoutMs)) << door.Describe();

        door.Press("\x1b");
        ASSERT_TRUE(door.WaitForCallerText("< ENTER >", kTimeoutMs)) << door.Describe();
        door.Remote().Send("\r");
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
        EXPECT_EQ(door.Process().ExitCode(), 0);
    }
}

// A full half scrolls its last four rows to the top, and a word that runs past column 79
// moves to the next row: both rely on the caller's terminal wrapping and erasing as the
// sysop's screen does.
TEST(Chat, HalvesScrollAndWrapAlikeOnBothScreens) {
    DoorSetUp setUp;
    setUp.example = "sf";
    setUp.line = LineKind::kSocket;
    RemoteDoor door(setUp);
    testsupport::VirtualTerminal& sysop = door.SysopScreen();
    testsupport::VirtualTerminal& caller = door.Remote().Screen();
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    door.Press(kF10);
    ASSERT_TRUE(door.WaitForTextOnBoth("[ Chat Mode ]", kTimeoutMs)) << door.Describe();

    std::string lines;
    for (int i = 1; i <= 10; ++i) lines += "line " + std::to_string(i) + "\r";
    door.Press(lines + "after");
    ASSERT_TRUE(door.WaitFor([&] { return caller.Row(5) == "after"; }, kTimeoutMs))
        << door.Describe();
    for (int row = 1; row <= 4; ++row) {
        EXPECT_EQ(caller.Row(row), "line " + std::to_string(row + 6)) << row;
    }
    for (int row = 6; row <= 10; ++row) EXPECT_EQ(caller.Row(row), "") << row;

    const std::string letters(68, 'x');
    door.Remote().Send("alpha beta " + letters + "y");
    ASSERT_TRUE(door.WaitFor([&] { return caller.Row(13) == letters + "y"; }, kTimeoutMs))
        << door.Describe();
    EXPECT_EQ(caller.Row(12), "alpha beta");
    EXPECT_EQ(caller.CellAt(1, 13).PcForeground(), 11);
    EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
        << e2e::SessionRowsDiffer(sysop, caller, true) << "\n"
        << door.Describe();

    // Each side goes on from its own place.
    door.Press("!");
    door.Remote().Send("z");
    ASSERT_TRUE(door.WaitFor(
        [&] { return caller.Row(5) == "after!" && caller.Row(13) == letters + "yz"; }, kTimeoutMs))
        << door.Describe();
    EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
        << e2e::SessionRowsDiffer(sysop, caller, true) << "\n"
        << door.Describe();
}

// Words as a caller pastes them, eleven to a line, so that no line reaches the wrap
// column and each word is echoed whole; every word differs from every other.
std::vector<std::string> PastedWords(int count) {
    std::vector<std::string> words;
    char word[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(word, sizeof word, "w%05d", i);
        words.push_back(word);
    }
    return words;
}

std::string PasteOf(const std::vector<std::string>& words) {
    std::string paste;
    for (size_t i = 0; i < words.size(); ++i) paste += words[i] + (i % 11 == 10 ? "\r" : " ");
    return paste;
}

// The door into split chat with a caller on a socket.
void StartChat(RemoteDoor& door) {
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    door.Press(kF10);
    ASSERT_TRUE(door.WaitForTextOnBoth("[ Chat Mode ]", kTimeoutMs)) << door.Describe();
}

DoorSetUp SocketCaller() {
    DoorSetUp setUp;
    setUp.example = "sf";
    setUp.line = LineKind::kSocket;
    return setUp;
}

// A paste twenty times the door's receive ring: the door takes it as fast as it echoes it,
// and the line leaves the rest on the wire meanwhile, so every word comes back in order.
TEST(Chat, APasteFarLargerThanTheRingComesBackWordForWordInOrder) {
    RemoteDoor door(SocketCaller());
    StartChat(door);
    if (HasFatalFailure()) return;
    const std::vector<std::string> words = PastedWords(3000);
    const std::string paste = PasteOf(words);
    ASSERT_GT(paste.size(), 20000u);
    door.Remote().ClearOutput();
    door.Remote().Send(paste);

    // A scroll repaints rows already echoed, so each word is looked for after the one
    // before it.
    size_t found = 0, at = 0;
    auto echoedSoFar = [&] {
        const std::string& out = door.Remote().Output();
        for (size_t p; found < words.size() && (p = out.find(words[found], at)) != out.npos;) {
            at = p + words[found].size();
            ++found;
        }
        return found == words.size();
    };
    EXPECT_TRUE(door.WaitFor(echoedSoFar, 60000))
        << found << " of " << words.size() << " words came back, the first missing "
        << words[found < words.size() ? found : 0] << "\n"
        << door.Describe();
    EXPECT_TRUE(door.WaitFor([&] { return door.SysopScreen().Contains(words.back()); }, kTimeoutMs))
        << door.Describe();
    EXPECT_FALSE(door.Process().Poll());
}

// A caller who never stops sending cannot hold the node: the sysop's F9 still ends the door,
// and so does the caller's hang-up while the door is behind.
TEST(Chat, AFloodThatNeverStopsStillEndsAtF9OrAtTheHangUp) {
    for (bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hang-up" : "F9");
        RemoteDoor door(SocketCaller());
        StartChat(door);
        if (HasFatalFailure()) return;
        const std::string paste = PasteOf(PastedWords(1100));
        size_t offset = 0;
        auto flood = [&] {
            offset += door.Remote().SendWhatFits(std::string_view(paste).substr(offset));
            offset %= paste.size();
        };
        // Until the door has echoed several rings' worth, with more waiting on the wire.
        ASSERT_TRUE(door.WaitFor(
            [&] {
                flood();
                return door.Remote().Output().size() > 8 * 1024;
            },
            30000))
            << door.Describe();
        if (hangUp) {
            door.Remote().HangUp();
        } else {
            door.Press(kF9);
        }
        EXPECT_TRUE(door.WaitFor(
            [&] {
                flood();
                return door.Process().Poll();
            },
            kTimeoutMs))
            << door.Describe();
        EXPECT_EQ(door.Process().ExitCode(), 0) << door.Process().Describe();
    }
}

}  // namespace
