// Installing the back ends, which is also the modelled PC's power-on.
#include "platform/Backends.h"

#include "platform/Bios.h"
#include "platform/PowerOn.h"
#include "platform/TextScreen.h"

namespace pc {

namespace {

Backends installed;

}  // namespace

void InstallBackends(const Backends& backends) {
    installed = backends;
    uint8_t mode = installed.process != nullptr ? installed.process->StartupVideoMode() : 3;
    ResetIdle();
    ResetScreen(mode);
    ResetBios(installed.clock != nullptr ? installed.clock->MonotonicNanos() : 0);
    ResetKeyboard();
    ResetPortBus();
    ResetExitChain();
    ResetEnding();
    // A DOS console waits for retrace only on a CGA: no EGA/VGA font service, colour text.
    Registers regs;
    regs.ax = 0x1130;
    Intr(0x10, regs);
    SnowCheck = regs.DL() == 0 && mode <= 3;
}

const Backends& InstalledBackends() {
    return installed;
}

}  // namespace pc
