// A remote door session on a socket, read with time-outs on both sides.
#include "tests/e2e/FaultDoor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/Clock.h"

namespace faults {

namespace fs = std::filesystem;
using testsupport::ChildOptions;

namespace {

// Printable ASCII passes through and every other byte becomes \xNN, so ESC [ 0 m prints as
// \x1B[0m. The backslash is escaped too, so a literal \x1B in the input cannot be mistaken for the
// byte. The loop variable is unsigned because a sign-extended byte of 128 or more would print as
// more than two digits.
std::string Escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// DOOR.SYS with line 20 (graphics mode) set to say whether the caller has ANSI.
void SetDoorSysAnsi(const testsupport::TempDir& dir, bool ansi) {
    std::string text = dir.Read("DOOR.SYS");
    std::string out;
    size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        // Each piece keeps its own line ending, and a last line without one runs to the end of the
        // text. All lines but the twentieth are thus copied byte for byte, and a file with fewer
        // than 20 lines comes out unchanged.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string piece = text.substr(start, end - start);
        if (line == 20) piece = std::string(ansi ? "GR" : "NG") + "\r\n";
        out += piece;
        start = end;
    }
    dir.Write("DOOR.SYS", out);
}

}  // namespace

void CopyExample(const std::string& name, const testsupport::TempDir& dir) {
    fs::path from = fs::path(SOURCE_DIR) / "examples" / name;
    // The iterator does not descend into subfolders, and copy_file throws if the target exists or
    // the entry is a folder, so examples must be flat and dir must not hold the same names yet.
    for (const fs::directory_entry& e : fs::directory_iterator(from)) {
        fs::copy_file(e.path(), fs::path(dir.Path()) / e.path().filename());
    }
}

FaultDoor::FaultDoor(const Options& options) {
    CopyExample(options.example, dir_);
    if (options.example == "gap" && !options.callerHasAnsi) SetDoorSysAnsi(dir_, false);
    // Written after the ANSI edit, so a DOOR.SYS given in the options replaces the edited one.
    for (const auto& [name, text] : options.files) dir_.Write(name, text);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ADD_FAILURE() << "socketpair: " << errno;
        return;
    }
    caller_ = pair[0];
    int doorEnd = pair[1];
    if (options.smallBuffers) {
        int small = 1;  // the kernel makes this its smallest buffer
        setsockopt(doorEnd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(caller_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    // ReadCaller drains until EAGAIN and CallerSends stops when the buffer is full; on a blocking
    // socket either could hang past the time-out of WaitFor.
    fcntl(caller_, F_SETFL, fcntl(caller_, F_GETFL) | O_NONBLOCK);

    ChildOptions o;
    const char* beckon = testsupport::BeckonFor(options.env);
    o.program = beckon;
    o.args = options.args;
    // The wrapper becomes the program and the door its argument: {"faketime", "+1d"} runs faketime
    // with +1d, the beckon path and then BECKON.CFG.
    if (!options.wrapper.empty()) {
        o.program = options.wrapper.front();
        o.args.assign(options.wrapper.begin() + 1, options.wrapper.end());
        o.args.push_back(beckon);
        o.args.insert(o.args.end(), options.args.begin(), options.args.end());
    }
    o.cwd = dir_.Path();
    o.env["TERM"] = "xterm-256color";
    o.env["LANG"] = "C.UTF-8";
    for (int n = 1; n <= 4; ++n) o.env["DOORLIB_COM" + std::to_string(n)] = "fd:3";
    o.unset = {"DOORLIB_CONSOLE", "LINES", "COLUMNS"};
    if (options.comspec.empty()) {
        o.unset.push_back("COMSPEC");
    } else {
        o.env["COMSPEC"] = options.comspec;
        // A fixed prompt, which tests can look for as a row holding just "$".
        o.env["PS1"] = "$ ";
        o.env["ENV"] = "";
    }
    // Applied last, so a test can replace any variable set above, the DOORLIB_COMn ones included.
    for (const auto& [name, value] : options.env) o.env[name] = value;
    o.stderrFd = options.stderrFd;
    o.fds = {{3, doorEnd}};
    if (options.beforeStart) options.beforeStart(dir_);
    sysop_ = std::make_unique<testsupport::TerminalProgram>(o);
    close(doorEnd);  // only the door holds its end now, so its close reaches the caller
}

FaultDoor::~FaultDoor() {
    sysop_.reset();  // kills and reaps the door first
    if (caller_ >= 0) close(caller_);
}

void FaultDoor::ReadCaller() {
    // With reading off, the bytes stay in the socket and fill it, which is what holds the door
    // back; the line's close goes unnoticed for that time too.
    if (caller_ < 0 || callerEnd_ || !reading_) return;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(caller_, buffer, sizeof buffer);
        if (n > 0) {
            received_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        callerEnd_ = true;  // 0: the door closed the line; an error ends it as well
        return;
    }
}

void FaultDoor::Pump(int timeoutMs) {
    pollfd fds[3];
    nfds_t count = 0;
    bool sysop = sysopReading_ && !sysop_->Terminal().Closed();
    if (sysop) fds[count++] = {sysop_->Terminal().Pty().Master(), POLLIN, 0};
    if (reading_ && !callerEnd_ && caller_ >= 0) fds[count++] = {caller_, POLLIN, 0};
    // Left out once the door has ended, as a descriptor that stays readable would make each poll
    // return at once.
    if (!Process().Ended()) fds[count++] = {Process().ExitFd(), POLLIN, 0};
    if (count > 0) poll(fds, count, timeoutMs);
    // The poll only sleeps until something happens. Its result is not looked at: after a time-out
    // or an interrupted call, the reads below simply find nothing new.
    if (sysop) sysop_->Terminal().Pump(0);
    ReadCaller();
    Process().Poll();
}

bool FaultDoor::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        // Tested before the clock, so even a time-out of 0 gives the condition one try.
        if (condition()) return true;
        int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        bool sysopOpen = sysopReading_ && !sysop_->Terminal().Closed();
        bool callerOpen = reading_ && !callerEnd_;
        // With the door gone and both streams finished or not being read, no new input can come,
        // so the wait ends early with a last look.
        if (Process().Ended() && !sysopOpen && !callerOpen) return condition();
        // Short steps: a condition may hang on no descriptor (a socket's queue), and once
        // the door has ended its exit descriptor stays readable.
        int step = Process().Ended() ? 20 : 50;
        // The last step is cut to the time left: 120 ms with a quiet, running door go as 50, 50
        // and 20.
        Pump(static_cast<int>(left < step ? left : step));
    }
}

