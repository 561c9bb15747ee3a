// A program on a terminal runs as a shell's job, or as the session leader a BBS's forkpty
// makes it: the door tells the two apart, so the tests' children must be what they say.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/Clock.h"
#include "tests/support/Pty.h"

namespace {

struct ProcessStat {
    bool read = false;
    long pid = 0, group = 0, session = 0, foreground = 0;
};

// /proc/PID/stat: pid (comm) state ppid pgrp session tty_nr tpgid ...
ProcessStat StatOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ProcessStat s;
    size_t close = text.rfind(')');
    if (close == std::string::npos) return s;
    std::istringstream fields(text.substr(close + 2));
    char state = 0;
    long parent = 0, tty = 0;
    fields >> state >> parent >> s.group >> s.session >> tty >> s.foreground;
    s.pid = pid;
    s.read = !fields.fail();
    return s;
}

TEST(ChildProcess, OnATerminalTheProgramIsAJobOrWithSessionLeaderItLeadsTheSession) {
    for (bool leader : {false, true}) {
        SCOPED_TRACE(leader ? "session leader" : "a shell's job");
        testsupport::PtyPair pty;
        testsupport::ChildOptions o;
        o.program = "/bin/sh";
        o.args = {"-c", "echo ready; exec sleep 600"};  // only a signal ends it
        o.stdinFd = o.stdoutFd = o.stderrFd = o.controllingTerminal = pty.Slave();
        o.sessionLeader = leader;
        testsupport::ChildProcess child(o);
        pty.CloseSlave();

        // Once it has written, the program runs, not the test's fork before its exec.
        std::string seen;
        int64_t deadline = testsupport::NowMs() + 10000;
        while (seen.find("ready") == std::string::npos && testsupport::NowMs() < deadline) {
            pollfd p{pty.Master(), POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[64];
            ssize_t n = read(pty.Master(), buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<size_t>(n));
        }
        ASSERT_NE(seen.find("ready"), std::string::npos) << child.Describe();
        ProcessStat s = StatOf(child.Pid());
        ASSERT_TRUE(s.read);
        EXPECT_EQ(s.session == s.pid, leader);
        EXPECT_EQ(s.group, s.pid) << "a process group of its own";
        EXPECT_EQ(s.foreground, s.group) << "in the terminal's foreground";

        // The terminal's hang-up reaches the program, whoever leads the session.
        pty.CloseMaster();
        ASSERT_TRUE(child.WaitForExit(10000));
        EXPECT_EQ(child.Describe(), "signal " + std::to_string(SIGHUP));
    }
}

}  // namespace
