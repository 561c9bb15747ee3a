// A program run under ptrace and held as it opens a named file, so that a test can change
// the file system at that point between two of the program's steps: a race made to
// happen the same way on every run, not hoped for.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace toolstest {

struct StoppedRun {
    bool traced = false;   // ptrace could be used here (a sandbox may forbid it)
    bool stopped = false;  // the program came to the open and act ran there
    int status = -1;       // its exit code; -1 when it did not exit (killed at the time-out)
};

struct StopAtOpen {
    std::string program;
    std::vector<std::string> args;  // without argv[0]
    std::string cwd;
    int stdoutFd = -1, stderrFd = -1;  // -1: /dev/null
    // act runs once, at the entry of the first open whose path's last part is name,
    // before the kernel looks at the path.
    std::string name;
    std::function<void()> act;
    int timeoutMs = 10000;
};

StoppedRun Run(const StopAtOpen& run);

}  // namespace toolstest
