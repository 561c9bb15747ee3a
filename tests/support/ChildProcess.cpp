// Child processes for tests: spawn with fork and exec, reap on destruction.
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/support/Clock.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace testsupport {

namespace {

// A door started by a test puts its watch socket in the test program's own temporary
// folder, gone with it, rather than in the user's (where a door killed by the test would
// leave its socket); a test that names a folder, or none, keeps its own.
const std::string& TestWatchFolder() {
    static TempDir dir;
    static const std::string path = dir.File("watch");
    return path;
}
// Made before main, by the test program itself: a scenario's forked child, which ends
// without running destructors, would leave behind a folder it made.
const std::string& testWatchFolder = TestWatchFolder();

// A test writing to a child that has just ended (a door hung up, a pipe's reader gone)
// gets EPIPE to look at rather than a signal that ends the whole test program, as the
// door itself does; each child starts with every signal at its default again.
const bool writesToEndedChildrenFail = signal(SIGPIPE, SIG_IGN) != SIG_ERR;

std::vector<std::string> BuildEnvironment(const ChildOptions& o) {
    std::map<std::string, std::string> vars;
    if (!o.cleanEnvironment) {
        for (char** e = environ; *e != nullptr; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (eq != nullptr) vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
        }
    }
    for (const std::string& name : o.unset) vars.erase(name);
    for (const auto& [name, value] : o.env) vars[name] = value;
    bool unset = std::find(o.unset.begin(), o.unset.end(), "DOORLIB_WATCH_DIR") != o.unset.end();
    if (!unset && vars.count("DOORLIB_WATCH_DIR") == 0)
        vars["DOORLIB_WATCH_DIR"] = TestWatchFolder();
    // The machine's syslog is not the suite's: a door logs nowhere unless its test names a
    // log (or unsets the variable for the default).
    unset = std::find(o.unset.begin(), o.unset.end(), "DOORLIB_LOG") != o.unset.end();
    if (!unset && vars.count("DOORLIB_LOG") == 0) vars["DOORLIB_LOG"] = "none";
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

// The session leader above a program started as a shell's job.
pid_t jobGroup = -1;

// A hang-up of the terminal reaches the session leader; a shell passes it to its jobs.
void PassHangUpOn(int) {
    kill(-jobGroup, SIGHUP);
}

// Waits for the program and ends as it ended. Only async-signal-safe calls: the test
// process that forked may have threads.
[[noreturn]] void LeadSessionOf(pid_t program) {
    jobGroup = program;
    struct sigaction hangUp {};
    hangUp.sa_handler = PassHangUpOn;
    sigaction(SIGHUP, &hangUp, nullptr);
    int status = 0;
    while (waitpid(program, &status, 0) < 0) {
        if (errno != EINTR) _exit(127);
    }
    if (WIFSIGNALED(status)) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& o) {
    std::vector<std::string> args;
    args.push_back(o.program);
    args.insert(args.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = BuildEnvironment(o);
    for (const std::string& e : env)
        fakeClock_ = fakeClock_ || (e.rfind("LD_PRELOAD=", 0) == 0 && e.find("faketime") != e.npos);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Every source descriptor is first copied above the range any target may use.
    std::vector<std::pair<int, int>> moves = {{0, o.stdinFd}, {1, o.stdoutFd}, {2, o.stderrFd}};
    moves.insert(moves.end(), o.fds.begin(), o.fds.end());
    int highest = 2;
    for (auto& m : moves) highest = m.first > highest ? m.first : highest;

    // A job's session leader tells which process the program is.
    const bool asJob = o.controllingTerminal >= 0 && !o.sessionLeader;
    int programPipe[2] = {-1, -1};
    if (asJob && pipe2(programPipe, O_CLOEXEC) != 0) programPipe[0] = programPipe[1] = -1;

    std::vector<std::pair<int, int>> lifted(moves.size());  // no allocation after fork
    pid_t pid = fork();
    if (pid == 0) {
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setsid();
        int devNull = open("/dev/null", O_RDWR);
        int base = highest + 1 > 100 ? highest + 1 : 100;
        for (size_t i = 0; i < moves.size(); ++i) {
            int from = moves[i].second >= 0 ? moves[i].second : devNull;
            lifted[i] = {moves[i].first, fcntl(from, F_DUPFD, base)};
        }
        if (o.controllingTerminal >= 0) {
            int tty = fcntl(o.controllingTerminal, F_DUPFD, base);
            ioctl(tty, TIOCSCTTY, 0);
            if (asJob) {
                pid_t program = fork();
                if (program != 0) {
                    [[maybe_unused]] ssize_t told = write(programPipe[1], &program, sizeof program);
                    // Holds nothing of the test's: the terminal's end is the program's.
                    syscall(SYS_close_range, 0u, ~0u, 0u);
                    if (program < 0) _exit(127);
                    LeadSessionOf(program);
                }
                setpgid(0, 0);
                signal(SIGTTOU, SIG_IGN);
                tcsetpgrp(tty, getpgrp());
                signal(SIGTTOU, SIG_DFL);
            }
            close(tty);
        }
        for (auto& [target, source] : lifted) dup2(source, target);
        int keepBelow = highest + 1;
        if (syscall(SYS_close_range, static_cast<unsigned>(keepBelow), ~0u, 0u) != 0) {
            for (int fd = keepBelow; fd < 65536; ++fd) close(fd);
        }
        if (o.runAs &&
            (setgroups(0, nullptr) != 0 || setgid(o.runAs->gid) != 0 || setuid(o.runAs->uid) != 0))
            _exit(125);
        if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
        execve(o.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    pid_ = programPid_ = pid;
    if (programPipe[1] >= 0) {
        close(programPipe[1]);
        pid_t program = -1;
        ssize_t n;
        while ((n = read(programPipe[0], &program, sizeof program)) < 0 && errno == EINTR) {
        }
        if (n == sizeof program && program > 0) programPid_ = program;
        close(programPipe[0]);
    }
    if (pid_ > 0) pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
    Kill();
    if (pidFd_ >= 0) close(pidFd_);
}

void ChildProcess::Signal(int sig) {
    if (programPid_ > 0 && !ended_) kill(programPid_, sig);
}

bool ChildProcess::Poll() {
    if (pid_ <= 0) return true;
    if (ended_) return true;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) Reaped(status);
    return ended_;
}

bool ChildProcess::WaitForExit(int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    while (!Poll()) {
        int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        if (pidFd_ >= 0) {
            pollfd p{pidFd_, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        } else {
            pollfd none{-1, 0, 0};
            poll(&none, 1, left < 10 ? static_cast<int>(left) : 10);
        }
    }
    return true;
}

void ChildProcess::Kill() {
    if (pid_ <= 0 || ended_) return;
    if (programPid_ != pid_) kill(-programPid_, SIGKILL);
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    Reaped(status);
}

void ChildProcess::Reaped(int status) {
    ended_ = true;
    status_ = status;
    if (!fakeClock_) return;
    // libfaketime keeps a semaphore and shared memory named by the PID, removed only by
    // an exit that runs destructors: left behind, they fail a later run with that PID.
    std::string pid = std::to_string(pid_);
    unlink(("/dev/shm/faketime_shm_" + pid).c_str());
    unlink(("/dev/shm/sem.faketime_sem_" + pid).c_str());
}

bool ChildProcess::Exited() const {
    return ended_ && WIFEXITED(status_);
}
int ChildProcess::ExitCode() const {
    return Exited() ? WEXITSTATUS(status_) : -1;
}
bool ChildProcess::Signalled() const {
    return ended_ && WIFSIGNALED(status_);
}
int ChildProcess::TermSignal() const {
    return Signalled() ? WTERMSIG(status_) : 0;
}

std::string ChildProcess::Describe() const {
    if (!ended_) return "running";
    if (Exited()) return "exit " + std::to_string(ExitCode());
    return "signal " + std::to_string(TermSignal());
}

}  // namespace testsupport
