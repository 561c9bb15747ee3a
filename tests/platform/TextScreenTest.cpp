// The console over video memory: window, cursor, teletype rules, clears, line input,
// and where the cells are in the segment.
#include <gtest/gtest.h>

#include <string>

#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "platform/sim/Sim.h"

namespace {

// Writes and types at the simulated console inside sim::Run, then checks the cells, attributes,
// cursor and echoed bytes in the result. Windows and the result's rows and columns count from 1 on
// the whole screen, while cursor moves count from 1 inside the window. A window is therefore set
// before the cursor, and setting one also moves the cursor to its corner. The line input tests
// queue keys, call pc::ConsoleReadLine, and compare both the line and its echo.
struct Window {
    int left, top, right, bottom;
};

// One row of the teletype table. Window edges are screen positions but both cursors are relative:
// with window {3, 2, 6, 4}, cursor 3, 1 is screen column 5 of row 2.
struct TeletypeCase {
    const char* name;
    Window window;
    int x, y;           // cursor before, relative to the window
    std::string bytes;  // written with attribute 1Eh
    int endX, endY;     // cursor after, relative to the window
    // Expected rows of the whole screen (1-based) as their first columns, "" to skip.
    std::map<int, std::string> rows;
};

// Rows 1-6 start with their own letter before the case writes anything.
void FillRows() {
    // The full window makes the row numbers below screen rows, whatever window was set before.
    pc::ConsoleSetWindow(1, 1, 80, 25);
    for (int row = 1; row <= 6; ++row) {
        pc::ConsoleGotoXY(1, row);
        pc::ConsoleWrite(Text(std::string(10, static_cast<char>('a' + row - 1))));
    }
}

TEST(Console, TeletypeRules) {
    // In the wrap case, X and Y fill screen columns 5 and 6 of row 2, and Z goes to column 3 of
    // row 3, leaving the cursor at 2, 2. In the case that wraps on the last row, W lands in column
    // 10 of row 6; the scroll then lifts that row to row 5 as "fffffffffW" and blanks row 6.
    const TeletypeCase cases[] = {
        {"plain text advances", {1, 1, 80, 25}, 3, 2, "XY", 5, 2, {{2, "bbXYbbbbbb"}}},
        {"wraps at the window's right edge",
         {3, 2, 6, 4},
         3,
         1,
         "XYZ",
         2,
         2,
         {{2, "bbbbXYbbbb"}, {3, "ccZccccccc"}}},
        {"CR goes to the window's first column",
         {3, 2, 6, 4},
         4,
         2,
         "\rQ",
         2,
         2,
         {{3, "ccQccccccc"}}},
        {"LF keeps the column", {1, 1, 80, 25}, 4, 1, "\nL", 5, 2, {{2, "bbbLbbbbbb"}}},
        {"BS steps left without erasing", {3, 2, 6, 4}, 3, 1, "\b", 2, 1, {{2, "bbbbbbbbbb"}}},
        {"BS stops at the window's left edge",
         {3, 2, 6, 4},
         1,
         1,
         "\b\bK",
         2,
         1,
         {{2, "bbKbbbbbbb"}}},
        {"LF on the last row scrolls only the window",
         {3, 2, 6, 4},
         2,
         3,
         "\n",
         2,
         3,
         {{1, "aaaaaaaaaa"},
          {2, "bbccccbbbb"},
          {3, "ccddddcccc"},
          {4, "dd    dddd"},
          {5, "eeeeeeeeee"}}},
        {"wrap on the last row scrolls at once",
         {1, 5, 10, 6},
         10,
         2,
         "W",
         1,
         2,
         {{4, "dddddddddd"}, {5, "fffffffffW"}, {6, "          "}}},
        {"BEL writes nothing", {1, 1, 80, 25}, 1, 1, "\a", 1, 1, {{1, "aaaaaaaaaa"}}},
        {"TAB is a glyph", {1, 1, 80, 25}, 1, 1, "\t", 2, 1, {{1, "\taaaaaaaaa"}}},
    };
    for (const TeletypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Result r = sim::Run(sim::Setup{}, [&c] {
            // Must come before the case's window, because it sets the full one itself.
            FillRows();
            pc::ConsoleSetWindow(c.window.left, c.window.top, c.window.right, c.window.bottom);
            pc::ConsoleGotoXY(c.x, c.y);
            pc::CurrentAttr = 0x1E;
            pc::ConsoleWrite(Text(c.bytes));
            sim::Report("x", std::to_string(pc::ConsoleCursorX()));
            sim::Report("y", std::to_string(pc::ConsoleCursorY()));
        });
        EXPECT_EQ(r.Value("x"), std::to_string(c.endX));
        EXPECT_EQ(r.Value("y"), std::to_string(c.endY));
        for (const auto& [row, start] : c.rows) {
            // Only as many columns as the case spells out are compared.
            EXPECT_EQ(r.Row(row).substr(0, start.size()), start) << "row " << row;
        }
    }
}

TEST(Console, ScrolledInRowHasTheCurrentAttribute) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        pc::ConsoleGotoXY(1, 23);
        pc::ConsoleWrite("top");
        pc::ConsoleSetWindow(1, 24, 80, 25);
        pc::CurrentAttr = 0x70;
        pc::ConsoleWrite("bar");
        // Row 2 of this window is screen row 25, so the line feed scrolls: "bar" in row 24 is
        // lost, the untouched row 25 takes its place, and the new row 25 gets 4Fh.
        pc::ConsoleGotoXY(1, 2);
        pc::CurrentAttr = 0x4F;
        pc::ConsoleWrite("\n");
    });
    EXPECT_EQ(r.Row(24).substr(0, 3), "   ");
    EXPECT_EQ(r.Attr(1, 24), 7) << "row 25 moved up with its old cells";
    EXPECT_EQ(r.Attr(1, 23), 7);
    EXPECT_EQ(r.Attr(1, 25), 0x4F);
    EXPECT_EQ(r.Attr(80, 25), 0x4F);
    EXPECT_EQ(r.Row(23).substr(0, 3), "top") << "row 23 was outside the window";
}

