// The status bar: both layouts cell by cell, the number and title rules, the two-row
// window's wrap and scroll, and the console state a draw leaves alone.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/StatusBar.h"
#include "platform/TextScreen.h"
#include "tests/doorlib/supervision/DoorScenario.h"

namespace {

using Items = std::vector<std::pair<int, std::string>>;

// An 80-column row of blanks with each text placed at its column, later ones on top.
std::string RowOf(const Items& items) {
    std::string row(80, ' ');
    for (const auto& [column, text] : items) row.replace(column - 1, text.size(), text);
    return row;
}

const std::string kTitle13 = "Beckon Door X";
const std::string kTitle80 = [] {
    std::string t;
    for (int i = 0; i < 80; ++i) t += static_cast<char>('0' + i % 10);
    return t;
}();

struct BarCase {
    const char* name;
    int32_t baud;
    std::string title;
    int16_t allowed;
    SessionTime sessionStart;  // the clock stands at 10:00:00
    bool help;
    std::string row24, row25;
};

const std::string kSecurity = "Security Level: 10";
const std::string kHelpKey = "[HOME] For Help";

std::vector<BarCase> Cases() {
    return {
        {"local",
         0,
         kTitle13,
         60,
         {10, 0, 0},
         false,
         RowOf({{2, "JOHN DOE "}, {34, kTitle13}, {66, "Time On  :   0"}}),
         RowOf({{2, kSecurity}, {33, kHelpKey}, {52, "(LOCAL)"}, {66, "Time Left : 60"}})},
        {"2400 and a negative one-digit time left",
         2400,
         kTitle13,
         -5,
         {10, 0, 0},
         false,
         RowOf({{2, "JOHN DOE "}, {34, kTitle13}, {66, "Time On  :   0"}}),
         RowOf({{2, kSecurity}, {33, kHelpKey}, {52, "(2400)"}, {66, "Time Left : -5"}})},
        {"six-digit rate and a negative two-digit time left",
         115200,
         kTitle13,
         -42,
         {10, 0, 0},
         false,
         RowOf({{2, "JOHN DOE "}, {34, kTitle13}, {66, "Time On  :   0"}}),
         RowOf({{2, kSecurity}, {33, kHelpKey}, {51, "(115200)"}, {66, "Time Left :-42"}})},
        {"empty title",
         2400,
         "",
         60,
         {10, 0, 0},
         false,
         RowOf({{2, "JOHN DOE "}, {66, "Time On  :   0"}}),
         RowOf({{2, kSecurity}, {33, kHelpKey}, {52, "(2400)"}, {66, "Time Left : 60"}})},
        {"four-digit time online reaches column 80 of row 24 without a scroll",
         2400,
         kTitle13,
         1060,
         {17, 20, 0},  // 1000 minutes before 10:00:00, across midnight
         false,
         RowOf({{2, "JOHN DOE "}, {34, kTitle13}, {66, "Time On  : 1000"}}),
         RowOf({{2, kSecurity}, {33, kHelpKey}, {52, "(2400)"}, {66, "Time Left : 60"}})},
        {"four-digit time left scrolls the bar window",
         2400,
         kTitle13,
         1000,
         {10, 0, 0},
         false,
         RowOf({{2, kSecurity}, {33, kHelpKey}, {52, "(2400)"}, {66, "Time Left :1000"}}),
         RowOf({})},
        {"80-character title is written after the name and wraps",
         2400,
         kTitle80,
         60,
         {10, 0, 0},
         false,
         RowOf({{2, "JOHN DOE "}, {11, kTitle80.substr(0, 70)}, {66, "Time On  :   0"}}),
         RowOf({{1, kTitle80.substr(70)},
                {2, kSecurity},
                {33, kHelpKey},
                {52, "(2400)"},
                {66, "Time Left : 60"}})},
        {"help",
         2400,
         kTitle13,
         60,
         {10, 0, 0},
         true,
         RowOf({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}}),
         RowOf({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}})},
    };
}

