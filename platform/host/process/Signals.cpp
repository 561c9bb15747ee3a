// Signal handlers: termination noted for the main thread, crash restore, resize flag.
//
// Every signal whose default would end the process is a request to end (the exit chain
// runs, as for SIGTERM), except the faults, which cannot be run on from: those put the
// terminals back and end the process of the same signal. The requests a BBS, a terminal or
// the kernel's limits make have handlers, so that they reach a door stuck outside its waits
// too; the rest are blocked as one set and read from a signal descriptor where the door
// waits, which takes two system calls at the start instead of forty.
#include "platform/host/process/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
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
// Made when a wait outside the door's loop first asks for it.
std::atomic<int> signalPipeRead{-1};
std::atomic<int> signalPipeWrite{-1};
std::thread::id mainThread;
std::atomic<bool> haltPending{false};
std::atomic<int> endingSignal{0};  // the first that asked the door to end
std::atomic<bool> halting{false};
std::atomic<bool> terminating{false};
std::atomic<bool> shellRunning{false};
std::atomic<bool> resized{false};
std::atomic<int64_t> haltStartedNanos{0};
std::atomic<pid_t> shellProcess{0};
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

// The timer is made by the first request to end, so a session without one makes none; by
// the kernel's own calls, which are safe in a handler. Without it, a second signal past
// the limit does its work.
void StartEndLimit() {
    if (endLimitArmed.exchange(true)) return;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    event.sigev_value.sival_int = kEndLimitTag;
    int timer = -1;
    if (syscall(SYS_timer_create, CLOCK_MONOTONIC, &event, &timer) != 0) return;
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(kEndLimitNanos / 1000000000LL);
    when.it_value.tv_nsec = static_cast<long>(kEndLimitNanos % 1000000000LL);
    syscall(SYS_timer_settime, timer, 0, &when, nullptr);
}

// Asked to end from outside, where it must be seen at once: a hang-up, the terminal's
// interrupt key, kill's default, the end limit's timer (SIGALRM) and the CPU limit, which
// comes to a door that runs without waiting.
constexpr int kHandledEndingSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGALRM, SIGXCPU};
// Asked to end by the other signals whose default ends a process; seen at the next wait.
constexpr int kSetEndingSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2,   SIGVTALRM, SIGPROF,
                                     SIGXFSZ, SIGPWR,  SIGSTKFLT, SIGIO};
// Something went wrong inside the program.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// A stopped door holds its caller, and a caller who went away is end of input: blocked, they
// never come (the shell gets them back, as every disposition and an empty mask).
constexpr int kHeldOffSignals[] = {SIGPIPE, SIGTSTP, SIGTTOU, SIGTTIN};

sigset_t SetEndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSetEndingSignals) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    return set;
}

// The terminal's keyboard signals: while the command interpreter runs, they are its own.
bool KeyboardSignal(int sig) {
    return sig == SIGINT || sig == SIGQUIT;
}

// A request to end, from a handler or the signal descriptor: async-signal-safe.
void NoteEndingSignal(int sig) {
    if (KeyboardSignal(sig) && shellRunning.load()) return;
    StartEndLimit();
    if (halting.load() || terminating.load()) {
        // Without the timer, a second signal past the limit does its work.
        int64_t started = haltStartedNanos.load();
        if (started != 0 && NowNanos() - started >= kEndLimitNanos) EndNow();
        return;
    }
    int none = 0;
    endingSignal.compare_exchange_strong(none, sig);
    haltPending = true;
    if (int pipeEnd = signalPipeWrite.load(); pipeEnd >= 0) {
        char byte = 1;
        ssize_t ignored = write(pipeEnd, &byte, 1);
        (void)ignored;
    }
    if (wakeLoop != nullptr) wakeLoop->WakeFromSignal();
}

void OnTermination(int sig, siginfo_t* info, void*) {
    int saved = errno;
    if (info != nullptr && info->si_code == SI_TIMER && info->si_value.sival_int == kEndLimitTag) {
        EndNow();
    }
    NoteEndingSignal(sig);
    errno = saved;
}

// The set's signals, read where the door waits.
class SignalSet final : public WaitSource {
  public:
    int fd = -1;
    int Descriptors(pollfd* fds, int room) override {
        if (fd < 0 || room < 1) return 0;
        fds[0] = {fd, POLLIN, 0};
        return 1;
    }
    void Serve(const pollfd* fds, int count) override {
        if (count > 0 && (fds[0].revents & POLLIN)) TakeSignalSet();
    }
};
SignalSet signalSet;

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
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    // SA_RESTART keeps other threads' system calls going; the waits that must notice a
    // signal watch the pipe or the clock's wake.
    sigset_t unblock;
    sigemptyset(&unblock);
    for (int sig : kHandledEndingSignals) {
        SetHandler(sig, OnTermination, SA_RESTART);
        sigaddset(&unblock, sig);
    }
    for (int sig : kCrashSignals) {
        SetHandler(sig, OnCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
        sigaddset(&unblock, sig);
    }
    // A door in the background of its terminal leaves it alone, and is not stopped should it
    // touch it (a blocked SIGTTOU lets the write through, a blocked SIGTTIN makes the read
    // fail); ncurses must not take SIGTSTP over, and sees it blocked.
    sigset_t block = SetEndingSignals();
    if (signalSet.fd < 0) signalSet.fd = signalfd(-1, &block, SFD_CLOEXEC | SFD_NONBLOCK);
    for (int sig : kHeldOffSignals) sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    if (loop != nullptr) loop->Add(&signalSet, EventLoop::Served::kInEveryWait);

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

int SignalSetFd() {
    return signalSet.fd;
}

void TakeSignalSet() {
    if (signalSet.fd < 0) return;
    signalfd_siginfo info[8];
    for (;;) {
        ssize_t got = read(signalSet.fd, info, sizeof info);
        if (got < static_cast<ssize_t>(sizeof info[0])) return;
        for (size_t i = 0; i < static_cast<size_t>(got) / sizeof info[0]; ++i) {
            NoteEndingSignal(static_cast<int>(info[i].ssi_signo));
        }
    }
}

bool HaltSignalPending() {
    return haltPending.load() && !halting.load() && !terminating.load();
}

int SignalPipeFd() {
    if (signalPipeRead.load() < 0) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
        signalPipeRead = ends[0];
        signalPipeWrite = ends[1];
    }
    return signalPipeRead.load();
}

void CatchResize() {
    SetHandler(SIGWINCH, OnResize, SA_RESTART);
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    pthread_sigmask(SIG_UNBLOCK, &resize, nullptr);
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