TEST(Console, MovesOutsideTheWindowAreIgnored) {
    // The window set below is 4 columns by 3 rows, so {5, 1} and {1, 4} are each one step past an
    // edge.
    const int targets[][2] = {{0, 1}, {1, 0}, {5, 1}, {1, 4}, {-1, -1}, {100, 100}};
    sim::Result r = sim::Run(sim::Setup{}, [&] {
        pc::ConsoleSetWindow(10, 5, 13, 7);
        pc::ConsoleGotoXY(2, 3);
        for (const auto& t : targets) {
            pc::ConsoleGotoXY(t[0], t[1]);
            EXPECT_EQ(pc::ConsoleCursorX(), 2) << t[0] << "," << t[1];
            EXPECT_EQ(pc::ConsoleCursorY(), 3) << t[0] << "," << t[1];
        }
        pc::ConsoleGotoXY(4, 3);
        // Column 4 in a window starting at 10 is 10 + 4 - 1 = 13, and row 3 from row 5 is 5 + 3 -
        // 1 = 7.
        EXPECT_EQ(pc::ConsoleAbsoluteCursorColumn(), 13);
        EXPECT_EQ(pc::ConsoleAbsoluteCursorRow(), 7);
    });
    EXPECT_TRUE(r.returned);
}

TEST(Console, InvalidWindowsAreIgnored) {
    // The first four each have one edge off the 80 by 25 screen; the last two have left past right
    // and top past bottom.
    const Window bad[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25},
                          {1, 1, 80, 26}, {5, 1, 4, 25},  {1, 5, 80, 4}};
    sim::Result r = sim::Run(sim::Setup{}, [&] {
        pc::ConsoleSetWindow(2, 3, 70, 20);
        pc::ConsoleGotoXY(5, 5);
        for (const Window& w : bad) {
            pc::ConsoleSetWindow(w.left, w.top, w.right, w.bottom);
            EXPECT_EQ(pc::ConsoleWindowLeft(), 2);
            EXPECT_EQ(pc::ConsoleWindowTop(), 3);
            EXPECT_EQ(pc::ConsoleWindowRight(), 70);
            EXPECT_EQ(pc::ConsoleWindowBottom(), 20);
            // An ignored call must not send the cursor to the corner either, which would show as
            // 1.
            EXPECT_EQ(pc::ConsoleCursorX(), 5);
        }
        // A single cell is the smallest window accepted, since its edges may be equal but not
        // crossed.
        pc::ConsoleSetWindow(1, 1, 1, 1);
        EXPECT_EQ(pc::ConsoleCursorX(), 1) << "a new window puts the cursor at its corner";
    });
    EXPECT_TRUE(r.returned);
}

TEST(Console, ClearsUseTheCurrentAttributeInsideTheWindow) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        FillRows();
        pc::ConsoleSetWindow(3, 2, 6, 3);
        pc::CurrentAttr = 0x17;
        pc::ConsoleClearWindow();
        EXPECT_EQ(pc::ConsoleCursorX(), 1);
        EXPECT_EQ(pc::ConsoleCursorY(), 1);
        pc::ConsoleSetWindow(1, 5, 8, 5);
        // Clearing runs from column 4 to the window's edge at 8, so columns 9 and 10 keep their
        // letters: "eee     ee".
        pc::ConsoleGotoXY(4, 1);
        pc::CurrentAttr = 0x20;
        pc::ConsoleClearToEndOfLine();
        EXPECT_EQ(pc::ConsoleCursorX(), 4) << "the cursor stays";
    });
    EXPECT_EQ(r.Row(2).substr(0, 10), "bb    bbbb");
    EXPECT_EQ(r.Row(3).substr(0, 10), "cc    cccc");
    EXPECT_EQ(r.Attr(3, 2), 0x17);
    // Column 7 is just right of the window and keeps the attribute the rows were filled with.
    EXPECT_EQ(r.Attr(7, 2), 7);
    EXPECT_EQ(r.Row(5).substr(0, 10), "eee     ee");
    EXPECT_EQ(r.Attr(4, 5), 0x20);
    EXPECT_EQ(r.Attr(9, 5), 7);
}

