// The status bar: both layouts cell by cell, the number and title rules, every item kept
// off column 80 (where the two-row window would wrap and scroll), and the console state a
// draw leaves alone.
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
        {"four-digit time online shows the field's largest value",
         2400,
         kTitle13,
         1060,
         {17, 20, 0},  // 1000 minutes before 10:00:00, across midnight
         false,
         RowOf({{2, "JOHN DOE "}, {34, kTitle13}, {66, "Time On  : 999"}}),
         RowOf({{2, kSecurity}, {33, kHelpKey}, {52, "(2400)"}, {66, "Time Left : 60"}})},
        {"four-digit time left shows the field's largest value",
         2400,
         kTitle13,
         1000,
         {10, 0, 0},
         false,
         RowOf({{2, "JOHN DOE "}, {34, kTitle13}, {66, "Time On  :   0"}}),
         RowOf({{2, kSecurity}, {33, kHelpKey}, {52, "(2400)"}, {66, "Time Left :999"}})},
        {"80-character title is written after the name and cut at column 79",
         2400,
         kTitle80,
         60,
         {10, 0, 0},
         false,
         RowOf({{2, "JOHN DOE "}, {11, kTitle80.substr(0, 69)}, {66, "Time On  :   0"}}),
         RowOf({{2, kSecurity}, {33, kHelpKey}, {52, "(2400)"}, {66, "Time Left : 60"}})},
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

struct ExtremeCase {
    const char* name;
    std::string userName;
    std::string title;
    int16_t security;
    int32_t baud;
    std::string charset;  // what the caller's line says it sends
    int16_t allowed;
    std::string row24, row25;
    bool help = false;
};

std::string Letters(size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// Column 80 stays blank and each row keeps its own items, drawn afresh or over the old bar:
// a text wider than its field is cut, a number too wide for its three columns shows the
// nearest value that fits, and the rate keeps a blank on either side.
TEST(StatusBar, ExtremeValuesStayInTheirFields) {
    const std::string kRow24 = RowOf({{2, "JOHN DOE "}, {34, kTitle13}, {66, "Time On  :   0"}});
    auto row25 = [](const std::string& security, int rateColumn, const std::string& rate,
                    const std::string& left) {
        return RowOf({{2, "Security Level: " + security},
                      {33, kHelpKey},
                      {rateColumn, rate},
                      {66, "Time Left :" + left}});
    };
    const std::vector<ExtremeCase> cases = {
        {"999 minutes left", "JOHN DOE", kTitle13, 10, 2400, "", 999, kRow24,
         row25("10", 52, "(2400)", "999")},
        {"minutes left 15180 (seconds on a minutes line)", "JOHN DOE", kTitle13, 10, 2400, "",
         15180, kRow24, row25("10", 52, "(2400)", "999")},
        {"minutes left 32767", "JOHN DOE", kTitle13, 10, 2400, "", 32767, kRow24,
         row25("10", 52, "(2400)", "999")},
        {"minutes left -99", "JOHN DOE", kTitle13, 10, 2400, "", -99, kRow24,
         row25("10", 52, "(2400)", "-99")},
        {"minutes left -100", "JOHN DOE", kTitle13, 10, 2400, "", -100, kRow24,
         row25("10", 52, "(2400)", "-99")},
        {"minutes left -32768", "JOHN DOE", kTitle13, 10, 2400, "", -32768, kRow24,
         row25("10", 52, "(2400)", "-99")},
        {"security level -32768", "JOHN DOE", kTitle13, -32768, 2400, "", 60, kRow24,
         row25("-32768", 52, "(2400)", " 60")},
        {"security level 32767", "JOHN DOE", kTitle13, 32767, 2400, "", 60, kRow24,
         row25("32767", 52, "(2400)", " 60")},
        {"five-digit rate in UTF-8", "JOHN DOE", kTitle13, 10, 38400, "UTF-8", 60, kRow24,
         row25("10", 49, "(38400 UTF-8)", " 60")},
        {"four-digit rate in CP437", "JOHN DOE", kTitle13, 10, 2400, "CP437", 60, kRow24,
         row25("10", 49, "(2400 CP437)", " 60")},
        {"six-digit rate in UTF-8 keeps a blank after Help", "JOHN DOE", kTitle13, 10, 115200,
         "UTF-8", 60, kRow24, row25("10", 49, "(115200 UTF-8)", " 60")},
        {"seven-digit rate in UTF-8", "JOHN DOE", kTitle13, 10, 1152000, "UTF-8", 60, kRow24,
         row25("10", 49, "(1152000 UTF-8)", " 60")},
        {"ten-digit rate in UTF-8 is cut before Time Left", "JOHN DOE", kTitle13, 10, 2147483647,
         "UTF-8", 60, kRow24, row25("10", 49, "(2147483647 UTF-", " 60")},
        {"most negative rate", "JOHN DOE", kTitle13, 10, -2147483647 - 1, "", 60, kRow24,
         row25("10", 49, "(-2147483648)", " 60")},
        {"78-character name", Letters(78), kTitle13, 10, 2400, "", 60,
         RowOf({{2, Letters(78)}, {34, kTitle13}, {66, "Time On  :   0"}}),
         row25("10", 52, "(2400)", " 60")},
        {"255-character name", Letters(255), kTitle13, 10, 2400, "", 60,
         RowOf({{2, Letters(78)}, {34, kTitle13}, {66, "Time On  :   0"}}),
         row25("10", 52, "(2400)", " 60")},
        {"79-character title starts in column 1", "JOHN DOE", Letters(79), 10, 2400, "", 60,
         RowOf({{1, Letters(79)}, {66, "Time On  :   0"}}), row25("10", 52, "(2400)", " 60")},
        {"255-character title after a long name", Letters(100), Letters(255), 10, 2400, "", 60,
         RowOf({{2, Letters(78)}, {66, "Time On  :   0"}}), row25("10", 52, "(2400)", " 60")},
        {"help layout shows none of them", Letters(255), Letters(255), -32768, 2147483647, "UTF-8",
         32767,
         RowOf({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}}),
         RowOf({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}), true},
    };
    for (const ExtremeCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Setup setup = scenario::DoorSetup();
        setup.callerCharset = c.charset;
        sim::Result r = sim::Run(setup, [&] {
            DoorStart();
            SessionInfo.UserName = Text(c.userName);
            SessionInfo.DoorTitle = Text(c.title);
            SessionInfo.SecurityLevel = c.security;
            SessionInfo.BaudRate = c.baud;
            SessionInfo.MinutesAllowed = c.allowed;
            SessionInfo.SessionStart = {10, 0, 0};
            SessionInfo.StatusHelpShown = c.help;
            pc::ConsoleGotoXY(5, 7);
            DrawStatusBar(true);
            sim::Report("cleared.24", sim::ScreenRow(24));
            sim::Report("cleared.25", sim::ScreenRow(25));
            DrawStatusBar(false);
        });
        ASSERT_TRUE(r.returned) << r.failure;
        EXPECT_EQ(r.Value("cleared.24"), c.row24);
        EXPECT_EQ(r.Value("cleared.25"), c.row25);
        EXPECT_EQ(r.Row(24), c.row24);
        EXPECT_EQ(r.Row(25), c.row25);
        EXPECT_EQ(r.Row(23), std::string(80, ' '));
        EXPECT_EQ(r.cursorColumn, 5);
        EXPECT_EQ(r.cursorRow, 7);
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
