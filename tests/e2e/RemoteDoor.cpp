// The door between two rendered terminals: the sysop's pseudo-terminal and the caller's
// line, read together so neither side ever backs up.
#include "tests/e2e/RemoteDoor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/host/codec/Cp437.h"
#include "tests/support/Clock.h"

namespace e2e {

using testsupport::NowMs;

namespace {

// The descriptor number a socket line has in the door.
constexpr int kDoorSocketFd = 3;

// A BBS caller's terminal takes a form feed as a clear screen and home (libvterm, like a
// VT100, takes it for a line feed). ESC [2J reaches libvterm as sent, which leaves the
// cursor where it was, as an ordinary terminal does: the door homes it itself.
constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";

void AppendGlyph(std::string& out, char c) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
        out += c;  // controls and escape sequences stay as they are
    } else {
        pc::host::AppendUtf8(out, pc::host::Cp437ToUnicode(b));
    }
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

const char* LineKindName(LineKind kind) {
    return kind == LineKind::kPty ? "pty" : "socket";
}

Caller::Caller(LineKind kind, bool answersQueries, int rows, int columns, bool telnet, bool utf8,
               bool formFeedClears)
    : kind_(kind),
      telnet_(telnet),
      utf8_(utf8),
      formFeedClears_(formFeedClears),
      screen_(rows, columns) {
    if (kind == LineKind::kPty) {
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
        }
        devicePath_ = ptsname(master);
        fd_ = master;
        // Held open for the whole call: a pty whose slave was never opened, or closed
        // by everyone, reads as hung up.
        doorEnd_ = open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        tcgetattr(master, &modeAtStart_);
    } else {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
        }
        fd_ = pair[0];
        doorEnd_ = pair[1];
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    if (answersQueries) {
        screen_.SetAnswerSink([this](std::string_view answer) { Send(answer); });
    }
}

Caller::~Caller() {
    if (doorEnd_ >= 0) close(doorEnd_);
    if (fd_ >= 0) close(fd_);
}

void Caller::Attach(testsupport::ChildOptions& options, int port) const {
    std::string name = "DOORLIB_COM" + std::to_string(port);
    if (kind_ == LineKind::kPty) {
        options.env[name] = devicePath_;
    } else {
        options.env[name] = "fd:" + std::to_string(kDoorSocketFd) + (telnet_ ? ",telnet" : "");
        options.fds.emplace_back(kDoorSocketFd, doorEnd_);
    }
}

bool Caller::ModeGivenBack() const {
    if (kind_ != LineKind::kPty) return true;
    termios now{};
    tcgetattr(fd_, &now);
    return testsupport::SameTerminalMode(modeAtStart_, now);
}

void Caller::DoorStarted() {
    if (kind_ == LineKind::kSocket && doorEnd_ >= 0) {
        close(doorEnd_);
        doorEnd_ = -1;
    }
}

void Caller::Drain() {
    if (closed_) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            std::string_view bytes(buffer, static_cast<size_t>(n));
            output_.append(bytes);
            screen_.Feed(AsBbsTerminal(bytes));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        closed_ = true;  // end of file, or EIO
        return;
    }
}

std::string Caller::AsBbsTerminal(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 16);
    for (char c : bytes) {
        if (c == '\f' && formFeedClears_) {
            out += kClearAndHome;
        } else if (utf8_) {
            out += c;
        } else {
            AppendGlyph(out, c);
        }
    }
    return out;
}

namespace {

// A write to a door that has just ended is an error to see, not a signal that ends the
// whole test program.
ssize_t WriteToDoor(int fd, const char* data, size_t size) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    return n < 0 && errno == ENOTSOCK ? write(fd, data, size) : n;
}

}  // namespace

void Caller::Send(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = WriteToDoor(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0) return;
        } else {
            return;  // the door hung up
        }
    }
}

size_t Caller::SendWhatFits(std::string_view bytes) {
    size_t done = 0;
    while (!closed_ && done < bytes.size()) {
        ssize_t n = WriteToDoor(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // full for now, or the door hung up
        }
    }
    return done;
}

void Caller::HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    closed_ = true;
}

RemoteDoor::RemoteDoor(const DoorSetUp& setUp) {
    namespace fs = std::filesystem;
    if (!setUp.example.empty()) {
        fs::path from = fs::path(SOURCE_DIR) / "examples" / setUp.example;
        for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
            if (entry.is_regular_file()) {
                dir_.Write(entry.path().filename().string(), ReadWholeFile(entry.path()));
            }
        }
    }
    for (const auto& [name, bytes] : setUp.files) dir_.Write(name, bytes);
    for (const std::string& name : setUp.executables) {
        fs::permissions(dir_.File(name), fs::perms::owner_all, fs::perm_options::add);
    }

    caller_ = std::make_unique<Caller>(setUp.line, setUp.callerAnswers, 25, 80, setUp.telnet,
                                       setUp.callerUtf8, setUp.callerFormFeedClears);
    caller_->Send(setUp.callerTypedAhead);

    testsupport::ChildOptions o;
    o.program = testsupport::BeckonFor(setUp.env);
    o.args = setUp.args;
    o.cwd = dir_.Path();
    o.env["TERM"] = "xterm-256color";
    o.unset = {"DOORLIB_CONSOLE", "DOORLIB_COM1", "DOORLIB_COM2",
               "DOORLIB_COM3",    "DOORLIB_COM4", "COMSPEC"};
    for (const auto& [name, value] : setUp.env) o.env[name] = value;
    caller_->Attach(o, setUp.port);
    sysop_ = std::make_unique<testsupport::TerminalProgram>(o, setUp.sysopRows);
    caller_->DoorStarted();
}