TEST(Console, TeletypeBytesAndBellReachTheDisplay) {
    sim::Result r = sim::Run(sim::Setup{}, [] { pc::ConsoleWriteLn("a\a\bb"); });
    // The console record holds the bytes as written, control codes included, with the CR and LF
    // that ConsoleWriteLn adds.
    EXPECT_EQ(r.console, "a\a\bb\r\n");
    EXPECT_EQ(r.bells, 1);
}

TEST(VideoMemory, CellsAreCharacterThenAttributeInRowsOf160) {
    struct Case {
        uint8_t mode;
        uint16_t segment;
        uint16_t cursorShape;
    };
    const Case cases[] = {{3, pc::kColourSegment, 0x0607}, {7, pc::kMonoSegment, 0x0B0C}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        sim::Setup s;
        s.videoMode = c.mode;
        sim::Result r = sim::Run(s, [] {
            pc::ConsoleGotoXY(3, 2);
            pc::CurrentAttr = 0x4E;
            pc::ConsoleWrite("Z");
            uint8_t* mem = pc::VideoMemory(pc::DisplaySegment());
            // Column 3 of row 2 is at (2 - 1) * 160 + (3 - 1) * 2 = 164, with its attribute in the
            // byte after it.
            sim::Report("char", std::string(1, static_cast<char>(mem[160 + 4])));
            sim::Report("attr", std::to_string(mem[160 + 5]));
            // Written straight into memory at the last cell, offset 3998, past the console
            // functions.
            mem[24 * 160 + 79 * 2] = '!';
            sim::Report("segment", std::to_string(pc::DisplaySegment()));
            sim::Report("shape", std::to_string(pc::ConsoleCursorShape()));
            // A000h is not a text segment, so there is no memory to point to. Callers have to
            // expect null for such a segment.
            sim::Report("other", pc::VideoMemory(0xA000) == nullptr ? "none" : "some");
        });
        EXPECT_EQ(r.Value("char"), "Z");
        EXPECT_EQ(r.Value("attr"), std::to_string(0x4E));
        EXPECT_EQ(r.Value("segment"), std::to_string(c.segment));
        EXPECT_EQ(r.Value("shape"), std::to_string(c.cursorShape));
        EXPECT_EQ(r.Value("other"), "none");
        EXPECT_EQ(r.Char(80, 25), '!') << "the result shows the displayed segment";
    }
}

TEST(ConsoleReadLine, EchoesAndEdits) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        sim::OnIdle([] {
            sim::Keys("ab");
            sim::ExtendedKey(0x4B);  // no line editing with cursor keys
            sim::Keys("\b\bxy\r");
        });
        Text line;
        EXPECT_TRUE(pc::ConsoleReadLine(line));
        sim::Report("line", line.Str());
    });
    EXPECT_EQ(r.Value("line"), "xy");
    // Each backspace is echoed as a step left, a space and another step left, which wipes the
    // character. The cursor key leaves no trace in the echo or the line.
    EXPECT_EQ(r.console, "ab\b \b\b \bxy\r\n");
    EXPECT_EQ(r.cursorRow, 2);
    EXPECT_EQ(r.cursorColumn, 1);
}

TEST(ConsoleReadLine, BackspaceOnAnEmptyLineDoesNothing) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        sim::Keys("\b\r");
        // The old text must be gone afterwards, which shows that the line is emptied even when
        // nothing is typed into it.
        Text line = "old";
        EXPECT_TRUE(pc::ConsoleReadLine(line));
        EXPECT_TRUE(line.Empty());
    });
    EXPECT_EQ(r.console, "\r\n");
}

TEST(ConsoleReadLine, EndOfInputGivesFalse) {
    struct Case {
        const char* name;
        bool keyboard;
        std::string typed;
    };
    const Case cases[] = {{"no keyboard", false, ""},
                          {"input ends", true, ""},
                          {"input ends inside a line", true, "half"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Setup s;
        s.keyboard = c.keyboard;
        sim::Result r = sim::Run(s, [&c] {
            sim::Keys(c.typed);
            // Ended after the keys are queued, so that "half" is read first and then dropped,
            // because no Enter completed it.
            sim::EndKeyboard();
            Text line = "old";
            EXPECT_FALSE(pc::ConsoleReadLine(line));
            EXPECT_TRUE(line.Empty());
        });
        EXPECT_TRUE(r.returned) << r.failure;
    }
}

TEST(ConsoleReadLine, LineHoldsAtMost127Characters) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        sim::Keys(std::string(130, 'n') + "\r");
        Text line;
        EXPECT_TRUE(pc::ConsoleReadLine(line));
        EXPECT_EQ(line.Length(), 127);
    });
    // The first 127 characters fit and the other three are refused, each with a bell. Enter is
    // still accepted on a full line.
    EXPECT_EQ(r.bells, 3);
}

}  // namespace
