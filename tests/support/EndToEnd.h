// Helpers for end-to-end tests, all in namespace testsupport:
//
//   TempDir           a fresh folder, removed at the end (TempDir.h)
//   PtyPair           a pseudo-terminal pair; SameTerminalMode compares modes (Pty.h)
//   VirtualTerminal   libvterm screen: rows as UTF-8 or CP437, cell colours, cursor,
//                     and answers to terminal queries (VirtualTerminal.h)
//   TerminalSession   a pty rendered by a VirtualTerminal, with waits on text or bytes
//                     that read as they wait and always end (TerminalSession.h)
//   ChildProcess      spawn with args, environment, descriptors, controlling terminal;
//                     killed and reaped on destruction (ChildProcess.h)
//   TerminalProgram   a ChildProcess on its own TerminalSession (TerminalProgram.h)
//
// The programs under test: BECKON_BIN and DOORINFO_BIN; SOURCE_DIR and BINARY_DIR name
// the trees. Give every child TERM (xterm-256color) when it draws a screen, and wait on
// conditions with time-outs (a text on a screen, a byte on a line, an exit), never sleep.
#pragma once

#include <map>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"
#include "tests/support/TerminalProgram.h"
#include "tests/support/TerminalSession.h"
#include "tests/support/VirtualTerminal.h"

namespace testsupport {

// The door as built has the C library linked in, and a library preloaded into it (faketime,
// which runs its clocks fast) would see none of its calls: a run under a preload takes the
// door's twin with the shared C library (the same code otherwise).
inline const char* BeckonFor(const std::map<std::string, std::string>& env) {
    return env.count("LD_PRELOAD") != 0 ? BECKON_PRELOADABLE_BIN : BECKON_BIN;
}

}  // namespace testsupport
