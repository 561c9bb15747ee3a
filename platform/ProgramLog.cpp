// The program's log lines, handed to the back end's process.
#include "platform/ProgramLog.h"

#include "platform/Backends.h"

namespace pc {

void LogLine(const Text& line) {
    if (Process* p = InstalledBackends().process) p->LogLine(line.Str());
}

}  // namespace pc
