// The local logon's console on doorinfo's terminal.
#include "tools/doorinfo/LogonConsole.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/codec/Cp437.h"
#include "platform/host/process/Signals.h"
#include "platform/host/sys/WriteAll.h"

namespace doorinfo {

LogonConsole::LogonConsole(int in, int out) : in_(in), out_(out) {}

bool LogonConsole::StartKeys() {
    termios original{};
    if (!isatty(in_) || tcgetattr(in_, &original) != 0) return false;
    pc::host::RememberTerminalMode(in_, original);
    // Byte by byte and unechoed; the terminal's own signals (Ctrl-C) stay.
    termios keys = original;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(in_, TCSANOW, &keys);
    keys_ = std::make_unique<pc::host::TerminalKeys>(in_);
    keys_->Start();
    return true;
}

void LogonConsole::Teletype(uint8_t ch) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (ch) {
        case 7: return;  // the messages' bells stay off a terminal shared with the shell
        case 8: pending_ += '\b'; break;
        case 10: pending_ += '\n'; break;
        case 13: pending_ += '\r'; break;
        default: pc::host::AppendUtf8(pending_, pc::host::Cp437ToUnicode(ch)); break;
    }
    if (ch == 10) FlushLocked();
}

void LogonConsole::Refresh() {
    std::lock_guard<std::mutex> lock(mutex_);
    FlushLocked();
}

void LogonConsole::FlushLocked() {
    pc::host::WriteAll(out_, pending_.data(), pending_.size());
    pending_.clear();
}

}  // namespace doorinfo
