// The ncursesw renderer of video memory.
#include "platform/host/console/ScreenNcurses.h"

#define NCURSES_WIDECHAR 1
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/AnsiColour.h"
#include "platform/host/codec/Cp437.h"
#include "platform/host/console/ConsoleChoice.h"
#include "platform/host/process/Signals.h"

namespace pc::host {

namespace {

// curses numbers its colours as ANSI does (COLOR_RED is 1, COLOR_BLUE 4).
short TerminalColour(int pcColour) {
    return static_cast<short>(pc::AnsiColourOfPc(pcColour));
}
constexpr int kCursorHidden = 0x2000;  // start line bit 5
// What the terminal does not take within this time is dropped; the whole screen follows
// once it takes output again.
constexpr int kOutputLimitMs = 250;

bool Capability(const char* name, std::string* value) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return false;
    *value = s;
    return true;
}

// Pair of a foreground (0-15, or 0-7 on an 8-colour terminal) on a background (0-7).
short PairOf(int foreground, int background) {
    return static_cast<short>(1 + foreground * 8 + background);
}

}  // namespace

termios ScreenNcurses::DrawingMode(const termios& original) {
    termios mode = original;
    // Keys: eight bits exactly as typed, no signals, no echo; the key decoder reads them.
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    mode.c_iflag &=
        ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | BRKINT | PARMRK);
    mode.c_cflag = (mode.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    // Output as curses moves the cursor: a line feed only goes down, a tab is a tab.
    mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR | TABDLY);
    return mode;
}

std::unique_ptr<ScreenNcurses> ScreenNcurses::Open(const std::string& device,
                                                   const std::string& terminalType,
                                                   std::string* error, int* shortage) {
    int ignored = 0;
    if (shortage == nullptr) shortage = &ignored;
    *shortage = 0;
    std::unique_ptr<ScreenNcurses> screen(new ScreenNcurses());
    if (!screen->Start(device, terminalType, error, shortage)) return nullptr;
    return screen;
}

ScreenNcurses::~ScreenNcurses() {
    keys_.reset();
    Shutdown();
    if (screen_ != nullptr) delscreen(screen_);
    if (file_ != nullptr) fclose(file_);
    if (sink_ != nullptr) fclose(sink_);
}

namespace {

// The terminal's own name for /dev/tty, so a shell run on it knows where it is.
std::string RealName(const std::string& device) {
    if (device != "/dev/tty") return device;
    FileIdentity tty = IdentityOfControllingTerminal();
    for (int fd = 0; fd < 3; ++fd) {
        const char* name = isatty(fd) ? ttyname(fd) : nullptr;
        if (name != nullptr && IdentityOfDescriptor(fd).SameAs(tty)) return name;
    }
    return device;
}

}  // namespace

namespace {

// The errno of a failure for want of memory or descriptors, else 0.
int ShortageOf(int error) {
    return error == ENOMEM || error == EMFILE || error == ENFILE ? error : 0;
}

}  // namespace

bool ScreenNcurses::Start(const std::string& device, const std::string& terminalType,
                          std::string* error, int* shortage) {
    std::string path = RealName(device);
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 && path != device) fd_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        *shortage = ShortageOf(errno);
        *error = device + ": " + std::strerror(errno);
        return false;
    }
    if (!isatty(fd_) || tcgetattr(fd_, &original_) != 0) {
        *error = device + " is not a terminal";
        close(fd_);
        fd_ = -1;
        return false;
    }
    controlling_ =
        IdentityOfDescriptor(fd_).SameAs(IdentityOfControllingTerminal()) || device == "/dev/tty";
    file_ = fdopen(fd_, "r+");
    if (file_ == nullptr) {
        *error = device + ": " + std::strerror(errno);
        close(fd_);
        fd_ = -1;
        return false;
    }
    RememberTerminalMode(fd_, original_);
    output_ = std::make_unique<BoundedOutput>(fd_, kOutputLimitMs);
    // curses writes into memory; what it wrote goes to the terminal with a time limit (its
    // own writes would wait for a terminal that stopped reading without end). It never
    // sees the terminal, so its mode and size are set here.
    int sinkFd = memfd_create("beckon-screen", MFD_CLOEXEC);
    sink_ = sinkFd >= 0 ? fdopen(sinkFd, "w+") : nullptr;
    if (sink_ == nullptr) {
        *shortage = ShortageOf(errno);
        *error = std::string("no memory for the screen: ") + std::strerror(errno);
        if (sinkFd >= 0) close(sinkFd);
        ForgetTerminalMode(fd_);
        return false;
    }

    use_tioctl(TRUE);
    errno = 0;
    screen_ = newterm(terminalType.c_str(), sink_, file_);
    if (screen_ == nullptr) {
        *shortage = ShortageOf(errno);
        *error = "unknown terminal type '" + terminalType + "'";
        ForgetTerminalMode(fd_);
        return false;
    }
    set_term(screen_);
    // The screen is drawn cell by cell where it belongs; a terminal that cannot be told
    // where (dumb) would show it run together.
    std::string cup;
    if (!Capability("cup", &cup) || cup.empty()) {
        *error = "terminal type '" + terminalType + "' cannot place the cursor";
        delscreen(screen_);
        screen_ = nullptr;
        ForgetTerminalMode(fd_);
        return false;
    }

    // No alternate screen: blank the switch strings in the loaded entry. newterm has
    // queued the switch already; that first output is thrown away below.
    for (const char* name : {"smcup", "rmcup"}) {
        char* s = tigetstr(name);
        if (s != nullptr && s != reinterpret_cast<char*>(-1)) *s = '\0';
    }

    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    drawingMode_ = DrawingMode(original_);
    tcsetattr(fd_, TCSANOW, &drawingMode_);
    SizeFromTerminal();
    // Keys are the reader thread's; pending input must not hold back drawing.
    typeahead(-1);

    SetUpColours();
    DiscardFirstOutput();
    UpdateResetBytes();
    return true;
}

