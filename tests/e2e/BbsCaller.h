// A caller on the line a BBS hands to a door, and the BBS's side of it: the test holds the
// caller's connection as a BBS process would (a telnet client's TCP socket, a raw stream's
// socket, the pseudo-terminal of a forkpty, or two pipes) and passes the door's end on a
// descriptor or as standard input and output. The caller's screen is a libvterm terminal
// of a BBS caller: code page 437 glyphs, a form feed as clear and home; a telnet caller also
// takes the telnet commands out of what it reads, as a telnet client does.
//
//   BbsCaller caller(BbsCaller::Kind::kTelnetSocket);
//   caller.HandTo(options, 5);          // fd 5 of the door
//   ChildProcess door(options);
//   caller.DoorStarted();
//   ASSERT_TRUE(caller.WaitForText("< ENTER >", kWaitMs, door.ExitFd()));
#pragma once

#include <string>
#include <string_view>

#include "tests/support/ChildProcess.h"
#include "tests/support/VirtualTerminal.h"

namespace e2e {

class BbsCaller {
  public:
    enum class Kind { kTelnetSocket, kRawSocket, kPty, kPipes };

    explicit BbsCaller(Kind kind);
    ~BbsCaller();
    BbsCaller(const BbsCaller&) = delete;
    BbsCaller& operator=(const BbsCaller&) = delete;

    // The door's end, as the BBS passes it: on descriptor handle, or with handle 0 as
    // standard input and output (a pseudo-terminal then is the door's controlling
    // terminal too, as forkpty makes it). stderrFd: where the door's standard error goes,
    // -1 for the line itself (a forkpty's), or a descriptor of the test's.
    void HandTo(testsupport::ChildOptions& options, int handle, int stderrFd);
    // Once the door runs: the ends only the door needs are closed here, so the door sees
    // the caller's hang-up; a socket's BBS side stays open, as the BBS keeps it.
    void DoorStarted();

    // Reads what the door sent until the text is on the screen, the door's exit descriptor
    // is readable (then once more) or the time is up.
    bool WaitForText(std::string_view utf8, int timeoutMs, int exitFd);
    // Reads until the door's exit descriptor is readable or the time is up.
    bool WaitForExit(int timeoutMs, int exitFd);
    // Reads whatever has come, without waiting.
    void Drain();

    void Send(std::string_view bytes);
    // The caller goes: its end of the connection is closed (for a pseudo-terminal, the
    // BBS closes the master, as when its caller drops).
    void HangUp();

    testsupport::VirtualTerminal& Screen() { return screen_; }
    // Every byte the door sent, telnet commands included.
    const std::string& Received() const { return received_; }
    // The telnet commands among them, each whole ("\xFF\xFB\x03").
    const std::vector<std::string>& TelnetCommands() const { return commands_; }

  private:
    void Take(std::string_view bytes);
    void TakeData(char c);

    Kind kind_;
    int caller_ = -1;       // the caller's end: read the door's output, write keys
    int callerWrite_ = -1;  // pipes: where keys go
    int doorIn_ = -1, doorOut_ = -1;
    int bbsSocket_ = -1;  // the BBS's own copy of a socket it passed
    testsupport::VirtualTerminal screen_;
    std::string received_;
    std::vector<std::string> commands_;
    std::string command_;  // a telnet command being read
};

}  // namespace e2e
