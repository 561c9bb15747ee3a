// Raw mode, the alternate screen, and the way back on every end.
#include "tools/doorwatch/WatchTerminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/sys/WriteAll.h"

namespace doorwatch {

namespace {

// Out of the alternate screen with plain attributes and the cursor shown.
constexpr char kLeaveBytes[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char kEnterBytes[] = "\x1b[?1049h\x1b[?25l";

int signalPipe[2] = {-1, -1};
std::atomic<int> restoreFd{-1};
termios restoreMode{};

// Async-signal-safe: the terminal back as it was.
void RestoreNow() {
    int fd = restoreFd.load();
    if (fd < 0) return;
    pc::host::WriteAll(fd, kLeaveBytes, sizeof kLeaveBytes - 1);
    tcsetattr(fd, TCSANOW, &restoreMode);
}

void OnSignal(int sig) {
    int saved = errno;
    auto byte = static_cast<char>(sig);
    ssize_t ignored = write(signalPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

void OnCrash(int sig) {
    RestoreNow();
    signal(sig, SIG_DFL);
    raise(sig);
}

void SetHandler(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

void RestoreAtExit() {
    RestoreNow();
}

}  // namespace

WatchTerminal::~WatchTerminal() {
    Leave();
}

bool WatchTerminal::Open(int fd, std::string* error) {
    if (!isatty(fd) || tcgetattr(fd, &own_) != 0) {
        *error = "standard input is not a terminal";
        return false;
    }
    fd_ = fd;
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT}) {
        SetHandler(sig, OnSignal, SA_RESTART);
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        SetHandler(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
    }
    signal(SIGPIPE, SIG_IGN);
    std::atexit(RestoreAtExit);
    return true;
}

void WatchTerminal::Enter() {
    if (fd_ < 0 || entered_) return;
    termios raw = own_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    restoreMode = own_;
    restoreFd = fd_;
    tcsetattr(fd_, TCSAFLUSH, &raw);
    pc::host::WriteAll(fd_, kEnterBytes, sizeof kEnterBytes - 1);
    entered_ = true;
}

void WatchTerminal::Leave() {
    if (fd_ < 0 || !entered_) return;
    entered_ = false;
    pc::host::WriteAll(fd_, kLeaveBytes, sizeof kLeaveBytes - 1);
    tcsetattr(fd_, TCSADRAIN, &own_);
    restoreFd = -1;
}

void WatchTerminal::Stop() {
    Leave();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    // Here again after SIGCONT.
    SetHandler(SIGTSTP, OnSignal, SA_RESTART);
    Enter();
}

bool WatchTerminal::Size(int* rows, int* columns) const {
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
    *rows = size.ws_row;
    *columns = size.ws_col;
    return true;
}

bool WatchTerminal::Write(const std::string& bytes) const {
    return pc::host::WriteAll(fd_, bytes.data(), bytes.size());
}

int WatchTerminal::SignalFd() const {
    return signalPipe[0];
}

}  // namespace doorwatch
