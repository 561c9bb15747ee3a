// Lines built from DOORLIB_COMn values (CreateLine in Host.h), and the stand-in for a
// value that was not understood.
#pragma once

#include <string>

#include "platform/Line.h"

namespace pc::host {

// A line that, when the program opens its port, reports "Unable to open COMn line
// 'setting': reason" and halts as a line that cannot be opened does. Attach it where
// CreateLine gave nullptr, so the sysop hears of the bad value only if the port is used.
Line* CreateUnusableLine(const std::string& setting, const std::string& reason);

// Whether Line::Open would take line, as far as can be known without opening it or
// touching its descriptors: false, with *error the reason Open would halt with, for a value
// ParseLineSetting refuses (the first check, made when the line was built), a descriptor
// the BBS did not pass, one that is not there or not of the kind it must be, or a character
// set of the caller's that is not understood. A device is not tried, nor a listener's
// address.
bool LineWouldOpen(Line* line, std::string* error);

// The line of a connection the BBS passed (a drop file's handle, -S): standard I/O, or the
// inherited descriptor as the kind the BBS named, refused at open when it is another kind.
// *setting is what the sysop would have written for it ("stdio", "fd:5").
Line* CreatePassedLine(const PassedLine& passed, std::string* setting);

}  // namespace pc::host
