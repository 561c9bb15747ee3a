// `doorwatch NODE`: attached to one door, its screen on this terminal, this terminal's
// keys its local keys while this watcher has them, and its sysop shell on a
// pseudo-terminal of ours (so the shell has job control and hangs up with us).
#pragma once

#include <string>

namespace doorwatch {

// The key that detaches: Ctrl-] (as telnet's escape), shown on attach.
constexpr unsigned char kDetachKey = 0x1D;
constexpr const char* kDetachKeyName = "Ctrl-]";

// Attaches to the door's socket; returns the exit status (0 detached or the door ended).
// name is how the node is called in messages.
int AttachTo(const std::string& socketPath, const std::string& name);

}  // namespace doorwatch
