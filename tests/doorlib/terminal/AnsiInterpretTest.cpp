// The local ANSI interpreter on the simulated console: each case starts from fresh state
// in the session window (rows 1-23), feeds bytes and checks cursor, attribute and text.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "doorlib/terminal/AnsiInterpret.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/TextScreen.h"
#include "platform/sim/Sim.h"

namespace {

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct Case {
    const char* name;
    int startX, startY;
    uint8_t startAttr;
    std::string input;
    int wantX, wantY;
    uint8_t wantAttr;
    int checkRow;  // 0: no text check
    std::string wantText;
};

sim::Result Interpret(const Case& c) {
    sim::Setup setup;
    return sim::Run(setup, [&c] {
        pc::ConsoleSetWindow(1, 1, 80, 23);
        pc::ConsoleGotoXY(c.startX, c.startY);
        pc::CurrentAttr = c.startAttr;
        for (unsigned char ch : c.input) AnsiInterpret(ch);
    });
}

const std::string kEsc = "\x1B";

const std::vector<Case> kCases = {
    // Colours.
    {"bare m is swallowed", 1, 1, 0x1E, kEsc + "[mA", 2, 1, 0x1E, 1, "A"},
    {"reset", 1, 1, 0x1E, kEsc + "[0m", 1, 1, 0x07, 0, ""},
    {"empty parameter counts as 0", 1, 1, 0x07, kEsc + "[1;;33m", 1, 1, 0x06, 0, ""},
    {"trailing semicolon resets", 1, 1, 0x1E, kEsc + "[1;m", 1, 1, 0x07, 0, ""},
    {"bright yellow on blue", 1, 1, 0x07, kEsc + "[1;33;44m", 1, 1, 0x1E, 0, ""},
    {"blink and red", 1, 1, 0x07, kEsc + "[5;31m", 1, 1, 0x84, 0, ""},
    {"foreground keeps intensity and background", 1, 1, 0x1F, kEsc + "[32m", 1, 1, 0x1A, 0, ""},
    {"background keeps foreground and blink", 1, 1, 0x8E, kEsc + "[41m", 1, 1, 0xCE, 0, ""},
    {"unknown rendition ignored", 1, 1, 0x1E, kEsc + "[39;22m", 1, 1, 0x1E, 0, ""},
    {"text takes the new colour", 1, 1, 0x07, kEsc + "[1;32mZ", 2, 1, 0x0A, 1, "Z"},

    // Cursor position.
    {"row only", 3, 3, 7, kEsc + "[5H", 1, 5, 7, 0, ""},
    {"row and column", 3, 3, 7, kEsc + "[5;10H", 10, 5, 7, 0, ""},
    {"F is H", 3, 3, 7, kEsc + "[5;10F", 10, 5, 7, 0, ""},
    {"empty column does not move", 3, 3, 7, kEsc + "[5;H", 3, 3, 7, 0, ""},
    {"semicolon first ends the sequence", 1, 1, 7, kEsc + "[;5H", 3, 1, 7, 1, "5H"},
    {"home", 10, 10, 7, kEsc + "[H", 1, 1, 7, 0, ""},
    {"row outside the window", 5, 5, 7, kEsc + "[24;1H", 5, 5, 7, 0, ""},
    {"column outside the window", 5, 5, 7, kEsc + "[1;81H", 5, 5, 7, 0, ""},
    {"row 0", 5, 5, 7, kEsc + "[0;1H", 5, 5, 7, 0, ""},
    {"row number wraps at 16 bits", 5, 5, 7, kEsc + "[65541;2H", 2, 5, 7, 0, ""},

    // Relative moves.
    {"up past the top", 7, 2, 7, kEsc + "[3A", 7, 2, 7, 0, ""},
    {"up 3", 7, 10, 7, kEsc + "[3A", 7, 7, 7, 0, ""},
    {"up 1 bare", 10, 10, 7, kEsc + "[A", 10, 9, 7, 0, ""},
    {"down 1 bare", 10, 10, 7, kEsc + "[B", 10, 11, 7, 0, ""},
    {"right 1 bare", 10, 10, 7, kEsc + "[C", 11, 10, 7, 0, ""},
    {"left 1 bare", 10, 10, 7, kEsc + "[D", 9, 10, 7, 0, ""},
    {"down 2", 10, 10, 7, kEsc + "[2B", 10, 12, 7, 0, ""},
    {"right 5", 10, 10, 7, kEsc + "[5C", 15, 10, 7, 0, ""},
    {"left 3", 10, 10, 7, kEsc + "[3D", 7, 10, 7, 0, ""},
    {"count 0 stays", 10, 10, 7, kEsc + "[0C", 10, 10, 7, 0, ""},
    {"right past the edge", 1, 10, 7, kEsc + "[80C", 1, 10, 7, 0, ""},
    {"down past the window", 1, 22, 7, kEsc + "[2B", 1, 22, 7, 0, ""},
    {"left at column 1", 1, 10, 7, kEsc + "[D", 1, 10, 7, 0, ""},
    {"only the first parameter counts", 10, 10, 7, kEsc + "[2;5C", 12, 10, 7, 0, ""},

    // Save and restore.
    {"restore saved position", 7, 4, 7, kEsc + "[s" + kEsc + "[10;20H" + kEsc + "[u", 7, 4, 7, 0,
     ""},
    {"restore before any save", 10, 10, 7, kEsc + "[u", 1, 1, 7, 0, ""},

    // Clearing.
    {"clear window", 1, 1, 7, "ABC" + kEsc + "[2J", 1, 1, 7, 1, ""},
    {"J without 2 does nothing", 1, 1, 7, "ABC" + kEsc + "[1J" + kEsc + "[J", 4, 1, 7, 1, "ABC"},
    {"clear to end of line", 1, 1, 7, "ABCD" + kEsc + "[3D" + kEsc + "[K", 2, 1, 7, 1, "A"},
    {"K with a parameter is swallowed", 1, 1, 7,
     "ABCD" + kEsc + "[3D" + kEsc + "[0K" + kEsc + "[2K", 2, 1, 7, 1, "ABCD"},
    {"form feed clears", 1, 1, 7, "ABC\f", 1, 1, 7, 1, ""},

    // ESC not followed by a bracket.
    {"ESC x is shown", 1, 1, 7, kEsc + "x", 3, 1, 7, 1, "\x1Bx"},
    {"ESC ESC shows the first", 1, 1, 7, kEsc + kEsc + "[31mZ", 3, 1, 4, 1, "\x1BZ"},
    {"ESC ESC [2J still clears", 1, 1, 7, "AB" + kEsc + kEsc + "[2J", 1, 1, 7, 1, ""},
    {"control after ESC is a glyph", 1, 1, 7, kEsc + "\t", 3, 1, 7, 1, "\x1B\t"},

    // Swallowed sequences.
    {"unknown after bracket", 1, 1, 7, kEsc + "[xA", 2, 1, 7, 1, "A"},
    {"unknown final with parameters", 1, 1, 7, kEsc + "[5;7xA", 2, 1, 7, 1, "A"},

    // Control characters.
    {"tab from column 1", 1, 3, 7, "\t", 9, 3, 7, 0, ""},
    {"tab from column 8", 8, 3, 7, "\t", 9, 3, 7, 0, ""},
    {"tab from column 9", 9, 3, 7, "\t", 17, 3, 7, 0, ""},
    {"tab from column 80 wraps", 80, 3, 7, "\t", 1, 4, 7, 0, ""},
    {"backspace at column 1", 1, 3, 7, "\b", 1, 3, 7, 0, ""},
    {"backspace erases", 1, 1, 7, "ABCD\b", 4, 1, 7, 1, "ABC"},
    {"delete erases", 1, 1, 7, "ABCD\x7F", 4, 1, 7, 1, "ABC"},
    {"NUL ignored", 1, 1, 7, std::string("A\0B", 3), 3, 1, 7, 1, "AB"},

    // The parameter buffer holds 255 characters; beyond that they are lost.
    {"parameters fill the buffer exactly", 1, 1, 0x1E, kEsc + "[0" + std::string(250, ';') + "33mZ",
     2, 1, 0x06, 1, "Z"},
    {"parameters past the buffer are lost", 1, 1, 0x1E,
     kEsc + "[0" + std::string(252, ';') + "33mZ", 2, 1, 0x07, 1, "Z"},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class AnsiInterpretCase : public testing::TestWithParam<Case> {};

TEST_P(AnsiInterpretCase, CursorAttributeAndText) {
    const Case& c = GetParam();
    sim::Result r = Interpret(c);
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_EQ(r.cursorColumn, c.wantX);
    EXPECT_EQ(r.cursorRow, c.wantY);
    EXPECT_EQ(r.attr, c.wantAttr);
    if (c.checkRow != 0) {
        EXPECT_EQ(TrimRight(r.Row(c.checkRow)), c.wantText);
    }
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sequences, AnsiInterpretCase, testing::ValuesIn(kCases), CaseName);

TEST(AnsiInterpret, SequenceSplitOverWritesStillWorks) {
    sim::Setup setup;
    sim::Result r = sim::Run(setup, [] {
        pc::ConsoleSetWindow(1, 1, 80, 23);
        LocalWrite("ABC\x1B");
        LocalWrite("[");
        LocalWrite("1;3");
        LocalWrite("3m");
        LocalWrite("D\x1B[");
        LocalWrite("2J");
    });
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_EQ(r.attr, 0x0E);
    EXPECT_EQ(TrimRight(r.Row(1)), "");
    EXPECT_EQ(r.cursorColumn, 1);
    EXPECT_EQ(r.cursorRow, 1);
}

TEST(AnsiInterpret, ClearsAndScrollsStayInsideTheWindow) {
    sim::Setup setup;
    sim::Result r = sim::Run(setup, [] {
        pc::ConsoleSetWindow(1, 24, 80, 25);
        pc::ConsoleWrite("STATUS");
        pc::ConsoleSetWindow(1, 1, 80, 23);
        for (int i = 0; i < 30; ++i) LocalWrite("line\r\n");
        LocalWrite("\x1B[2J\f\x1B[23;80H\t\t");
    });
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_EQ(TrimRight(r.Row(24)), "STATUS");
    EXPECT_EQ(r.cursorRow, 23);
}

// The door's writes go through in runs: a run leaves the screen, the cursor, the colour,
// the bells and the console's record as its bytes one by one do, at the window's edges too.
TEST(AnsiInterpret, ARunActsAsItsBytesOneByOne) {
    const struct {
        const char* name;
        int left, top, right, bottom, x, y;
        std::string input;
    } cases[] = {
        {"wraps at the right edge", 1, 1, 80, 23, 75, 2, "0123456789" + kEsc + "[1;33mabc\r\n"},
        {"scrolls at the bottom", 1, 1, 80, 23, 70, 23, std::string(30, 'x') + "\n\ry\n"},
        {"a narrow window", 10, 5, 20, 7, 1, 3, std::string(40, '#') + kEsc + "[2J" + "z"},
        {"controls inside text", 1, 1, 80, 23, 3, 3, "ab\a\bc\td\x7F\x00e\ff" + kEsc + "x"},
        {"a sequence split by text", 1, 1, 80, 23, 1, 1, "a" + kEsc + "[3" + "1mb" + kEsc + "[K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Result results[2];
        for (int asRun = 0; asRun < 2; ++asRun) {
            results[asRun] = sim::Run(sim::Setup{}, [&c, asRun] {
                pc::ConsoleSetWindow(c.left, c.top, c.right, c.bottom);
                pc::ConsoleGotoXY(c.x, c.y);
                const auto* bytes = reinterpret_cast<const uint8_t*>(c.input.data());
                if (asRun) {
                    AnsiInterpretRun(bytes, c.input.size());
                } else {
                    for (size_t i = 0; i < c.input.size(); ++i) AnsiInterpret(bytes[i]);
                }
            });
            ASSERT_FALSE(results[asRun].crashed) << results[asRun].failure;
        }
        EXPECT_EQ(results[1].screen, results[0].screen);
        EXPECT_EQ(results[1].cursorColumn, results[0].cursorColumn);
        EXPECT_EQ(results[1].cursorRow, results[0].cursorRow);
        EXPECT_EQ(results[1].attr, results[0].attr);
        EXPECT_EQ(results[1].console, results[0].console);
        EXPECT_EQ(results[1].bells, results[0].bells);
    }
}

TEST(AnsiInterpret, EveryColourStringReadsBackToItsAttribute) {
    sim::Setup setup;
    sim::Result r = sim::Run(setup, [] {
        std::string wrong;
        for (int a = 0; a < 256; ++a) {
            pc::CurrentAttr = static_cast<uint8_t>(a ^ 0xFF);
            LocalWrite(AnsiColorString(static_cast<int16_t>(a)));
            if (pc::CurrentAttr != a) wrong += std::to_string(a) + " ";
        }
        sim::Report("wrong", wrong);
    });
    ASSERT_FALSE(r.crashed) << r.failure;
    EXPECT_EQ(r.Value("wrong"), "");
}

TEST(ParseAnsiNumber, TakesLeadingDigitsIn16Bits) {
    struct {
        const char* in;
        int16_t value;
        const char* rest;
    } cases[] = {
        {"", 0, ""},
        {"12;3H", 12, ";3H"},
        {"x5", 0, "x5"},
        {";5H", 0, ";5H"},
        {"007m", 7, "m"},
        {"32767", 32767, ""},
        {"65535", -1, ""},
        {"65541H", 5, "H"},
        {"99999999999m", static_cast<int16_t>(0xE7FF), "m"},
    };
    for (const auto& c : cases) {
        Text t(c.in);
        EXPECT_EQ(ParseAnsiNumber(t), c.value) << c.in;
        EXPECT_EQ(t.Str(), c.rest) << c.in;
    }
}

}  // namespace
