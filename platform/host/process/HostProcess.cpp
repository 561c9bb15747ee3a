// Arguments, environment, the command interpreter, and the end of the process.
#include "platform/host/process/HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/Keyboard.h"
#include "platform/Line.h"
#include "platform/host/clock/EventLoop.h"
#include "platform/host/clock/MonotonicClock.h"
#include "platform/host/console/BoundedOutput.h"
#include "platform/host/console/HeadlessDisplay.h"
#include "platform/host/console/ScreenNcurses.h"
#include "platform/host/log/HostLog.h"
#include "platform/host/process/Shortage.h"
#include "platform/host/process/Signals.h"
#include "platform/host/sys/Environment.h"
#include "platform/host/sys/Restarting.h"
#include "platform/host/watch/WatchService.h"

namespace pc::host {

namespace {

// A shell told to end gets this long before it is killed, inside the second and a half a
// signal gives the whole door.
constexpr int kShellEndGraceMs = 1000;

int64_t NowMs() {
    return MonotonicMillis();
}

bool Runnable(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> Words(const Text& commandLine) {
    std::vector<std::string> words;
    std::string word;
    for (int i = 0; i < commandLine.Length(); ++i) {
        char c = static_cast<char>(commandLine[i]);
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Everything the child does between fork and exec is async-signal-safe.
[[noreturn]] void ExecChild(int terminal, bool controlling, int reportFd, const char* path,
                            char* const* argv) {
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!controlling) {
        // A terminal other than ours becomes the shell's own, so its job control works.
        setsid();
        ioctl(terminal, TIOCSCTTY, 0);
    }
    // Out of the way of 0-3 first: either may have been opened as a low number.
    int report = fcntl(reportFd, F_DUPFD_CLOEXEC, 10);
    int tty = fcntl(terminal, F_DUPFD, 10);
    for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
    dup2(report, 3);
    fcntl(3, F_SETFD, FD_CLOEXEC);
    // The caller's line and every other descriptor stay behind.
    if (syscall(SYS_close_range, 4u, ~0u, 0u) != 0) {
        for (int fd = 4; fd < 65536; ++fd) close(fd);
    }
    reportFd = 3;
    execv(path, argv);
    int error = errno;
    ssize_t ignored = write(reportFd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

}  // namespace

HostProcess::HostProcess(int argc, char** argv, EventLoop& loop) : loop_(loop) {
    for (int i = 0; i < argc; ++i) arguments_.emplace_back(argv[i] != nullptr ? argv[i] : "");
    if (arguments_.empty()) arguments_.emplace_back("");
}

bool HostProcess::GetEnv(const char* name, std::string* value) {
    return GetEnvironment(name, value);
}

int HostProcess::Exec(const Text& program, const Text& commandLine) {
    int terminal = -1;
    bool controlling = false;
    Display* console = nullptr;
    if (pc::LastKeySource() != 0) {
        // Typed on a watcher: its terminal or none, never the door's unattended screen.
        if (watchers_ != nullptr) console = watchers_->ShellConsole(pc::LastKeySource(), &terminal);
    } else if (screen_ != nullptr) {
        console = screen_;
        terminal = screen_->Fd();
        controlling = screen_->IsControllingTerminal();
    }
    if (console == nullptr) return 2;  // headless: there is no sysop terminal to run it on
    std::string path = program.Str();
    if (!Runnable(path)) return 2;
    return RunOnConsole(path, Words(commandLine), terminal, controlling, console);
}

int HostProcess::RunOnConsole(const std::string& path, const std::vector<std::string>& words,
                              int terminal, bool controlling, Display* console) {
    std::vector<std::string> args;
    args.push_back(path);
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return 2;

    console->Suspend();
    SetShellRunning(true);
    pid_t pid = fork();
    if (pid == 0) ExecChild(terminal, controlling, report[1], path.c_str(), argv.data());
    if (pid > 0) SetShellProcess(pid);
    close(report[1]);

    int result = 0;
    if (pid < 0) {
        result = 2;
    } else {
        int error = 0;
        ssize_t n = Restarting([&] { return read(report[0], &error, sizeof error); });
        if (n == static_cast<ssize_t>(sizeof error)) result = 2;

        int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        int64_t killedAt = -1;
        // Made before the first look for a halt, so that a signal after it is seen.
        const int signalPipe = SignalPipeFd();
        for (;;) {
            int status;
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno == ECHILD)) break;
            if (killedAt < 0 && HaltSignalPending()) {
                // The door must end: the shell gets the hang-up a closed terminal would give.
                kill(-pid, SIGHUP);
                kill(pid, SIGHUP);
                killedAt = NowMs();
            } else if (killedAt >= 0 && NowMs() - killedAt > kShellEndGraceMs) {
                kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
            }
            // The door's thread waits in its loop, so it serves the caller's line meanwhile,
            // as in its sleeps: the caller's keys reach the ring and the door's output the
            // wire.
            pollfd fds[2] = {{pidFd, POLLIN, 0}, {signalPipe, POLLIN, 0}};
            int64_t wait = pidFd >= 0 && killedAt < 0 ? EventLoop::kForever : 100 * 1000000LL;
            int r = loop_.Wait(fds, 2, wait, EventLoop::Waiter::kShell);
            if (r > 0 && (fds[1].revents & POLLIN)) {
                char drain[64];
                while (read(signalPipe, drain, sizeof drain) > 0) {
                }
            }
        }
        if (pidFd >= 0) close(pidFd);
    }
    close(report[0]);
    SetShellProcess(0);
    SetShellRunning(false);

    if (controlling) {
        // Take the terminal's foreground back, should the shell have left it elsewhere.
        sigset_t ttou, previous;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        pthread_sigmask(SIG_BLOCK, &ttou, &previous);
        tcsetpgrp(terminal, getpgrp());
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    console->Resume();
    return result;
}

void HostProcess::NoteEnding(Ending ending, const std::string& messageLine) {
    LogEnding(ending, messageLine);
}

void HostProcess::LogLine(const std::string& line) {
    LogDoorLine(line);
}

void HostProcess::Terminate(int exitCode) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {  // a halt from inside the way out: just finish
        RestoreTerminalsNow();
        _exit(exitCode);
    }
    MarkTerminating();
    // The door's last answer to the caller goes before anything else is done, then the
    // last screen, then the rest of the caller's queued output, then the terminal.
    pc::FlushAllLines();
    const Backends& b = InstalledBackends();
    if (b.display != nullptr) b.display->Refresh();
    if (watchers_ != nullptr) watchers_->Close();
    pc::ReleaseAllLines();
    if (screen_ != nullptr) screen_->Shutdown();
    if (headless_ != nullptr) headless_->Flush();
    RestoreTerminalsNow();
    // How it ended, and the notes that waited below the last screen; short of memory the
    // log may have to do without.
    try {
        LogEnd(exitCode, ShortageWords());
    } catch (...) {
    }
    // Why the door could not go on, below its last screen.
    if (const char* message = ShortageMessage()) StandardError().Write(message);
    fflush(stdout);
    fflush(stderr);
    _exit(exitCode);
}

}  // namespace pc::host
