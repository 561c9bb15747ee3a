// A terminal emulator in memory (libvterm) for end-to-end tests: feed it what a program
// wrote, then read the screen as text, look at a cell's colours, find the cursor.
//
//   VirtualTerminal vt(25, 80);
//   vt.SetAnswerSink([&](std::string_view b) { write(master, b.data(), b.size()); });
//   vt.Feed(bytes);                          // what the program wrote
//   EXPECT_EQ(vt.Row(1), "Hello");           // 1-based rows, UTF-8, trailing blanks cut
//   EXPECT_EQ(vt.CellAt(1, 1).PcForeground(), 10);  // light green
//
// Queries the program sends (cursor position report, device attributes) are answered
// through the answer sink, as a real terminal answers on its input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace testsupport {

struct TerminalColour {
    bool isDefault = true;  // the terminal's default colour (no SGR colour in force)
    int index = -1;         // palette index 0-255, or -1 for a direct RGB colour
    uint8_t red = 0, green = 0, blue = 0;
};

struct TerminalCell {
    std::u32string chars;  // the character and any combining marks; empty for a blank
    std::string utf8;      // chars in UTF-8, " " for a blank
    TerminalColour fg, bg;
    bool bold = false, blink = false, reverse = false, underline = false;

    // The PC colour number (0-15) of the foreground as the host renderer sends it
    // (ANSI red = 1 is PC red = 4; bold with an ANSI colour 0-7 counts as bright), -1 for
    // the default colour or an RGB one.
    int PcForeground() const;
    // The PC background colour number (0-7), -1 for the default or an RGB one.
    int PcBackground() const;
};

class VirtualTerminal {
  public:
    explicit VirtualTerminal(int rows = 25, int columns = 80);
    ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    // Bytes the program wrote to the terminal.
    void Feed(std::string_view bytes);
    // Where the terminal's own output (answers to queries) goes.
    void SetAnswerSink(std::function<void(std::string_view)> sink);

    // The window changed size (as the pty's window size does).
    void Resize(int rows, int columns);

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

    // Row (1-based) in UTF-8, without trailing blanks.
    std::string Row(int row) const;
    // Row (1-based) as code page 437 bytes, one per column and untrimmed; characters code
    // page 437 has no byte for come out as '?'.
    std::string RowCp437(int row) const;
    // Every row, each followed by '\n' (for failure messages).
    std::string Text() const;
    // Some row holds this text (UTF-8).
    bool Contains(std::string_view utf8) const;
    // Cell at column, row (both 1-based).
    TerminalCell CellAt(int column, int row) const;

    // Cursor, 1-based, and whether the program has it shown.
    int CursorRow() const;
    int CursorColumn() const;
    bool CursorVisible() const { return cursorVisible_; }
    // The program switched to the alternate screen at some time.
    bool AlternateScreenUsed() const { return alternateScreenUsed_; }
    int Bells() const { return bells_; }

  private:
    friend struct VirtualTerminalCallbacks;

    int rows_;
    int columns_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::function<void(std::string_view)> sink_;
    bool cursorVisible_ = true;
    bool alternateScreenUsed_ = false;
    int bells_ = 0;
};

}  // namespace testsupport
