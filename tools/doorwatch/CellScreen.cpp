// Cells to terminal bytes.
#include "tools/doorwatch/CellScreen.h"

#include <cstring>

#include "platform/AnsiColour.h"
#include "platform/host/codec/Cp437.h"

namespace doorwatch {

namespace {

// Keeps the door's screen as character and attribute pairs and turns changes into terminal bytes.
// The setters only store state; Draw compares cells_, what the door shows, with drawn_, what the
// terminal was last sent, and emits the cells that differ. The atRow_, atColumn_ and attr_ fields
// follow the terminal's own state through the bytes made, so the output of each Draw has to reach
// the terminal whole and in order. After anything else has written there, Invalidate or Resize
// must come before the next Draw.
size_t Offset(int row, int column) {
    return static_cast<size_t>((row - 1) * CellScreen::kColumns + (column - 1)) * 2;
}

// The first count characters of UTF-8 text (whole characters), and how many it had.
std::string FirstCharacters(const std::string& text, int count, int* taken) {
    std::string out;
    int n = 0;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        auto lead = static_cast<uint8_t>(text[i]);
        // The lead byte alone gives the length: 0xE2 lies between 0xE0 and 0xF0, so that character
        // takes 3 bytes and counts as one. A character cut short at the end is still taken, as
        // append stops at the end of the string.
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        if (n == count) break;
        out.append(text, i, length);
        i += length;
        ++n;
    }
    *taken = n;
    return out;
}

}  // namespace

std::string AttributeSequence(uint8_t attr) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    // The leading 0 clears blink and colours left from before, so each sequence stands alone.
    // Attribute 0x9E has foreground 14 and background 1 with blink: "0;5;", then 90 plus the ANSI
    // colour of 6, then 40 plus that of 1.
    std::string s = "\x1b[0;";
    if (attr & 0x80) s += "5;";
    s += std::to_string((fg & 8 ? 90 : 30) + pc::AnsiColourOfPc(fg & 7));
    s += ';';
    s += std::to_string(40 + pc::AnsiColourOfPc(bg));
    s += 'm';
    return s;
}

CellScreen::CellScreen() {
    for (size_t i = 0; i < sizeof cells_; i += 2) {
        cells_[i] = ' ';
        cells_[i + 1] = 0x07;
    }
    std::memcpy(drawn_, cells_, sizeof drawn_);
}

void CellScreen::Resize(int rows, int columns) {
    // A size of zero or less counts as unknown and becomes 26 by 80, which leaves room for the
    // info line.
    rows_ = rows > 0 ? rows : kRows + 1;
    columns_ = columns > 0 ? columns : kColumns;
    valid_ = false;
}

void CellScreen::SetRow(int row, const uint8_t* cells) {
    if (row < 1 || row > kRows) return;
    std::memcpy(cells_ + Offset(row, 1), cells, kColumns * 2);
}

void CellScreen::SetCursor(int row, int column, bool shown) {
    cursorRow_ = row;
    cursorColumn_ = column;
    cursorShown_ = shown;
}

void CellScreen::SetInfo(const std::string& utf8, bool overlay) {
    if (utf8 == info_ && overlay == overlay_) return;
    // The row the overlay covered is the door's again.
    if (overlay_ && !overlay && rows_ <= kRows) {
        int row = rows_;
        std::memset(drawn_ + Offset(row, 1), 0xFF, kColumns * 2);
    }
    info_ = utf8;
    overlay_ = overlay;
    infoChanged_ = true;
}

bool CellScreen::InfoRow(int row) const {
    // On 30 rows this is row 26 whatever overlay_ says; on 24 rows it is row 24, and only while
    // the overlay is on.
    if (rows_ > kRows) return row == kRows + 1;
    return overlay_ && row == rows_;
}

void CellScreen::MoveTo(std::string& out, int row, int column) {
    // Rows and columns count from 1, so an unknown position, 0, matches no target and the move is
    // sent.
    if (row == atRow_ && column == atColumn_) return;
    out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    atRow_ = row;
    atColumn_ = column;
}

