// `doorwatch NODE`: attached to one door, its screen on this terminal, this terminal's
// keys its local keys while this watcher has them, and its sysop shell on a
// pseudo-terminal of ours (so the shell has job control and hangs up with us).
#pragma once

#include <string>

#include "tools/doorwatch/FolderTrust.h"

namespace doorwatch {

// The key that detaches: Ctrl-] (as telnet's escape), shown on attach.
constexpr unsigned char kDetachKey = 0x1D;
constexpr const char* kDetachKeyName = "Ctrl-]";

// Attaches to the door on the socket socketName of a trusted folder, once the door at
// its other end is one to trust; returns the exit status (0 detached or the door ended, 1
// refused or unreachable). name is how the node is called in messages.
//
// The door gets a terminal for its shell only when the sysop presses ALT+D: one for each
// press, never one the door asks for. What the shell then writes on it is the one thing
// copied to this terminal as it comes, until the shell ends.
int AttachTo(const TrustedFolder& folder, const std::string& socketName, const std::string& name);

}  // namespace doorwatch
