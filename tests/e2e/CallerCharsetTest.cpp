// A caller on a UTF-8 terminal (DOORLIB_CALLER_CHARSET utf-8, or auto found out at the
// start): the same screen, cell for cell, as a code page 437 caller sees, and what the
// caller types reaches the chat on both screens. A code page 437 caller under auto gets
// today's bytes once the probe is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/codec/Cp437.h"
#include "tests/e2e/RemoteDoor.h"

namespace {

using e2e::DoorSetUp;
using e2e::LineKind;
using e2e::RemoteDoor;

constexpr int kTimeoutMs = 10000;
const char* kF10 = "\x1b[21~";
const std::string kProbe = "\x1b[6n\xE2\x82\xA7\x1b[6n";

// The first cell where two callers' screens part (character or colour), or "".
std::string ScreensDiffer(const testsupport::VirtualTerminal& a,
                          const testsupport::VirtualTerminal& b) {
    for (int row = 1; row <= a.Rows(); ++row) {
        for (int column = 1; column <= a.Columns(); ++column) {
            testsupport::TerminalCell x = a.CellAt(column, row);
            testsupport::TerminalCell y = b.CellAt(column, row);
            if (x.utf8 != y.utf8 || x.PcForeground() != y.PcForeground() ||
                x.PcBackground() != y.PcBackground()) {
                return std::to_string(column) + "," + std::to_string(row) + ": '" + x.utf8 + "' " +
                       std::to_string(x.PcForeground()) + " against '" + y.utf8 + "' " +
                       std::to_string(y.PcForeground());
            }
        }
    }
    return "";
}

DoorSetUp BoxSetUp(LineKind line, const std::string& charset, bool utf8Caller) {
    DoorSetUp setUp;
    setUp.example = "sf";
    setUp.line = line;
    if (!charset.empty()) setUp.env["DOORLIB_CALLER_CHARSET"] = charset;
    setUp.callerUtf8 = utf8Caller;
    return setUp;
}

// What the caller has received up to and including the prompt.
std::string UpToPrompt(RemoteDoor& door) {
    const std::string& out = door.Remote().Output();
    size_t at = out.find("< ENTER >");
    return at == std::string::npos ? out : out.substr(0, at + 9);
}

TEST(CallerCharset, AUtf8CallerSeesTheBoxCellForCellAsACodePage437Caller) {
    for (LineKind line : {LineKind::kPty, LineKind::kSocket}) {
        SCOPED_TRACE(e2e::LineKindName(line));
        RemoteDoor reference(BoxSetUp(line, "", false));
        ASSERT_TRUE(reference.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << reference.Describe();
        reference.Settle(50, kTimeoutMs);
        EXPECT_NE(reference.Remote().Screen().Row(5).find("\u2552"), std::string::npos);

        // The environment's setting, and the command line's over it.
        const struct {
            const char* environment;
            std::vector<std::string> options;
        } cases[] = {{"utf-8", {}}, {"auto", {}}, {"cp437", {"-charset", "UTF-8"}}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.environment + (c.options.empty() ? "" : " and " + c.options[1]));
            DoorSetUp setUp = BoxSetUp(line, c.environment, true);
            setUp.args.insert(setUp.args.end(), c.options.begin(), c.options.end());
            RemoteDoor door(setUp);
            ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
            door.Settle(50, kTimeoutMs);
            EXPECT_EQ(ScreensDiffer(reference.Remote().Screen(), door.Remote().Screen()), "")
                << door.Describe();
            EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
                << e2e::SessionRowsDiffer(door.SysopScreen(), door.Remote().Screen(), true) << "\n"
                << door.Describe();
            EXPECT_TRUE(door.WaitFor(
                [&] { return door.SysopScreen().Row(25).find(" UTF-8)") != std::string::npos; },
                kTimeoutMs))
                << door.Describe();
            door.Remote().Send("\r");
            ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
            EXPECT_EQ(door.Process().ExitCode(), 0);
        }
        reference.Remote().Send("\r");
        ASSERT_TRUE(reference.WaitForExit(kTimeoutMs)) << reference.Describe();
    }
}

TEST(CallerCharset, ACodePage437CallerUnderAutoGetsTodaysBytesAfterTheProbe) {
    RemoteDoor reference(BoxSetUp(LineKind::kPty, "", false));
    ASSERT_TRUE(reference.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << reference.Describe();
    const std::string today = UpToPrompt(reference);

    std::string takenBack;
    for (int i = 0; i < 11; ++i) takenBack += "\b \b";
    const struct {
        const char* what;
        bool answers;
        std::string afterProbe;
    } cases[] = {
        {"a BBS terminal: three columns moved", true, "\x1b[1;1H   \x1b[1;1H"},
        {"a terminal that never answers", false, takenBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DoorSetUp setUp = BoxSetUp(LineKind::kPty, "auto", false);
        setUp.callerAnswers = c.answers;
        RemoteDoor door(setUp);
        ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
        door.Settle(50, kTimeoutMs);
        EXPECT_EQ(UpToPrompt(door), kProbe + c.afterProbe + today);
        EXPECT_EQ(ScreensDiffer(reference.Remote().Screen(), door.Remote().Screen()), "")
            << door.Describe();
        EXPECT_TRUE(door.WaitFor(
            [&] { return door.SysopScreen().Row(25).find(" CP437)") != std::string::npos; },
            kTimeoutMs))
            << door.Describe();
        door.Remote().Send("\r");
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
    }
    reference.Remote().Send("\r");
    ASSERT_TRUE(reference.WaitForExit(kTimeoutMs)) << reference.Describe();
}

// The sysop types every glyph of the upper half; the caller types UTF-8, some of it with
// no code page 437 glyph.
TEST(CallerCharset, ChatCarriesEveryGlyphOutAndTheCallersUtf8In) {
    DoorSetUp setUp = BoxSetUp(LineKind::kSocket, "utf-8", true);
    RemoteDoor door(setUp);
    testsupport::VirtualTerminal& sysop = door.SysopScreen();
    testsupport::VirtualTerminal& caller = door.Remote().Screen();
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    door.Press(kF10);
    ASSERT_TRUE(door.WaitForTextOnBoth("[ Chat Mode ]", kTimeoutMs)) << door.Describe();

    std::string rows[2];
    for (int b = 0x80; b < 0x100; ++b) {
        pc::host::AppendUtf8(rows[(b - 0x80) / 64],
                             pc::host::Cp437ToUnicode(static_cast<uint8_t>(b)));
    }
    door.Press(rows[0] + "\r" + rows[1]);
    ASSERT_TRUE(door.WaitFor([&] { return caller.Row(2) == rows[1]; }, kTimeoutMs))
        << door.Describe();
    EXPECT_EQ(caller.Row(1), rows[0]);

    door.Remote().Send(
        "Gr\xC3\xBC\xC3\x9F"
        "e, se\xC3\xB1or! \xC2\xBD \xE2\x82\xAC \xF0\x9F\x98\x80.");
    const std::string shown = "Gr\u00FC\u00DFe, se\u00F1or! \u00BD ? ?.";
    ASSERT_TRUE(
        door.WaitFor([&] { return sysop.Row(12) == shown && caller.Row(12) == shown; }, kTimeoutMs))
        << door.Describe();
    EXPECT_TRUE(door.WaitForSameRows(true, kTimeoutMs))
        << e2e::SessionRowsDiffer(sysop, caller, true) << "\n"
        << door.Describe();

    door.Press("\x1b");
    ASSERT_TRUE(door.WaitFor(
        [&] { return !caller.Contains("[ Chat Mode ]") && caller.Contains("< ENTER >"); },
        kTimeoutMs))
        << door.Describe();
    door.Remote().Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
    EXPECT_EQ(door.Process().ExitCode(), 0);
}

// Random bytes and UTF-8 sequences cut anywhere, under auto: the chat takes them all and
// still answers (no crash, no stall), and the door ends as it should afterwards.
TEST(CallerCharset, ChatTakesRandomBytesAndCutSequencesAndGoesOn) {
    DoorSetUp setUp = BoxSetUp(LineKind::kSocket, "auto", true);
    RemoteDoor door(setUp);
    testsupport::VirtualTerminal& sysop = door.SysopScreen();
    testsupport::VirtualTerminal& caller = door.Remote().Screen();
    ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
    door.Press(kF10);
    ASSERT_TRUE(door.WaitForTextOnBoth("[ Chat Mode ]", kTimeoutMs)) << door.Describe();

    const std::string cuts[] = {"\xE2\x95", "\xC3", "\xF0\x9F\x98", "\x80", "\xED\xA0"};
    std::string noise;
    uint32_t x = 2463534242u;
    while (noise.size() < 4000) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (x % 7 == 0) {
            noise += cuts[(x >> 8) % 5];
        } else {
            noise += static_cast<char>(x >> 24);
        }
    }
    // In pieces, reading both screens between them, as a caller's terminal reads while
    // its user types (the door stops reading a caller who does not read).
    for (size_t at = 0; at < noise.size(); at += 100) {
        door.Remote().Send(noise.substr(at, 100));
        door.Settle(5, kTimeoutMs);
    }
    door.Remote().Send("\rstill here");
    ASSERT_TRUE(door.WaitFor([&] { return sysop.Contains("still here"); }, kTimeoutMs))
        << door.Describe();
    EXPECT_FALSE(door.Process().Poll());

    door.Press("\x1b");
    ASSERT_TRUE(door.WaitFor(
        [&] { return !caller.Contains("[ Chat Mode ]") && caller.Contains("< ENTER >"); },
        kTimeoutMs))
        << door.Describe();
    door.Remote().Send("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
    EXPECT_EQ(door.Process().ExitCode(), 0);
}

// A drop file with COM1 and rate 0 is a local session: the port is opened, but nothing,
// the probe included, goes to the line.
TEST(CallerCharset, AutoAsksNothingInALocalSession) {
    DoorSetUp setUp;
    setUp.example = "rbbs";
    std::string dorinfo = e2e::DorinfoDef(true, 45);
    size_t rate = dorinfo.find("2400 BAUD");
    ASSERT_NE(rate, std::string::npos);
    dorinfo.replace(rate, 4, "0");
    setUp.files["DORINFO1.DEF"] = dorinfo;
    setUp.env["DOORLIB_CALLER_CHARSET"] = "auto";
    RemoteDoor door(setUp);
    ASSERT_TRUE(door.WaitFor(
        [&] {
            return door.SysopScreen().Contains("< ENTER >") &&
                   door.SysopScreen().Row(25).find("(LOCAL)") != std::string::npos;
        },
        kTimeoutMs))
        << door.Describe();
    door.Press("\r");
    ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
    EXPECT_EQ(door.Remote().Output(), "");
}

TEST(CallerCharset, ASettingNotUnderstoodStopsTheDoorWithAMessage) {
    const struct {
        const char* environment;
        std::vector<std::string> options;
        std::string reason;
    } cases[] = {
        {"latin1", {}, "DOORLIB_CALLER_CHARSET 'latin1' is not cp437, utf-8 or auto"},
        {"utf-8", {"-CHARSET", "ibm437"}, "-CHARSET 'ibm437' is not cp437, utf-8 or auto"},
        {"", {"-Charset"}, "-Charset needs cp437, utf-8 or auto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        DoorSetUp setUp = BoxSetUp(LineKind::kSocket, c.environment, false);
        setUp.args.insert(setUp.args.end(), c.options.begin(), c.options.end());
        RemoteDoor door(setUp);
        ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
        EXPECT_EQ(door.Process().ExitCode(), 0);
        door.Settle(50, kTimeoutMs);
        // After "■ ERROR: " the first row holds 71 columns of the message, the next row the
        // rest; the sysop's terminal is drawn a row at a time, blanks at the cut skipped.
        std::string message = "Unable to open COM1 line 'fd:3': " + c.reason;
        std::string first = message.substr(0, std::min<size_t>(71, message.size()));
        std::string rest = message.size() > 71 ? message.substr(71) : "";
        while (!first.empty() && first.back() == ' ') first.pop_back();
        while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        const std::string& drawn = door.Sysop().Terminal().Output();
        EXPECT_NE(drawn.find(first), std::string::npos) << door.Describe();
        EXPECT_NE(drawn.find(rest), std::string::npos) << door.Describe();
        EXPECT_EQ(door.Remote().Output(), "");
    }
}

}  // namespace
