// The libvterm-backed test terminal.
#include "tests/support/VirtualTerminal.h"

#include <vterm.h>

#include "platform/host/codec/Cp437.h"

namespace testsupport {

struct VirtualTerminalCallbacks {
    static int MoveCursor(VTermPos, VTermPos, int visible, void* user) {
        static_cast<VirtualTerminal*>(user)->cursorVisible_ = visible != 0;
        return 1;
    }
    static int TermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* vt = static_cast<VirtualTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) vt->cursorVisible_ = value->boolean != 0;
        if (prop == VTERM_PROP_ALTSCREEN && value->boolean) vt->alternateScreenUsed_ = true;
        return 1;
    }
    static int Bell(void* user) {
        ++static_cast<VirtualTerminal*>(user)->bells_;
        return 1;
    }
    static void Output(const char* s, size_t length, void* user) {
        auto* vt = static_cast<VirtualTerminal*>(user);
        if (vt->sink_) vt->sink_(std::string_view(s, length));
    }
};

namespace {

const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                               // damage
    nullptr,                               // moverect
    VirtualTerminalCallbacks::MoveCursor,  // movecursor
    VirtualTerminalCallbacks::TermProp,    // settermprop
    VirtualTerminalCallbacks::Bell,        // bell
    nullptr,                               // resize
    nullptr,                               // sb_pushline
    nullptr,                               // sb_popline
};

// ANSI colour number to the PC's (red 1 <-> 4, yellow 3 <-> brown 6, blue 4 <-> 1).
constexpr int kPcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendUtf8(std::string& out, char32_t cp) {
    pc::host::AppendUtf8(out, cp);
}

}  // namespace

int TerminalCell::PcForeground() const {
    if (fg.isDefault || fg.index < 0 || fg.index > 15) return -1;
    int pc = kPcColourOfAnsi[fg.index & 7] | (fg.index & 8);
    if (bold) pc |= 8;
    return pc;
}

int TerminalCell::PcBackground() const {
    if (bg.isDefault || bg.index < 0 || bg.index > 7) return -1;
    return kPcColourOfAnsi[bg.index];
}

VirtualTerminal::VirtualTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, VirtualTerminalCallbacks::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
    vterm_free(vt_);
}

void VirtualTerminal::Feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

void VirtualTerminal::SetAnswerSink(std::function<void(std::string_view)> sink) {
    sink_ = std::move(sink);
}

void VirtualTerminal::Resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    vterm_screen_flush_damage(screen_);
}

TerminalCell VirtualTerminal::CellAt(int column, int row) const {
    TerminalCell cell;
    VTermScreenCell raw{};
    VTermPos pos{row - 1, column - 1};
    if (row < 1 || row > rows_ || column < 1 || column > columns_ ||
        !vterm_screen_get_cell(screen_, pos, &raw)) {
        cell.utf8 = " ";
        return cell;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
        cell.chars += static_cast<char32_t>(raw.chars[i]);
        AppendUtf8(cell.utf8, raw.chars[i]);
    }
    if (cell.utf8.empty()) cell.utf8 = " ";
    auto colour = [](const VTermColor& c, bool isDefault) {
        TerminalColour out;
        out.isDefault = isDefault;
        if (VTERM_COLOR_IS_INDEXED(&c)) {
            out.index = c.indexed.idx;
        } else {
            out.red = c.rgb.red;
            out.green = c.rgb.green;
            out.blue = c.rgb.blue;
        }
        return out;
    };
    cell.fg = colour(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
    cell.bg = colour(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
    cell.bold = raw.attrs.bold;
    cell.blink = raw.attrs.blink;
    cell.reverse = raw.attrs.reverse;
    cell.underline = raw.attrs.underline != 0;
    return cell;
}

std::string VirtualTerminal::Row(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) text += CellAt(column, row).utf8;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string VirtualTerminal::RowCp437(int row) const {
    std::string bytes;
    for (int column = 1; column <= columns_; ++column) {
        TerminalCell cell = CellAt(column, row);
        uint8_t b = ' ';
        if (!cell.chars.empty() && !pc::host::UnicodeToCp437(cell.chars[0], &b)) b = '?';
        bytes += static_cast<char>(b);
    }
    return bytes;
}

std::string VirtualTerminal::Text() const {
    std::string all;
    for (int row = 1; row <= rows_; ++row) all += Row(row) + "\n";
    return all;
}

bool VirtualTerminal::Contains(std::string_view utf8) const {
    for (int row = 1; row <= rows_; ++row) {
        if (Row(row).find(utf8) != std::string::npos) return true;
    }
    return false;
}

int VirtualTerminal::CursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int VirtualTerminal::CursorColumn() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

}  // namespace testsupport