void ScreenNcurses::SizeFromTerminal() {
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resize_term(size.ws_row, size.ws_col);
    }
}

void ScreenNcurses::DiscardFirstOutput() {
    refresh();
    TakeSink();
    // What that output set up besides: full-screen scrolling, plain attributes, wrap.
    std::string s;
    if (Capability("csr", &s)) {
        const char* region = tiparm(s.c_str(), 0, LINES - 1);
        if (region != nullptr) WriteRaw(region);
    }
    if (Capability("sgr0", &s)) WriteRaw(s);
    if (Capability("smam", &s)) WriteRaw(s);
    clearok(curscr, TRUE);
}

const std::string& ScreenNcurses::TakeSink() {
    sinkBytes_.clear();
    fflush(sink_);
    int fd = fileno(sink_);
    off_t size = lseek(fd, 0, SEEK_CUR);
    if (size > 0) {
        sinkBytes_.resize(static_cast<size_t>(size));
        ssize_t got = pread(fd, sinkBytes_.data(), sinkBytes_.size(), 0);
        sinkBytes_.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    if (ftruncate(fd, 0) != 0) sinkBytes_.clear();
    lseek(fd, 0, SEEK_SET);
    return sinkBytes_;
}

void ScreenNcurses::SendSink() {
    const std::string& bytes = TakeSink();
    if (!bytes.empty()) output_->Write(bytes);
}

bool ScreenNcurses::TerminalTakesOutput() {
    if (!output_->Stalled()) return true;
    if (!output_->TakesOutputNow()) return false;
    // It reads again, but what it got last may end inside a sequence and curses' idea of
    // the screen is not what the terminal shows: cancel, plain attributes, all anew.
    std::string reset = "\x18";
    std::string s;
    if (Capability("sgr0", &s)) reset += s;
    if (!output_->Write(reset)) return false;
    clearok(curscr, TRUE);
    fullRedraw_ = true;
    cursorVisible_ = -1;
    return true;
}

void ScreenNcurses::SetUpColours() {
    colours_ = 0;
    if (!has_colors() || start_color() != OK) return;
    colours_ = COLORS >= 16 ? 16 : 8;
    for (int fg = 0; fg < colours_; ++fg) {
        short terminalFg = static_cast<short>(TerminalColour(fg & 7) + (fg & 8));
        for (int bg = 0; bg < 8; ++bg) {
            short pair = PairOf(fg, bg);
            if (pair < COLOR_PAIRS) init_pair(pair, terminalFg, TerminalColour(bg));
        }
    }
}

void ScreenNcurses::StartKeys() {
    if (keys_) return;
    keys_ = std::make_unique<TerminalKeys>(fd_);
    keys_->Start();
}

void ScreenNcurses::PutCell(int row, int column, uint8_t ch, uint8_t attr) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    attr_t look = (attr & 0x80) ? A_BLINK : A_NORMAL;
    char32_t glyph = Cp437ToUnicode(ch);
    short pair = 0;
    if (colours_ == 0) {
        if (bg != 0) look |= A_REVERSE;
        if (fg & 8) look |= A_BOLD;
        if (fg == bg) glyph = U' ';
    } else {
        int shownFg = fg;
        if (colours_ < 16) {
            if (fg & 8) look |= A_BOLD;  // bright as bold where only eight colours exist
            shownFg = fg & 7;
        }
        pair = PairOf(shownFg, bg);
        if (pair >= COLOR_PAIRS) {  // too few pairs: keep the background, lose the glyph
            glyph = U' ';
            pair = PairOf(0, bg);
        }
    }
    wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, look, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cell);
}

