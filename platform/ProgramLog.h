// The program's own lines in the back end's log: a service no PC has, for what a door wants
// the sysop to read afterwards (a caller's entry, a file it could not write).
#pragma once

#include "platform/Text.h"

namespace pc {

// One line (code page 437); the host's session log starts it with the node, as its own.
void LogLine(const Text& line);

}  // namespace pc