bool FaultDoor::WaitForSysopText(std::string_view utf8, int timeoutMs) {
    // Looks at the screen as it stands now, so text since overwritten or scrolled away is not
    // found.
    return WaitFor([&] { return sysop_->Screen().Contains(utf8); }, timeoutMs);
}

bool FaultDoor::WaitForCaller(std::string_view bytes, int timeoutMs) {
    // Searches everything received since the start, so an earlier copy of the bytes satisfies the
    // wait at once.
    return WaitFor([&] { return received_.find(bytes) != std::string::npos; }, timeoutMs);
}

bool FaultDoor::WaitForEnd(int timeoutMs) {
    bool reading = reading_;
    reading_ = true;  // what is left on the line is read now, so its close can be seen
    // Both are needed: the exit may be noticed while the door's last bytes are still unread in the
    // socket.
    bool ended = WaitFor([&] { return Process().Ended() && callerEnd_; }, timeoutMs);
    reading_ = reading;
    // The door's last drawing may still be in the pseudo-terminal after its exit, and EndedCleanly
    // judges the rendered rows.
    if (sysopReading_) sysop_->Terminal().Settle(20, 1000);
    return ended;
}

bool FaultDoor::CallerSends(std::string_view bytes, int timeoutMs) {
    // Kept across the condition's calls, so a partial send resumes where it stopped: if 6 of 10
    // bytes went, the next try starts at byte 6. Success means the socket took the bytes, not that
    // the door has read them.
    size_t done = 0;
    return WaitFor(
        [&] {
            while (done < bytes.size()) {
                // Without MSG_NOSIGNAL, writing after the door closed its end would raise SIGPIPE
                // and kill the test program.
                ssize_t n = send(caller_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n > 0) {
                    done += static_cast<size_t>(n);
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    return false;  // full (the waits go on reading) or gone
                }
            }
            return true;
        },
        timeoutMs);
}

void FaultDoor::HangUp() {
    // Closes the sending half alone, so ReadCaller still works, but CallerSends can deliver
    // nothing more.
    shutdown(caller_, SHUT_WR);
}

::testing::AssertionResult FaultDoor::EndedWithLineAndTerminalBack(int exitCode) {
    testsupport::ChildProcess& p = Process();
    if (!p.Exited() || p.ExitCode() != exitCode) {
        return ::testing::AssertionFailure() << "ended with " << p.Describe() << "\n" << Describe();
    }
    // This is set only by reads, so call WaitForEnd first, which turns reading on even for a
    // caller who had stopped.
    if (!callerEnd_)
        return ::testing::AssertionFailure() << "the line was not let go\n" << Describe();
    termios now = sysop_->Terminal().Pty().Mode();
    if (!testsupport::SameTerminalMode(sysop_->ModeAtStart(), now)) {
        return ::testing::AssertionFailure()
               << "terminal left in " << testsupport::DescribeTerminalMode(now);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FaultDoor::EndedCleanly(int exitCode, bool once) {
    ::testing::AssertionResult base = EndedWithLineAndTerminalBack(exitCode);
    if (!base) return base;
    std::string twice = std::string(kColourReset) + std::string(kColourReset);
    // The size is checked first because the subtraction would wrap on a shorter string and compare
    // would throw. The reset is 10 bytes long, so the doubled form below needs 20.
    bool endsWithReset = received_.size() >= kColourReset.size() &&
                         received_.compare(received_.size() - kColourReset.size(),
                                           kColourReset.size(), kColourReset) == 0;
    bool endsTwice = received_.size() >= twice.size() &&
                     received_.compare(received_.size() - twice.size(), twice.size(), twice) == 0;
    // Only two resets back to back at the very end count as a repeat; one earlier in the session
    // does not.
    if (!endsWithReset || (once && endsTwice)) {
        return ::testing::AssertionFailure() << "the caller's last bytes are not one colour reset\n"
                                             << Describe();
    }
    // The exit handler also clears the status bar rows.
    const testsupport::VirtualTerminal& s = sysop_->Screen();
    // Rows count from 1 and come without trailing blanks, so a cleared row equals the empty
    // string.
    if (s.Row(24) != "" || s.Row(25) != "") {
        return ::testing::AssertionFailure() << "status bar rows left\n" << Describe();
    }
    return ::testing::AssertionSuccess();
}

std::string FaultDoor::Describe() const {
    std::ostringstream out;
    out << sysop_->Screen().Text() << "door: " << sysop_->Process().Describe() << "; caller got "
        << received_.size() << " bytes" << (callerEnd_ ? ", line closed" : ", line open")
        << ", last: "
        << Escaped(received_.size() > 160
                       ? std::string_view(received_).substr(received_.size() - 160)
                       : std::string_view(received_));
    return out.str();
}

}  // namespace faults
