// Split-screen chat as scripts: what each side's characters send and show, the wraps and
// scrolls of both halves, sysop keys inside the chat, and the screen given back.
#include <gtest/gtest.h>

#include <string>

#include "tests/doorlib/chat/ChatScenario.h"
#include "tests/support/ByteStreams.h"

namespace {

using chat::CallerTypes;
using chat::ChatRun;
using chat::Letters;
using chat::Padded;
using chat::ReportScreen;
using chat::Sysop;
using chat::SysopCommand;
using scenario::Colour;
using scenario::Goto;

const std::string kEsc = "\x1B";

// The split screen's set-up as the caller receives it: ANSI's clear and home first, as
// most terminals take a form feed for no clear at all.
std::string SplitSetup() {
    return "\x1B[2J\x1B[H" + Goto(1, 11) + Colour(14) + std::string(80, '\xCD') + Goto(33, 11) +
           "[" + Colour(10) + " Chat Mode " + Colour(14) + "]" + Goto(1, 1) + Colour(15);
}

std::string RuleRow() {
    std::string rule(80, '\xCD');
    return rule.replace(32, 13, "[ Chat Mode ]");
}

// DoorWriteLn's line end with ANSI: grey for the line end, then the colour again.
std::string LineEnd(int attr) {
    return Colour(0x07) + "\r\n" + Colour(attr);
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The start-up's screen: blanks in grey, cursor at 1,1.
std::string BlankRepaint() {
    uint8_t screen[4000];
    for (int i = 0; i < 2000; ++i) {
        screen[i * 2] = ' ';
        screen[i * 2 + 1] = 0x07;
    }
    return scenario::RepaintBytes(screen, true, 7, 0, 1, 1);
}

std::string PatternRepaint() {
    uint8_t screen[4000] = {};
    scenario::FillPattern(screen, false);
    return scenario::RepaintBytes(screen, true, 12, 1, 20, 5);
}

TEST(SplitChat, ColourAndCursorGoOutOnlyWhenTheSideChanges) {
    ChatRun run;
    run.prepare = chat::PatternScreen;
    run.steps = {
        Sysop("\x0C"), Sysop("hi"), CallerTypes("yo"), Sysop("!"), ReportScreen({1, 11, 12}),
        Sysop(kEsc)};
    sim::Result r = chat::Run(run);
    ASSERT_TRUE(r.returned) << r.failure;
    EXPECT_BYTES_EQ(r.caller, SplitSetup() + Colour(15) + Goto(1, 1) + "hi" + Colour(11) +
                                  Goto(1, 12) + "yo" + Colour(15) + Goto(3, 1) + "!" +
                                  PatternRepaint());
    EXPECT_EQ(r.Value("row.1"), Padded("hi!"));
    EXPECT_EQ(r.Value("row.11"), RuleRow());
    EXPECT_EQ(r.Value("row.12"), Padded("yo"));
    EXPECT_EQ(r.Value("attr.1"), std::to_string(0x0F));
    EXPECT_EQ(r.Value("attr.11"), std::to_string(0x0E));
    EXPECT_EQ(r.Value("attr.12"), std::to_string(0x0B));

    // Given back: the pattern, its colours, the cursor where it was, InChat off.
    uint8_t screen[4000] = {};
    scenario::FillPattern(screen, false);
    for (int y = 1; y <= 23; ++y) {
        for (int x = 1; x <= (y == 23 ? 78 : 80); ++x) {
            int at = (y - 1) * 160 + (x - 1) * 2;
            ASSERT_EQ(r.Char(x, y), screen[at]) << x << "," << y;
            ASSERT_EQ(r.Attr(x, y), screen[at + 1]) << x << "," << y;
        }
    }
    EXPECT_EQ(r.cursorColumn, 20);
    EXPECT_EQ(r.cursorRow, 5);
    EXPECT_EQ(r.attr, 0x1C);
    EXPECT_EQ(r.Value("InChat"), "0");
    EXPECT_EQ(r.Row(24).substr(1, 8), "JOHN DOE");
}

TEST(SplitChat, CallersControlCharactersAreText) {
    ChatRun run;
    run.steps = {CallerTypes(std::string("a\x1B"
                                         "b\x0C\0c",
                                         6)),
                 ReportScreen({12}), Sysop(kEsc)};
    sim::Result r = chat::Run(run);
    ASSERT_TRUE(r.returned) << r.failure;
    // The caller's ESC does not end the chat; 12 is dropped; 0 is sent and counts a column.
    EXPECT_BYTES_EQ(r.caller, SplitSetup() + Colour(11) + Goto(1, 12) +
                                  std::string("a\x1B"
                                              "b\0c",
                                              5) +
                                  Colour(15) + Goto(1, 1) + BlankRepaint());
    EXPECT_EQ(r.Value("caller"), "6,12");
    // Locally the ESC and b show as glyphs and the 0 is not shown.
    EXPECT_EQ(r.Value("row.12"), Padded("a\x1B"
                                        "bc"));
}

struct WrapCase {
    const char* name;
    bool caller;
    std::string typed;
    std::string sent;  // after the side's colour and cursor
    std::string firstRow, secondRow;
    std::string position;
};

TEST(SplitChat, WrapsAndLineEnds) {
    const std::string words = "hello world ";
    const WrapCase cases[] = {
        {"last word moves down", false, words + Letters(67) + "Z",
         words + Letters(67) + Repeat("\b \b", 68) + Goto(1, 2) + Letters(67) + "Z",
         Padded("hello world"), Padded(Letters(67) + "Z"), "69,2"},
        {"caller's last word moves down", true, words + Letters(67) + "Z",
         words + Letters(67) + Repeat("\b \b", 68) + Goto(1, 13) + Letters(67) + "Z",
         Padded("hello world"), Padded(Letters(67) + "Z"), "69,13"},
        {"no blank in the row", false, Letters(79) + "Z",
         Letters(79) + LineEnd(0x0F) + Goto(1, 2) + "Z", Padded(Letters(79)), Padded("Z"), "2,2"},
        {"blank in column 79", false, Letters(78) + " ", Letters(78) + Goto(1, 2),
         Padded(Letters(78)), Padded(""), "1,2"},
        {"blank in column 80", false, Letters(79) + " ", Letters(79) + Goto(1, 2),
         Padded(Letters(79)), Padded(""), "1,2"},
        {"backspace stops at column 1", false, "ab\b\b\b\r\b",
         "ab" + Repeat("\b \b", 2) + Goto(1, 2), Padded(""), Padded(""), "1,2"},
    };
    for (const WrapCase& c : cases) {
        int top = c.caller ? 12 : 1;
        ChatRun run;
        run.steps = {c.caller ? CallerTypes(c.typed) : Sysop(c.typed), ReportScreen({top, top + 1}),
                     Sysop(kEsc)};
        sim::Result r = chat::Run(run);
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(r.returned) << r.failure;
        std::string side = c.caller ? Colour(11) + Goto(1, 12) : Colour(15) + Goto(1, 1);
        std::string end = c.caller ? Colour(15) + Goto(1, 1) : "";
        EXPECT_BYTES_EQ(r.caller, SplitSetup() + side + c.sent + end + BlankRepaint());
        EXPECT_EQ(r.Value("row." + std::to_string(top)), c.firstRow);
        EXPECT_EQ(r.Value("row." + std::to_string(top + 1)), c.secondRow);
        EXPECT_EQ(r.Value(c.caller ? "caller" : "sysop"), c.position);
    }
}

TEST(SplitChat, FullHalfKeepsItsLastFourRows) {
    for (bool caller : {false, true}) {
        std::string tag = caller ? "c" : "r";
        int first = caller ? 12 : 1;
        int colour = caller ? 0x0B : 0x0F;
        std::string lines;
        for (int i = 1; i <= 10; ++i) lines += tag + std::to_string(i) + "\r";
        std::vector<int> rows;
        for (int y = first; y < first + 10; ++y) rows.push_back(y);
        ChatRun run;
        run.steps = {caller ? CallerTypes(lines) : Sysop(lines),
                     caller ? CallerTypes("q") : Sysop("q"), ReportScreen(rows), Sysop(kEsc)};
        sim::Result r = chat::Run(run);
        SCOPED_TRACE(caller ? "caller" : "sysop");
        ASSERT_TRUE(r.returned) << r.failure;

        std::string sent = Colour(colour) + Goto(1, first);
        for (int i = 1; i <= 9; ++i) sent += tag + std::to_string(i) + Goto(1, first + i);
        sent += tag + "10" + Goto(1, first) + Repeat("\x1B[K" + LineEnd(colour), 10) +
                Goto(1, first) + Colour(colour);
        for (int i = 7; i <= 10; ++i) sent += Padded(tag + std::to_string(i));
        sent += Goto(1, first + 4) + "q";
        std::string end = caller ? Colour(15) + Goto(1, 1) : "";
        EXPECT_BYTES_EQ(r.caller, SplitSetup() + sent + end + BlankRepaint());

        for (int k = 0; k < 4; ++k) {
            int y = first + k;
            EXPECT_EQ(r.Value("row." + std::to_string(y)), Padded(tag + std::to_string(7 + k)))
                << y;
            EXPECT_EQ(r.Value("attr." + std::to_string(y)), std::to_string(colour)) << y;
        }
        EXPECT_EQ(r.Value("row." + std::to_string(first + 4)), Padded("q"));
        for (int y = first + 5; y < first + 10; ++y) {
            EXPECT_EQ(r.Value("row." + std::to_string(y)), Padded("")) << y;
        }
        EXPECT_EQ(r.Value(caller ? "caller" : "sysop"), "2," + std::to_string(first + 4));
    }
}

TEST(SplitChat, SysopKeysInsideTheChat) {
    ChatRun run;
    run.steps = {
        Sysop("a"), SysopCommand(pc::scan::kF10), Sysop("b"), SysopCommand(pc::scan::kAltD),
        Sysop("c"), ReportScreen({1, 2, 3, 11}),  Sysop(kEsc)};
    sim::Result r = chat::Run(run);
    ASSERT_TRUE(r.returned) << r.failure;
    // F10 did nothing; the shell gave the chat screen back and typing goes on after "ab".
    EXPECT_EQ(r.Value("row.1"), Padded("abc"));
    EXPECT_EQ(r.Value("row.2"), Padded(""));
    EXPECT_EQ(r.Value("row.3"), Padded(""));
    EXPECT_EQ(r.Value("row.11"), RuleRow());
    EXPECT_EQ(r.Value("attr.11"), std::to_string(0x0E));
    size_t notice = r.caller.find("Your sysop has dropped to DOS.....");
    ASSERT_NE(notice, std::string::npos);
    std::string afterShell = r.caller.substr(notice);
    // The chat screen went to the caller again, rule and title in their colours.
    EXPECT_NE(afterShell.find(Colour(0x0E) + std::string(32, '\xCD') + "[" + Colour(0x0A) +
                              " Chat Mode " + Colour(0x0E) + "]"),
              std::string::npos);
    EXPECT_NE(afterShell.find(Colour(15) + " \b" + Goto(3, 1) + "c"), std::string::npos);
    // At the chat's start, after the shell, and at the end.
    EXPECT_EQ(scenario::Count(r.caller, "\x1B[2J"), 3u);
}

TEST(SplitChat, CallersBytesAfterASysopCommandStayInTheCallersHalf) {
    ChatRun run;
    run.steps = {SysopCommand(pc::scan::kF7),
                 CallerTypes("x"),
                 SysopCommand(pc::scan::kHome),
                 CallerTypes(kEsc),
                 Sysop("y"),
                 ReportScreen({1, 12}),
                 Sysop(kEsc)};
    sim::Result r = chat::Run(run);
    ASSERT_TRUE(r.returned) << r.failure;
    EXPECT_EQ(r.Value("row.1"), Padded("y"));
    EXPECT_EQ(r.Value("row.12"), Padded("x\x1B"));
    EXPECT_EQ(r.Value("caller"), "3,12");
    EXPECT_EQ(r.Value("sysop"), "2,1");
}

TEST(SplitChat, LocalSessionUsesTheSysopsHalfOnly) {
    ChatRun run;
    run.caller.baud = 0;
    run.steps = {Sysop("hi"), ReportScreen({1, 12}), Sysop(kEsc)};
    sim::Result r = chat::Run(run);
    ASSERT_TRUE(r.returned) << r.failure;
    EXPECT_BYTES_EQ(r.caller, "");
    EXPECT_EQ(r.Value("row.1"), Padded("hi"));
    EXPECT_EQ(r.Value("row.12"), Padded(""));
}

TEST(SplitChat, AnsiTerminalFoundByTheQueryGetsTheSplitScreen) {
    ChatRun run;
    run.caller.ansi = false;
    run.prepare = [] {
        chat::PatternScreen();
        sim::At(500, [] { sim::CallerSends("\x1B[5;20R"); });
    };
    run.steps = {Sysop("hi"), ReportScreen({1, 11}), Sysop(kEsc)};
    sim::Result r = chat::Run(run);
    ASSERT_TRUE(r.returned) << r.failure;
    const std::string query("\x1B[6n\b \b\b \b\b \b\b \b", 16);
    EXPECT_BYTES_EQ(r.caller,
                    query + SplitSetup() + Colour(15) + Goto(1, 1) + "hi" + PatternRepaint());
    EXPECT_EQ(r.Value("row.11"), RuleRow());
    EXPECT_EQ(r.Value("attr.11"), std::to_string(0x0E));
    EXPECT_EQ(r.Value("AnsiEnabled"), "0");  // only for the chat
    EXPECT_EQ(r.cursorColumn, 20);
    EXPECT_EQ(r.cursorRow, 5);
}

// A hang-up is seen within a second, with no key from either side, and ends the door as
// line chat does: no message, no repaint. While DoorReadKey itself waits (after a sysop
// command key) its own carrier watch ends it, with its message.
TEST(SplitChat, HangUpEndsTheDoorWithinASecond) {
    const std::string message = "Loss of Carrier Detected!  Returning to BBS!";
    const struct {
        const char* name;
        std::vector<chat::Step> steps;
        std::string caller;  // what the caller receives after the set-up, to the exit's reset
    } cases[] = {
        {"the chat waits for a character", {CallerTypes("x")}, Colour(11) + Goto(1, 12) + "x"},
        {"DoorReadKey waits after F7",
         {CallerTypes("x"), SysopCommand(pc::scan::kF7)},
         Colour(11) + Goto(1, 12) + "x" + Goto(1, 23) + Colour(14) + LineEnd(14) + message +
             LineEnd(14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatRun run;
        run.prepare = [] { sim::At(12500, [] { sim::SetCarrier(false); }); };
        run.steps = c.steps;
        sim::Result r = chat::Run(run);
        EXPECT_TRUE(r.halted) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.ending, "carrier lost");
        EXPECT_BYTES_EQ(r.caller, SplitSetup() + c.caller + Colour(7));
        EXPECT_GE(r.elapsedMs, 12500u);
        EXPECT_LT(r.elapsedMs, 13500u);
    }
}

}  // namespace
