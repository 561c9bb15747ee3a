// The door's screen on the watcher's terminal: 80x25 cells of video memory drawn with
// plain ANSI sequences, the PC's 16 colours and blink, code page 437 glyphs in UTF-8.
// Only cells are drawn, so nothing the door's caller typed reaches the terminal as a
// control sequence. Below row 25, when the terminal has the room, a line of doorwatch's
// own says which node this is and how to detach; a terminal of 25 rows or fewer shows
// it over the last row while asked to. A smaller terminal cuts the right and bottom off.
#pragma once

#include <cstdint>
#include <string>

namespace doorwatch {

class CellScreen {
  public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;

    CellScreen();

    // The terminal's size; the next Draw repaints everything.
    void Resize(int rows, int columns);
    // The next Draw repaints everything (the terminal was used by something else).
    void Invalidate() { valid_ = false; }

    // Row 1-25 from 160 bytes of cells (character, attribute).
    void SetRow(int row, const uint8_t* cells);
    void SetCursor(int row, int column, bool shown);
    // doorwatch's own line; overlay: show it over the last row when there is no row 26.
    void SetInfo(const std::string& utf8, bool overlay);

    // The bytes that bring the terminal up to date ("" when nothing changed).
    std::string Draw();
    // The bytes that leave the drawing: attributes off, cursor at the door's cursor, shown.
    std::string HandOver() const;

    const uint8_t* Cells() const { return cells_; }
    int CursorRow() const { return cursorRow_; }
    int CursorColumn() const { return cursorColumn_; }

  private:
    bool InfoRow(int row) const;
    void DrawCell(std::string& out, int row, int column, uint8_t ch, uint8_t attr);
    void DrawInfo(std::string& out, int row);
    void MoveTo(std::string& out, int row, int column);

    uint8_t cells_[kRows * kColumns * 2];
    uint8_t drawn_[kRows * kColumns * 2];
    bool valid_ = false;
    int rows_ = kRows + 1;
    int columns_ = kColumns;
    int cursorRow_ = 1, cursorColumn_ = 1;
    bool cursorShown_ = true;
    std::string info_;
    bool overlay_ = false;
    bool infoChanged_ = true;
    // Where the terminal's cursor and attribute are after the last bytes made (0 unknown).
    int atRow_ = 0, atColumn_ = 0;
    int attr_ = -1;
    // The cursor as the last Draw left it.
    bool placedShown_ = false;
    int placedRow_ = 0, placedColumn_ = 0;
};

// The SGR sequence for a PC attribute (bits 0-3 foreground, 4-6 background, 7 blink).
std::string AttributeSequence(uint8_t attr);

}  // namespace doorwatch
