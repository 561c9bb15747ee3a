// Signal handlers: termination noted for the main thread, crash restore, resize flag.
//
// Every signal whose default would end the process is a request to end (the exit chain
// runs, as for SIGTERM), except the faults, which cannot be run on from: those put the
// terminals back and end the process of the same signal.
#include "platform/host/process/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/Line.h"
#include "platform/PortBus.h"
#include "platform/host/clock/EventLoop.h"
#include "platform/host/clock/MonotonicClock.h"
#include "platform/host/log/HostLog.h"
#include "platform/host/sys/WriteAll.h"

namespace pc::host {

namespace {

constexpr int kMaxTerminals = 12;  // the console, and stdin and stdout of four lines
constexpr size_t kMaxResetBytes = 256;
// From a termination signal to the end: the exit path takes milliseconds; past this,
// whatever holds it (a caller or a terminal that takes nothing, a shell that will not go),
// the door ends at once rather than wait for SIGKILL with the terminal in raw mode.
constexpr int64_t kEndLimitNanos = 1500000000LL;
// Marks the signal of the timer that enforces that limit.
constexpr int kEndLimitTag = 0x42454B4E;

struct RememberedTerminal {
    std::atomic<int> fd{-1};
    termios mode{};
    char reset[kMaxResetBytes] = {};
    std::atomic<size_t> resetLength{0};
};

RememberedTerminal terminals[kMaxTerminals];
EventLoop* wakeLoop = nullptr;
int signalPipe[2] = {-1, -1};
std::thread::id mainThread;
std::atomic<bool> haltPending{false};
std::atomic<int> endingSignal{0};  // the first that asked the door to end
std::atomic<bool> halting{false};
std::atomic<bool> terminating{false};
std::atomic<bool> shellRunning{false};
std::atomic<bool> resized{false};
std::atomic<int64_t> haltStartedNanos{0};
std::atomic<pid_t> shellProcess{0};
timer_t endLimitTimer{};
std::atomic<bool> endLimitReady{false};
std::atomic<bool> endLimitArmed{false};
alignas(16) char alternateStack[64 * 1024];

int64_t NowNanos() {
    return static_cast<int64_t>(MonotonicNanos());
}

void DieOf(int sig) {
    RestoreTerminalsNow();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// The end without the exit chain, when that is stuck: the shell goes, the terminals get
// their modes back, and the exit code is the one a signal's orderly end gives.
[[noreturn]] void EndNow() {
    pid_t shell = shellProcess.load();
    if (shell > 0) {
        kill(-shell, SIGKILL);
        kill(shell, SIGKILL);
    }
    RestoreTerminalsNow();
    _exit(0);
}

void StartEndLimit() {
    if (!endLimitReady.load() || endLimitArmed.exchange(true)) return;
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(kEndLimitNanos / 1000000000LL);
    when.it_value.tv_nsec = static_cast<long>(kEndLimitNanos % 1000000000LL);
    timer_settime(endLimitTimer, 0, &when, nullptr);
}

// Asked to end from outside (kill, a hang-up, a resource limit, a timer).
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSTKFLT, SIGIO};
// Something went wrong inside the program.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

template <typename F>
void ForEachEndingSignal(F f) {
    for (int sig : kEndingSignals) f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// The terminal's keyboard signals: while the command interpreter runs, they are its own.
bool KeyboardSignal(int sig) {
    return sig == SIGINT || sig == SIGQUIT;
}

void OnTermination(int sig, siginfo_t* info, void*) {
    int saved = errno;
    if (info != nullptr && info->si_code == SI_TIMER && info->si_value.sival_int == kEndLimitTag) {
        EndNow();
    }
    if (KeyboardSignal(sig) && shellRunning.load()) {
        errno = saved;
        return;
    }
    StartEndLimit();
    if (halting.load() || terminating.load()) {
        // Without the timer, a second signal past the limit does its work.
        int64_t started = haltStartedNanos.load();
        if (started != 0 && NowNanos() - started >= kEndLimitNanos) EndNow();
        errno = saved;
        return;
    }
    int none = 0;
    endingSignal.compare_exchange_strong(none, sig);
    haltPending = true;
    if (signalPipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(signalPipe[1], &byte, 1);
        (void)ignored;
    }
    if (wakeLoop != nullptr) wakeLoop->WakeFromSignal();
    errno = saved;
}

void OnCrash(int sig) {
    DieOf(sig);
}

void OnResize(int) {
    resized = true;
    // Wake a key wait, so the screen is drawn again at the new size.
    if (wakeLoop != nullptr) wakeLoop->WakeFromSignal();
}

void SetHandler(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

void SetHandler(int sig, void (*handler)(int, siginfo_t*, void*), int flags) {
    struct sigaction sa {};
    sa.sa_sigaction = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags | SA_SIGINFO;
    sigaction(sig, &sa, nullptr);
}

void RestoreAtExit() {
    RestoreTerminalsNow();
}

}  // namespace

void InstallSignalHandling(EventLoop* loop) {
    wakeLoop = loop;
    mainThread = std::this_thread::get_id();
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
    }

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    // SA_RESTART keeps other threads' system calls going; the waits that must notice a
    // signal watch the pipe or the clock's wake.
    if (!endLimitReady.load()) {
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGALRM;
        event.sigev_value.sival_int = kEndLimitTag;
        endLimitReady = timer_create(CLOCK_MONOTONIC, &event, &endLimitTimer) == 0;
    }

    sigset_t unblock;
    sigemptyset(&unblock);
    ForEachEndingSignal([&](int sig) {
        SetHandler(sig, OnTermination, SA_RESTART);
        sigaddset(&unblock, sig);
    });
    for (int sig : kCrashSignals) {
        SetHandler(sig, OnCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
        sigaddset(&unblock, sig);
    }
    SetHandler(SIGWINCH, OnResize, SA_RESTART);
    sigaddset(&unblock, SIGWINCH);
    signal(SIGPIPE, SIG_IGN);
    // A stopped door holds its caller; and ncurses must not take this one over. A door in
    // the background of its terminal leaves it alone, and is not stopped should it touch it.
    for (int sig : {SIGTSTP, SIGTTOU, SIGTTIN}) signal(sig, SIG_IGN);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);

    static bool atExitInstalled = false;
    if (!atExitInstalled) {
        atExitInstalled = true;
        std::atexit(RestoreAtExit);
    }
}

void HaltIfSignalled() {
    if (!haltPending.load() || terminating.load() || halting.load()) return;
    if (std::this_thread::get_id() != mainThread) return;
    // Inside a section with interrupts off the port locks may be held; the next poll will do.
    if (!pc::InterruptsEnabled()) return;
    if (halting.exchange(true)) return;
    haltPending = false;
    haltStartedNanos = NowNanos();
    // A caller who holds the line (XOFF, or not reading) must not hold the way out.
    pc::AbandonAllLines();
    LogEndingSignal(endingSignal.load());
    pc::NoteEnding(pc::Ending::kSignal);
    pc::DosHalt(0);
}

bool HaltSignalPending() {
    return haltPending.load() && !halting.load() && !terminating.load();
}

int SignalPipeFd() {
    return signalPipe[0];
}

void MarkTerminating() {
    if (haltStartedNanos.load() == 0) haltStartedNanos = NowNanos();
    terminating = true;
}

bool Terminating() {
    return terminating.load() || halting.load();
}

bool OnMainThread() {
    return std::this_thread::get_id() == mainThread;
}

void SetShellRunning(bool running) {
    shellRunning = running;
}

void SetShellProcess(pid_t pid) {
    shellProcess = pid;
}

void RememberTerminalMode(int fd, const termios& mode) {
    for (RememberedTerminal& t : terminals) {
        if (t.fd.load() == fd) {
            t.mode = mode;
            return;
        }
    }
    for (RememberedTerminal& t : terminals) {
        if (t.fd.load() == -1) {
            t.mode = mode;
            t.resetLength = 0;
            t.fd = fd;
            return;
        }
    }
}

void ForgetTerminalMode(int fd) {
    for (RememberedTerminal& t : terminals) {
        if (t.fd.load() == fd) {
            t.resetLength = 0;
            t.fd = -1;
        }
    }
}

void SetTerminalResetBytes(int fd, const char* bytes, size_t length) {
    for (RememberedTerminal& t : terminals) {
        if (t.fd.load() != fd) continue;
        if (length > kMaxResetBytes) length = kMaxResetBytes;
        t.resetLength = 0;
        std::memcpy(t.reset, bytes, length);
        t.resetLength = length;
    }
}

void RestoreTerminalsNow() {
    for (RememberedTerminal& t : terminals) {
        int fd = t.fd.load();
        if (fd < 0) continue;
        size_t length = t.resetLength.load();
        // A terminal that does not read its output must not hold a dying process.
        if (length > 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        WriteAll(fd, t.reset, length);
        tcsetattr(fd, TCSANOW, &t.mode);
    }
}

bool TakeResize() {
    return resized.exchange(false);
}

}  // namespace pc::host
