// A child process for end-to-end tests, always killed and reaped: the destructor sends
// SIGKILL to its whole process group (it leads one of its own) and waits for it.
//
// On a controlling terminal the program runs as a shell with job control starts it: in a
// process group of its own, in the terminal's foreground, under a session leader that
// waits for it, passes a hang-up on and ends as it ends. With sessionLeader it leads the
// terminal's session itself, as a BBS's forkpty starts a door.
//
//   ChildOptions o;
//   o.program = BECKON_BIN;
//   o.args = {"BECKON.CFG", "/L"};
//   o.env["DOORLIB_COM1"] = "stdio";
//   o.cwd = dir.Path();
//   o.stdinFd = o.stdoutFd = o.stderrFd = o.controllingTerminal = pty.Slave();
//   ChildProcess child(o);
//   ASSERT_TRUE(child.WaitForExit(5000));
//   EXPECT_EQ(child.ExitCode(), 0);
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/OtherUser.h"

namespace testsupport {

struct ChildOptions {
    std::string program;            // path of the executable
    std::vector<std::string> args;  // without argv[0], which is program
    // Variables set for the child on top of the test's own environment (or instead of
    // it, with cleanEnvironment), and variables removed from it.
    std::map<std::string, std::string> env;
    std::vector<std::string> unset;
    bool cleanEnvironment = false;
    std::string cwd;  // empty: the test's own
    // The child's standard descriptors; -1 gives /dev/null.
    int stdinFd = -1, stdoutFd = -1, stderrFd = -1;
    // A terminal (a pty slave) that becomes the child's controlling terminal; -1: none.
    int controllingTerminal = -1;
    // The program leads the controlling terminal's session (forkpty), not a shell above it.
    bool sessionLeader = false;
    // Further descriptors the child inherits: {number in the child, descriptor here}.
    std::vector<std::pair<int, int>> fds;
    // Runs the child as this user, without supplementary groups (a root test only).
    std::optional<LocalUser> runAs;
};

class ChildProcess {
  public:
    // Starts the program at once; Pid() is -1 when it could not even fork (exec failures
    // show as exit code 127).
    explicit ChildProcess(const ChildOptions& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The program's process.
    pid_t Pid() const { return programPid_; }
    // A descriptor that becomes readable when the program has ended (pidfd), or -1.
    int ExitFd() const { return pidFd_; }
    // Sends a signal to the program itself.
    void Signal(int sig);
    // Collects the exit if it happened; true once the child has ended.
    bool Poll();
    // Waits up to timeoutMs for the child to end; true when it did.
    bool WaitForExit(int timeoutMs);
    // Kills the child's process group and reaps it.
    void Kill();

    bool Ended() const { return ended_; }
    bool Exited() const;     // ended through exit
    int ExitCode() const;    // its code, -1 otherwise
    bool Signalled() const;  // ended by a signal
    int TermSignal() const;  // the signal, 0 otherwise
    // "exit 3", "signal 11", or "running", for failure messages.
    std::string Describe() const;

  private:
    void Reaped(int status);

    pid_t pid_ = -1;         // the child this process waits for: the program or its leader
    pid_t programPid_ = -1;  // the program
    int pidFd_ = -1;
    bool ended_ = false;
    int status_ = 0;
    bool fakeClock_ = false;  // runs with libfaketime preloaded
};

}  // namespace testsupport
