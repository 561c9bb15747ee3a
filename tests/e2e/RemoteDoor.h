// The real beckon with a terminal on each side: the sysop's screen (a pseudo-terminal
// rendered by libvterm, as in TerminalProgram) and the caller at the other end of a COM
// line, whose terminal renders every byte the door sends.
//
//   DoorSetUp setUp;
//   setUp.example = "rbbs";                       // a copy of examples/rbbs/
//   setUp.files["DORINFO1.DEF"] = ...;             // files written over it
//   RemoteDoor door(setUp);
//   ASSERT_TRUE(door.WaitForTextOnBoth("< ENTER >", kTimeoutMs)) << door.Describe();
//   door.Remote().Send("\r");
//   ASSERT_TRUE(door.WaitForExit(kTimeoutMs)) << door.Describe();
//
// Every wait reads both sides as it waits, so the door never stalls on a full line or a
// full terminal, and ends at its time-out or when the door has ended.
#pragma once

#include <termios.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/EndToEnd.h"

namespace e2e {

// What stands between the door's COM port and the caller.
enum class LineKind {
    kPty,     // DOORLIB_COMn=/dev/pts/N; the caller holds the master
    kSocket,  // DOORLIB_COMn=fd:3, one end of a socketpair
};

const char* LineKindName(LineKind kind);

// The caller's terminal, a BBS terminal program: it shows the PC's glyphs for bytes
// 128-255 (rendered through code page 437), or with utf8 takes UTF-8 as a desktop
// terminal does; it takes a form feed as a clear screen and home, as DOS's ANSI driver
// does (without formFeedClears as xterm and tmux do: a line feed), and ESC [2J as a VT100
// does, leaving the cursor. An ANSI terminal answers queries (the cursor position report);
// a dumb one never answers.
class Caller {
  public:
    Caller(LineKind kind, bool answersQueries, int rows = 25, int columns = 80, bool telnet = false,
           bool utf8 = false, bool formFeedClears = true);
    ~Caller();
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // Puts the line into a door's options as COM port `port` (1-4).
    void Attach(testsupport::ChildOptions& options, int port) const;
    // Once the door runs: our copy of its end of a socket goes, so its close is seen.
    void DoorStarted();

    // The descriptor the caller reads and writes, and whether the door closed the line.
    int Fd() const { return fd_; }
    bool Closed() const { return closed_; }
    // Reads everything the door has sent so far (never waits).
    void Drain();

    void Send(std::string_view bytes);
    // Puts as much of bytes on the line as it takes now, without waiting; returns how much.
    size_t SendWhatFits(std::string_view bytes);
    // The caller hangs up: its end of the line closes.
    void HangUp();
    testsupport::VirtualTerminal& Screen() { return screen_; }
    // Every byte the door sent since the start or the last ClearOutput.
    const std::string& Output() const { return output_; }
    void ClearOutput() { output_.clear(); }
    // The device a pty line's door end is (empty for a socket).
    const std::string& DevicePath() const { return devicePath_; }
    // A pty line is in the mode it had before the door took it (a socket always is).
    bool ModeGivenBack() const;

  private:
    // The door's bytes as the terminal takes them, for libvterm.
    std::string AsBbsTerminal(std::string_view bytes);

    LineKind kind_;
    bool telnet_ = false;
    bool utf8_ = false;
    bool formFeedClears_ = true;
    int fd_ = -1;
    int doorEnd_ = -1;  // the socket end the door inherits, or our open slave of the pty
    std::string devicePath_;
    termios modeAtStart_{};
    bool closed_ = false;
    testsupport::VirtualTerminal screen_;
    std::string output_;
};

struct DoorSetUp {
    std::string example;                       // a folder of examples/ to copy; "" none
    std::map<std::string, std::string> files;  // written into the node after the copy
    std::set<std::string> executables;         // of those, the ones made executable
    std::vector<std::string> args{"BECKON.CFG"};
    int port = 1;  // the COM port the drop file names
    LineKind line = LineKind::kPty;
    bool telnet = false;                     // a socket line that speaks telnet (fd:3,telnet)
    bool callerAnswers = true;               // an ANSI terminal at the caller's end
    bool callerUtf8 = false;                 // the caller's terminal takes UTF-8
    bool callerFormFeedClears = true;        // it takes a form feed as a clear, as BBS ones do
    std::string callerTypedAhead;            // sent by the caller before the door starts
    std::map<std::string, std::string> env;  // on top of TERM and the line
    int sysopRows = 25;                      // the height of the sysop's terminal
};

class RemoteDoor {
  public:
    explicit RemoteDoor(const DoorSetUp& setUp);
    ~RemoteDoor();

    testsupport::TempDir& Node() { return dir_; }
    testsupport::TerminalProgram& Sysop() { return *sysop_; }
    testsupport::VirtualTerminal& SysopScreen() { return sysop_->Screen(); }
    Caller& Remote() { return *caller_; }
    testsupport::ChildProcess& Process() { return sysop_->Process(); }

    // Sysop keys as a terminal sends them.
    void Press(std::string_view keys) { sysop_->Send(keys); }

    // Reads both sides until the condition holds, the time-out passes or the door ended
    // (then what it left is read and the condition asked once more).
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
    bool WaitForTextOnBoth(std::string_view utf8, int timeoutMs);
    bool WaitForSysopText(std::string_view utf8, int timeoutMs);
    bool WaitForCallerText(std::string_view utf8, int timeoutMs);
    // Reads both sides until rows 1-23 of both screens agree (SessionRowsDiffer).
    bool WaitForSameRows(bool colours, int timeoutMs);
    // Reads both sides until the door has been quiet on both for quietMs.
    void Settle(int quietMs, int timeoutMs);
    // Waits for the door to end, reading both sides; true when it did.
    bool WaitForExit(int timeoutMs);

    // Both screens and the exit state, for failure messages.
    std::string Describe();

  private:
    // One wait for output on either side or the door's end; false once nothing is left
    // to read and the door has ended.
    bool PumpBoth(int timeoutMs);

    testsupport::TempDir dir_;
    std::unique_ptr<Caller> caller_;
    std::unique_ptr<testsupport::TerminalProgram> sysop_;
};

// Where rows 1-23 of the two screens part: the first row whose text differs (with
// colours, also the first non-blank cell whose colour differs), or "" when they agree.
std::string SessionRowsDiffer(const testsupport::VirtualTerminal& sysop,
                              const testsupport::VirtualTerminal& caller, bool colours);

// A DORINFO1.DEF for the caller JOHN SMITH on COM1 at 2400 bps.
std::string DorinfoDef(bool ansi, int minutesAllowed, int securityLevel = 30);

}  // namespace e2e
