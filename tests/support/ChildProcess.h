// A child process for end-to-end tests, always killed and reaped: the destructor sends
// SIGKILL to its whole process group (it leads one of its own) and waits for it.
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

    pid_t Pid() const { return pid_; }
    // A descriptor that becomes readable when the child ends (pidfd), or -1.
    int ExitFd() const { return pidFd_; }
    // Sends a signal to the child itself.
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

    pid_t pid_ = -1;
    int pidFd_ = -1;
    bool ended_ = false;
    int status_ = 0;
    bool fakeClock_ = false;  // runs with libfaketime preloaded
};

}  // namespace testsupport