void ScreenNcurses::CheckResize() {
    if (!TakeResize()) return;
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    resize_term(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
    fullRedraw_ = true;
    UpdateResetBytes();
}

void ScreenNcurses::DrawLocked() {
    const uint8_t* video = pc::VideoMemory(pc::DisplaySegment());
    if (video == nullptr) return;
    // A terminal that takes nothing is not drawn for; the cells wait in video memory.
    if (!TerminalTakesOutput()) return;
    bool changed = fullRedraw_;
    if (fullRedraw_) wclear(stdscr);
    for (int row = 0; row < kScreenRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            int i = (row * kScreenColumns + column) * 2;
            uint8_t ch = video[i];
            uint8_t attr = video[i + 1];
            if (!fullRedraw_ && shadow_[i] == ch && shadow_[i + 1] == attr) continue;
            shadow_[i] = ch;
            shadow_[i + 1] = attr;
            changed = true;
            if (row < LINES && column < COLS) PutCell(row, column, ch, attr);
        }
    }
    fullRedraw_ = false;

    int row = pc::ConsoleAbsoluteCursorRow() - 1;
    int column = pc::ConsoleAbsoluteCursorColumn() - 1;
    bool inside = row >= 0 && row < kScreenRows && row < LINES && column >= 0 &&
                  column < kScreenColumns && column < COLS;
    int visible = inside && (pc::ConsoleCursorShape() & kCursorHidden) == 0 ? 1 : 0;
    if (visible != cursorVisible_) {
        curs_set(visible);
        cursorVisible_ = visible;
        changed = true;
    }
    if (visible && (row != cursorRow_ || column != cursorColumn_)) changed = true;
    if (!changed) return;
    if (visible) {
        wmove(stdscr, row, column);
        cursorRow_ = row;
        cursorColumn_ = column;
    }
    wrefresh(stdscr);
    SendSink();
}

void ScreenNcurses::Refresh() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (suspended_ || shut_ || screen_ == nullptr) return;
    if (!TerminalTakesOutput()) return;  // a resize is seen once it does
    CheckResize();
    DrawLocked();
}

void ScreenNcurses::Bell() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (suspended_ || shut_ || screen_ == nullptr) return;
    beep();
    SendSink();
}

void ScreenNcurses::Suspend() {
    if (keys_) keys_->Pause();
    std::lock_guard<std::mutex> lock(mutex_);
    if (suspended_ || shut_ || screen_ == nullptr) return;
    DrawLocked();
    endwin();
    SendSink();
    // The program run meanwhile starts on a clean line at the door's cursor, as on DOS,
    // with the rest of the screen (the status bar too) cleared so it never shows up among
    // that program's lines.
    std::string start = ToDoorCursor();
    if (pc::ConsoleAbsoluteCursorColumn() != 1) start += "\r\n";
    std::string s;
    if (Capability("ed", &s)) start += s;
    if (Capability("cnorm", &s)) start += s;
    WriteRaw(start);
    tcsetattr(fd_, TCSANOW, &original_);
    suspended_ = true;
}

void ScreenNcurses::Resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!suspended_ || shut_ || screen_ == nullptr) return;
        suspended_ = false;
        tcsetattr(fd_, TCSANOW, &drawingMode_);
        clearok(curscr, TRUE);
        fullRedraw_ = true;
        cursorVisible_ = -1;
        TakeResize();
        SizeFromTerminal();
        DrawLocked();
    }
    if (keys_) keys_->Resume();
}

void ScreenNcurses::Shutdown() {
    if (keys_) keys_->Pause();
    std::lock_guard<std::mutex> lock(mutex_);
    if (shut_ || screen_ == nullptr) return;
    if (!suspended_) {
        CheckResize();
        DrawLocked();
        endwin();
        SendSink();
    }
    shut_ = true;
    // The shell's prompt goes where the exit handler left the cursor (row 24), as after a
    // DOS program: nothing the door left above it scrolls away.
    WriteRaw(ToDoorCursor());
    std::string normal;
    if (Capability("cnorm", &normal)) WriteRaw(normal);
    // At once: a terminal that stopped reading would hold a drain without end.
    tcsetattr(fd_, TCSANOW, &original_);
    ForgetTerminalMode(fd_);
}

std::string ScreenNcurses::CursorTo(int row, int column) {
    std::string cup;
    if (!Capability("cup", &cup)) return "\r\n";
    const char* s = tiparm(cup.c_str(), row, column);
    return s != nullptr ? std::string(s) : std::string("\r\n");
}

std::string ScreenNcurses::ToDoorCursor() {
    int row = pc::ConsoleAbsoluteCursorRow() - 1;
    int column = pc::ConsoleAbsoluteCursorColumn() - 1;
    if (row >= 0 && row < LINES && column >= 0 && column < COLS) return CursorTo(row, column);
    return CursorTo(LINES - 1, 0) + "\r\n";
}

void ScreenNcurses::UpdateResetBytes() {
    // CAN ends any sequence cut off by the crash; then plain attributes, the cursor shown
    // and put below the screen.
    std::string bytes = "\x18";
    std::string s;
    if (Capability("sgr0", &s)) bytes += s;
    if (Capability("cnorm", &s)) bytes += s;
    if (LINES > kScreenRows) {
        bytes += CursorTo(kScreenRows, 0);
    } else {
        bytes += CursorTo(LINES - 1, 0) + "\r\n";
    }
    SetTerminalResetBytes(fd_, bytes.data(), bytes.size());
}

void ScreenNcurses::WriteRaw(const std::string& bytes) {
    SendSink();  // what curses wrote goes first
    output_->Write(bytes);
}

}  // namespace pc::host
