// The caller's connection as the BBS names it itself (a DOOR32.SYS handle, a "COM0:STDIO" or
// "COM0:SOCKETn" port line, a socket handle on the command line), and the session on COM1
// that follows from it.
#pragma once

#include <cstdint>

#include "platform/Line.h"

// The rate a session on a passed connection shows and runs at when the BBS wrote none (0):
// what BBSes write themselves for a telnet caller.
constexpr int32_t kPassedLineRate = 38400;

// Notes the connection; the last one noted counts.
void NotePassedLine(pc::PassedLineKind kind, int32_t handle);

// After the drop file is read: a noted connection is wired behind COM1, unless the sysop
// chose COM1's line, and the session is a remote one on COM1. A session the drop file
// made local while the sysop's line is a caller's connection by its nature, or while the
// door runs on a caller's terminal (a BBS's forkpty) and the sysop chose no line, becomes a
// remote one there too, rather than leave that caller before an empty screen or hand them
// the sysop's.
void TakeCallerLine();
