// Lines built from DOORLIB_COMn values (CreateLine in Host.h), and the stand-in for a
// value that was not understood.
#pragma once

#include <string>

#include "platform/Line.h"

namespace pc::host {

// A line that, when the program opens its port, reports "Unable to open COMn line
// 'setting': reason" and halts as a line that cannot be opened does. Attach it where
// CreateLine gave nullptr, so the sysop hears of the bad value only if the port is used.
// Its WouldOpen says so too, before anything else a line would be refused for.
Line* CreateUnusableLine(const std::string& setting, const std::string& reason);

// The line of a connection the BBS passed (a drop file's handle, -S): standard I/O, or the
// inherited descriptor as the kind the BBS named, refused at open when it is another kind.
// *setting is what the sysop would have written for it ("stdio", "fd:5").
Line* CreatePassedLine(const PassedLine& passed, std::string* setting);

}  // namespace pc::host
