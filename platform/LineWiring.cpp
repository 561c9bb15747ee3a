// The program's say in which line stands behind a COM port, through the installed wiring.
#include "platform/Backends.h"
#include "platform/Line.h"

namespace pc {

bool WirePassedLine(int portIndex, const PassedLine& line) {
    LineWiring* wiring = InstalledBackends().wiring;
    if (wiring == nullptr || portIndex < 0 || portIndex > 3) return false;
    return wiring->Wire(portIndex, line);
}

bool LineReachesCaller(int portIndex) {
    LineWiring* wiring = InstalledBackends().wiring;
    if (wiring == nullptr || portIndex < 0 || portIndex > 3) return false;
    return wiring->ReachesCaller(portIndex);
}

bool WireCallersTerminal(int portIndex) {
    LineWiring* wiring = InstalledBackends().wiring;
    if (wiring == nullptr || portIndex < 0 || portIndex > 3) return false;
    return wiring->WireCallersTerminal(portIndex);
}

}  // namespace pc
