// Holding a traced program at one system call.
#include "tests/tools/StopAtOpen.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

namespace toolstest {

namespace {

// The child's exit code when PTRACE_TRACEME fails. Run takes it in that sense only if tracing
// never began, so a traced program that itself exits with 126 has its status reported.
constexpr int kCannotTrace = 126;

// A NUL-ended string of the stopped child's, a word at a time.
std::string ReadString(pid_t pid, uint64_t address) {
    std::string text;
    // The limit keeps a string without a NUL from being read on and on; whatever was read by then,
    // or before a failed read, is returned.
    while (text.size() < 4096) {
        // PTRACE_PEEKDATA returns the word itself, so -1 can be real data. Only errno tells a
        // failure, and it must be cleared before each call.
        errno = 0;
        long word =
            ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(address + text.size()), nullptr);
        if (errno != 0) break;
        char bytes[sizeof word];
        std::memcpy(bytes, &word, sizeof word);
        for (char c : bytes) {
            if (c == '\0') return text;
            text += c;
        }
    }
    return text;
}

// The path argument of an open at system call entry, if the call is one.
bool OpenedPath(pid_t pid, const __ptrace_syscall_info& info, std::string* path) {
    uint64_t address = 0;
    const uint64_t nr = info.entry.nr;
    // openat and openat2 take a directory descriptor first, so their path is the second argument;
    // open and creat have it first. Some architectures lack the last two calls, hence the #ifdefs.
    if (nr == SYS_openat || nr == SYS_openat2) address = info.entry.args[1];
#ifdef SYS_open
    if (nr == SYS_open) address = info.entry.args[0];
#endif
#ifdef SYS_creat
    if (nr == SYS_creat) address = info.entry.args[0];
#endif
    // Zero stands both for another system call and for a null path.
    if (address == 0) return false;
    *path = ReadString(pid, address);
    return true;
}

// For "/tmp/x/node1.sock" the part compared is "node1.sock"; a path without a slash is compared
// whole.
bool LastPartIs(const std::string& path, const std::string& name) {
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? path : path.substr(slash + 1)) == name;
}

int Wait(pid_t pid, int* status) {
    int got;
    while ((got = waitpid(pid, status, __WALL)) < 0 && errno == EINTR) {
    }
    return got;
}

}  // namespace

StoppedRun Run(const StopAtOpen& run) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(run.program.c_str()));
    for (const std::string& arg : run.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // A sanitized build's leak check cannot run under ptrace, and would end the program.
    std::vector<std::string> environment;
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // 13 is the length of "ASAN_OPTIONS=". The caller's own options are kept and ours goes
        // last, since a later setting overrides an earlier one.
        if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) == 0) {
            asan = std::string(*entry) + ":detect_leaks=0";
        } else {
            environment.push_back(*entry);
        }
    }
    environment.push_back(asan);
    // These pointers lead into the strings of environment, so they are taken only after the last
    // push_back, which could have moved them.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    StoppedRun result;
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(run.stdoutFd >= 0 ? run.stdoutFd : null, 1);
        dup2(run.stderrFd >= 0 ? run.stderrFd : null, 2);
        if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(127);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kCannotTrace);
        // The stop gives the parent a moment to set its ptrace options before execve runs.
        raise(SIGSTOP);
        execve(run.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }

    // A program that never ends is killed at the time-out, which ends the wait below; by
    // its pidfd, which cannot reach another process once this one is reaped.
    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    // The predicate on done matters as much as the notify: if the program ends before this thread
    // starts waiting, it sees done and returns at once.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> held(lock);
        if (ended.wait_for(held, std::chrono::milliseconds(run.timeoutMs), [&] { return done; }))
            return;
        if (pidFd < 0) {
            kill(pid, SIGKILL);
        } else {
            syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0);
        }
    });

    int status = 0;
    // TRACESYSGOOD sets bit 0x80 in the signal of system call stops, EXITKILL ends the child if
    // this process dies, and TRACEEXEC reports the exec as an event.
    if (Wait(pid, &status) == pid && WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP &&
        ptrace(PTRACE_SETOPTIONS, pid, nullptr,
               PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC) == 0) {
        result.traced = true;
        int deliver = 0;
        // Each turn runs the child to its next system call entry, exit or signal. The first passes
        // 0, which swallows the SIGSTOP it raised itself.
        while (ptrace(PTRACE_SYSCALL, pid, nullptr, deliver) == 0 && Wait(pid, &status) == pid) {
            deliver = 0;
            if (WIFEXITED(status) || WIFSIGNALED(status)) break;
            if (!WIFSTOPPED(status)) continue;
            const int sig = WSTOPSIG(status);
            if (sig == (SIGTRAP | 0x80)) {
                __ptrace_syscall_info info{};
                std::string path;
                // Calls stop at entry and again at exit; only the entry carries arguments. Once
                // stopped is set nothing more is examined, so act runs a single time.
                if (!result.stopped &&
                    ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0 &&
                    info.op == PTRACE_SYSCALL_INFO_ENTRY && OpenedPath(pid, info, &path) &&
                    LastPartIs(path, run.name)) {
                    result.stopped = true;
                    run.act();
                }
            } else if (sig != SIGTRAP) {
                deliver = sig;  // the program's own signals go on to it
            }
        }
    }
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
        // Tracing could not be set up or broke off with the child still there. It is killed and
        // reaped here, so that status is final before it is read below.
        kill(pid, SIGKILL);
        while (Wait(pid, &status) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
        }
    }
    {
        std::lock_guard<std::mutex> held(lock);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    if (pidFd >= 0) close(pidFd);
    if (WIFEXITED(status)) {
        // Here status stays -1 and traced false, which tells a test that ptrace is not available
        // rather than that the program failed.
        if (WEXITSTATUS(status) == kCannotTrace && !result.traced) return result;
        result.status = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace toolstest