RemoteDoor::~RemoteDoor() {
    sysop_.reset();  // kills the door before its line goes
    caller_.reset();
}

bool RemoteDoor::PumpBoth(int timeoutMs) {
    testsupport::TerminalSession& term = sysop_->Terminal();
    pollfd fds[3] = {
        {term.Closed() ? -1 : term.Pty().Master(), POLLIN, 0},
        {caller_->Closed() ? -1 : caller_->Fd(), POLLIN, 0},
        {Process().ExitFd(), POLLIN, 0},
    };
    int r = poll(fds, 3, timeoutMs);
    if (r < 0 && errno != EINTR) return false;
    if (fds[0].revents != 0) term.Pump(0);
    if (fds[1].revents != 0) caller_->Drain();
    if (fds[2].revents != 0 || Process().Poll()) {
        // The door has ended: whatever it wrote is already in both buffers.
        term.Pump(0);
        caller_->Drain();
        return false;
    }
    return true;
}

bool RemoteDoor::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        if (!PumpBoth(static_cast<int>(left))) return condition();
    }
}

bool RemoteDoor::WaitForTextOnBoth(std::string_view utf8, int timeoutMs) {
    return WaitFor([&] { return SysopScreen().Contains(utf8) && caller_->Screen().Contains(utf8); },
                   timeoutMs);
}

bool RemoteDoor::WaitForSysopText(std::string_view utf8, int timeoutMs) {
    return WaitFor([&] { return SysopScreen().Contains(utf8); }, timeoutMs);
}

bool RemoteDoor::WaitForCallerText(std::string_view utf8, int timeoutMs) {
    return WaitFor([&] { return caller_->Screen().Contains(utf8); }, timeoutMs);
}

bool RemoteDoor::WaitForSameRows(bool colours, int timeoutMs) {
    return WaitFor(
        [&] { return SessionRowsDiffer(SysopScreen(), caller_->Screen(), colours).empty(); },
        timeoutMs);
}

void RemoteDoor::Settle(int quietMs, int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    int64_t quietSince = NowMs();
    size_t seen = sysop_->Terminal().Output().size() + caller_->Output().size();
    while (NowMs() < deadline && NowMs() - quietSince < quietMs) {
        if (!PumpBoth(quietMs)) return;
        size_t now = sysop_->Terminal().Output().size() + caller_->Output().size();
        if (now != seen) {
            seen = now;
            quietSince = NowMs();
        }
    }
}

bool RemoteDoor::WaitForExit(int timeoutMs) {
    return WaitFor([&] { return Process().Poll(); }, timeoutMs);
}

std::string RemoteDoor::Describe() {
    return "door: " + Process().Describe() + "\n--- sysop:\n" + SysopScreen().Text() +
           "--- caller:\n" + caller_->Screen().Text();
}

std::string SessionRowsDiffer(const testsupport::VirtualTerminal& sysop,
                              const testsupport::VirtualTerminal& caller, bool colours) {
    for (int row = 1; row <= 23; ++row) {
        if (sysop.Row(row) != caller.Row(row)) {
            return "row " + std::to_string(row) + ": sysop '" + sysop.Row(row) + "', caller '" +
                   caller.Row(row) + "'";
        }
        if (!colours) continue;
        for (int column = 1; column <= 80; ++column) {
            testsupport::TerminalCell a = sysop.CellAt(column, row);
            testsupport::TerminalCell b = caller.CellAt(column, row);
            if (a.chars.empty()) continue;
            if (a.PcForeground() != b.PcForeground() || a.PcBackground() != b.PcBackground()) {
                return "colour at " + std::to_string(column) + "," + std::to_string(row) +
                       ": sysop " + std::to_string(a.PcForeground()) + "/" +
                       std::to_string(a.PcBackground()) + ", caller " +
                       std::to_string(b.PcForeground()) + "/" + std::to_string(b.PcBackground());
            }
        }
    }
    return "";
}

std::string DorinfoDef(bool ansi, int minutesAllowed, int securityLevel) {
    std::string lines[] = {"NIGHT OWL BBS",
                           "PAT",
                           "SYSOP",
                           "COM1",
                           "2400 BAUD,N,8,1",
                           "0",
                           "JOHN",
                           "SMITH",
                           "AUSTIN, TX",
                           ansi ? "1" : "0",
                           std::to_string(securityLevel),
                           std::to_string(minutesAllowed),
                           "-1"};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace e2e