void CellScreen::DrawCell(std::string& out, int row, int column, uint8_t ch, uint8_t attr) {
    MoveTo(out, row, column);
    if (attr != attr_) {
        out += AttributeSequence(attr);
        attr_ = attr;
    }
    pc::host::AppendUtf8(out, pc::host::Cp437ToUnicode(ch));
    // At the last column the terminal waits to wrap: where the cursor is, is unknown.
    atColumn_ = column < columns_ ? column + 1 : 0;
}

void CellScreen::DrawInfo(std::string& out, int row) {
    int width = columns_ < kColumns ? columns_ : kColumns;
    int taken = 0;
    std::string text = FirstCharacters(info_, width, &taken);
    MoveTo(out, row, 1);
    // Padding to the full width wipes what a longer text or the door's row left there. Reverse
    // video is no PC attribute, so attr_ becomes -1 and the next cell sends its colours again.
    out += "\x1b[0;7m" + text + std::string(static_cast<size_t>(width - taken), ' ');
    attr_ = -1;
    atColumn_ = 0;
}

std::string CellScreen::Draw() {
    std::string out;
    bool full = !valid_;
    if (full) {
        out += "\x1b[0m\x1b[2J";
        attr_ = -1;
        atRow_ = atColumn_ = 0;
    }
    int shownRows = rows_ < kRows ? rows_ : kRows;
    int shownColumns = columns_ < kColumns ? columns_ : kColumns;
    for (int row = 1; row <= shownRows; ++row) {
        // The covered row is left out of drawn_ too, as its cells have not reached the terminal.
        if (InfoRow(row)) continue;
        for (int column = 1; column <= shownColumns; ++column) {
            size_t at = Offset(row, column);
            uint8_t ch = cells_[at];
            uint8_t attr = cells_[at + 1];
            // After the clear drawn_ no longer tells what the terminal holds, so a full repaint
            // sends every cell in view.
            if (!full && drawn_[at] == ch && drawn_[at + 1] == attr) continue;
            drawn_[at] = ch;
            drawn_[at + 1] = attr;
            DrawCell(out, row, column, ch, attr);
        }
    }
    for (int row = 1; row <= rows_ && row <= kRows + 1; ++row) {
        if (InfoRow(row) && (full || infoChanged_)) DrawInfo(out, row);
    }
    infoChanged_ = false;
    valid_ = true;
    // The cursor stands where the door's stands, hidden while drawing.
    bool inside = cursorRow_ >= 1 && cursorRow_ <= shownRows && cursorColumn_ >= 1 &&
                  cursorColumn_ <= shownColumns && !InfoRow(cursorRow_);
    bool shown = inside && cursorShown_;
    // Where a hidden cursor stands makes no difference, so two hidden states count as the same.
    bool sameCursor = shown == placedShown_ &&
                      (!shown || (cursorRow_ == placedRow_ && cursorColumn_ == placedColumn_));
    if (out.empty() && sameCursor) return out;
    std::string framed = "\x1b[?25l" + out;
    if (shown) {
        MoveTo(framed, cursorRow_, cursorColumn_);
        framed += "\x1b[?25h";
    }
    placedShown_ = shown;
    placedRow_ = cursorRow_;
    placedColumn_ = cursorColumn_;
    return framed;
}

std::string CellScreen::HandOver() const {
    std::string out = "\x1b[0m";
    // Since atRow_, atColumn_ and attr_ are not updated here, drawing again after a hand-over
    // needs Invalidate first.
    out += "\x1b[" + std::to_string(cursorRow_ >= 1 ? cursorRow_ : 1) + ";" +
           std::to_string(cursorColumn_ >= 1 ? cursorColumn_ : 1) + "H";
    return out + "\x1b[?25h";
}

}  // namespace doorwatch
