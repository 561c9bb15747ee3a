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

}  // namespace pc::host
