// doorwatch's renderer: the door's cells as a real terminal shows them (libvterm), only
// what changed redrawn, and nothing in a cell ever taken by the terminal as a control.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/VirtualTerminal.h"
#include "tools/doorwatch/CellScreen.h"

namespace {

using doorwatch::AttributeSequence;
using doorwatch::CellScreen;
using testsupport::VirtualTerminal;

void PutText(CellScreen& screen, int row, int column, const std::string& text, uint8_t attr) {
    uint8_t cells[160];
    std::memcpy(cells, screen.Cells() + (row - 1) * 160, sizeof cells);
    for (size_t i = 0; i < text.size() && column - 1 + static_cast<int>(i) < 80; ++i) {
        cells[(column - 1 + i) * 2] = static_cast<uint8_t>(text[i]);
        cells[(column - 1 + i) * 2 + 1] = attr;
    }
    screen.SetRow(row, cells);
}

TEST(CellScreen, AttributesAsTheirAnsiColours) {
    EXPECT_EQ(AttributeSequence(0x07), "\x1b[0;37;40m");
    EXPECT_EQ(AttributeSequence(0x1E), "\x1b[0;93;44m");    // yellow on blue
    EXPECT_EQ(AttributeSequence(0x70), "\x1b[0;30;47m");    // the status bar
    EXPECT_EQ(AttributeSequence(0x8C), "\x1b[0;5;91;40m");  // blinking light red
    EXPECT_EQ(AttributeSequence(0x4B), "\x1b[0;96;41m");    // light cyan on red
}

TEST(CellScreen, ATerminalShowsTheCellsTheirColoursAndTheCursor) {
    CellScreen screen;
    screen.Resize(26, 80);
    PutText(screen, 3, 5, "Hello", 0x1E);
    PutText(screen, 25, 1, "\xFE bar", 0x70);
    screen.SetCursor(3, 10, true);
    screen.SetInfo("doorwatch line", false);
    VirtualTerminal vt(26, 80);
    vt.Feed(screen.Draw());
    EXPECT_EQ(vt.Row(3), "    Hello");
    EXPECT_EQ(vt.CellAt(5, 3).PcForeground(), 14);
    EXPECT_EQ(vt.CellAt(5, 3).PcBackground(), 1);
    EXPECT_EQ(vt.Row(25), "\u25A0 bar");
    EXPECT_EQ(vt.CellAt(1, 25).PcBackground(), 7);
    EXPECT_EQ(vt.Row(26), "doorwatch line");
    EXPECT_TRUE(vt.CellAt(1, 26).reverse);
    EXPECT_EQ(vt.CursorRow(), 3);
    EXPECT_EQ(vt.CursorColumn(), 10);
    EXPECT_TRUE(vt.CursorVisible());

    // Nothing changed, nothing sent; one cell changed, that cell alone.
    EXPECT_EQ(screen.Draw(), "");
    PutText(screen, 3, 6, "a", 0x1E);
    std::string change = screen.Draw();
    EXPECT_EQ(change.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(change.find("Hello"), std::string::npos);
    vt.Feed(change);
    EXPECT_EQ(vt.Row(3), "    Hallo");
    // A hidden cursor stays hidden.
    screen.SetCursor(4, 1, false);
    vt.Feed(screen.Draw());
    EXPECT_FALSE(vt.CursorVisible());
}

TEST(CellScreen, ControlBytesInCellsAreGlyphs) {
    CellScreen screen;
    screen.Resize(26, 80);
    PutText(screen, 1, 1, "a\x1b[2J\x07\x0d\x0a\x08z", 0x07);
    PutText(screen, 2, 1, "second row", 0x07);
    std::string bytes = screen.Draw();
    EXPECT_EQ(bytes.find('\x07'), std::string::npos);
    EXPECT_EQ(bytes.find('\x08'), std::string::npos);
    EXPECT_EQ(bytes.find('\x0a'), std::string::npos);
    VirtualTerminal vt(26, 80);
    vt.Feed(bytes);
    EXPECT_EQ(vt.Row(1), "a\u2190[2J\u2022\u266A\u25D9\u25D8z");
    EXPECT_EQ(vt.Row(2), "second row");
    EXPECT_EQ(vt.Bells(), 0);
}

TEST(CellScreen, ASmallTerminalShowsTheTopLeftAndTheInfoOverItsLastRowWhenAsked) {
    CellScreen screen;
    screen.Resize(10, 40);
    std::string wide(80, 'x');
    wide[39] = 'E';
    for (int row = 1; row <= 25; ++row) PutText(screen, row, 1, wide, 0x07);
    screen.SetInfo("node 1 - Ctrl-] detaches", true);
    VirtualTerminal vt(10, 40);
    vt.Feed(screen.Draw());
    EXPECT_EQ(vt.Row(1), wide.substr(0, 40));
    EXPECT_EQ(vt.Row(9), wide.substr(0, 40));
    EXPECT_EQ(vt.Row(10), "node 1 - Ctrl-] detaches");
    // The overlay over, the door's row comes back.
    screen.SetInfo("node 1 - Ctrl-] detaches", false);
    vt.Feed(screen.Draw());
    EXPECT_EQ(vt.Row(10), wide.substr(0, 40));
}

}  // namespace