TEST(StatusBar, LayoutsCellByCell) {
    for (const BarCase& c : Cases()) {
        scenario::Caller caller;
        caller.baud = c.baud;
        sim::Result r = sim::Run(scenario::DoorSetup(caller), [&] {
            DoorStart();
            SessionInfo.DoorTitle = Text(c.title);
            SessionInfo.MinutesAllowed = c.allowed;
            SessionInfo.SessionStart = c.sessionStart;
            SessionInfo.StatusHelpShown = c.help;
            pc::ConsoleGotoXY(5, 7);
            pc::CurrentAttr = 0x1E;
            DrawStatusBar(true);
        });
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(r.returned) << r.failure;
        EXPECT_EQ(r.Row(24), c.row24);
        EXPECT_EQ(r.Row(25), c.row25);
        for (int y = 24; y <= 25; ++y) {
            for (int x = 1; x <= 80; ++x) ASSERT_EQ(r.Attr(x, y), 0x70) << x << "," << y;
        }
        EXPECT_EQ(r.cursorColumn, 5);
        EXPECT_EQ(r.cursorRow, 7);
        EXPECT_EQ(r.attr, 0x1E);
        EXPECT_EQ(r.windowTop, 1);
        EXPECT_EQ(r.windowBottom, 23);
    }
}

TEST(StatusBar, RedrawWithoutClearReplacesNumbersInPlace) {
    sim::Result r = sim::Run(scenario::DoorSetup(), [] {
        DoorStart();
        SessionInfo.MinutesAllowed = 100;
        DrawStatusBar(false);
        SessionInfo.MinutesAllowed = 5;
        DrawStatusBar(false);
    });
    ASSERT_TRUE(r.returned) << r.failure;
    EXPECT_EQ(r.Row(25).substr(65, 14), "Time Left :  5");
}

TEST(StatusBar, DisabledBarChangesNothing) {
    sim::Result r = sim::Run(scenario::DoorSetup(), [] {
        DoorStart();
        SessionInfo.StatusBarEnabled = false;
        SessionInfo.MinutesAllowed = 5;
        SessionInfo.StatusHelpShown = true;
        scenario::RecordStatusBarDraws();
        pc::ConsoleSetWindow(10, 5, 40, 20);
        pc::ConsoleGotoXY(3, 4);
        pc::CurrentAttr = 0x2F;
        DrawStatusBar(true);
    });
    ASSERT_TRUE(r.returned) << r.failure;
    EXPECT_TRUE(scenario::DrawTimes(r).empty());
    EXPECT_EQ(r.Row(25).substr(65, 14), "Time Left : 60");  // the start-up's bar
    EXPECT_EQ(r.windowTop, 5);
    EXPECT_EQ(r.windowBottom, 20);
    EXPECT_EQ(r.cursorColumn, 12);
    EXPECT_EQ(r.cursorRow, 8);
    EXPECT_EQ(r.attr, 0x2F);
}

TEST(StatusBar, CursorShapeIsReadOnceAndGivenBackEveryDraw) {
    sim::Result r = sim::Run(scenario::DoorSetup(), [] {
        pc::ConsoleSetCursorShape(0x0A0B);
        DoorStart();  // the first draw reads the shape
        static int reads = 0;
        sim::AnswerInterrupts([](uint8_t number, pc::Registers& regs) {
            if (number == 0x10 && regs.AH() == 0x03) ++reads;
            return false;
        });
        pc::ConsoleSetCursorShape(0x0D0E);  // e.g. a program run from the shell
        DrawStatusBar(false);
        sim::Report("shape", std::to_string(pc::ConsoleCursorShape()));
        sim::Report("reads", std::to_string(reads));
    });
    ASSERT_TRUE(r.returned) << r.failure;
    EXPECT_EQ(r.Value("shape"), std::to_string(0x0A0B));
    EXPECT_EQ(r.Value("reads"), "0");
}

}  // namespace
