// Signals on the host. Every signal that would end the process (hang-up, terminate,
// interrupt, quit, the user and real-time signals, the timers' and the resource limits')
// ends the program through the exit chain: a handler, or the door's wait reading the ones
// blocked as a set, only notes the request and wakes the door's waits, and the next poll on
// the main thread halts (the exit chain must not run inside a handler). Should that path not have
// ended the door within a second and a half of the signal, whatever holds it, the door ends at
// once: the terminals get their modes back, the exit code is the same. A crash (SEGV, BUS, FPE,
// ILL, ABRT, TRAP, SYS) puts every remembered terminal back into the mode it had, shows the cursor,
// and then dies of the same signal. SIGPIPE is blocked: a caller who went away is seen as end of
// input. SIGTSTP, SIGTTOU and SIGTTIN are blocked too: a stopped door would hold its caller.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace pc::host {

class EventLoop;

// Installs the handlers, which wake loop's waits, and blocks the rest of the ending signals
// for loop to read; the calling thread is the main thread. Call
// before any other thread starts and before ncurses comes up (so it leaves SIGINT, SIGTERM, SIGTSTP
// and SIGWINCH to us).
void InstallSignalHandling(EventLoop* loop);

// The poll hook: on the main thread, with interrupts enabled and a termination signal
// noted, halts the program with exit code 0. Does nothing once the program is ending.
void HaltIfSignalled();
// A termination signal was noted and not yet acted on.
bool HaltSignalPending();
// Read end of a pipe that gets a byte for every termination signal (for waits that must
// notice one, such as the shell's), made at the first call (-1: none could be). A
// signal noted before that call is in HaltSignalPending only.
int SignalPipeFd();
// The descriptor the signals blocked as a set arrive on (-1: none), for a wait outside the
// door's event loop; once it is readable, TakeSignalSet notes them.
int SignalSetFd();
void TakeSignalSet();
// The program is ending on its own: signals no longer start a halt.
void MarkTerminating();
// The program is on its way out (ending on its own, or a halt under way).
bool Terminating();
// The calling thread is the one the handlers were installed on.
bool OnMainThread();
// While the command interpreter runs in the foreground, interrupt and quit are its own.
void SetShellRunning(bool running);
// The command interpreter's process (0: none), ended with the door should the door's exit
// path be stuck.
void SetShellProcess(pid_t pid);

// A terminal whose mode must be put back on every way out (crash, exit()).
void RememberTerminalMode(int fd, const termios& mode);
void ForgetTerminalMode(int fd);
// Bytes that take a terminal out of full-screen modes (attributes off, cursor shown and
// moved below the screen), written before its mode is put back after a crash.
void SetTerminalResetBytes(int fd, const char* bytes, size_t length);
// Async-signal-safe: writes the reset bytes and puts every remembered mode back.
void RestoreTerminalsNow();

// From here on a resize of the terminal (SIGWINCH) is noted and wakes the door's waits; for
// a sysop screen, before ncurses comes up.
void CatchResize();
// The terminal was resized since the last call (SIGWINCH).
bool TakeResize();

}  // namespace pc::host
