// The exit chain and the halt: handlers run one after another, each taken out of force
// before it is called, and then the process ends with the last exit code set.
#include <cstdlib>

#include "platform/Backends.h"
#include "platform/Dos.h"
#include "platform/Line.h"
#include "platform/PortBus.h"
#include "platform/PowerOn.h"

namespace pc {

namespace {

ExitHandler handlerInForce = nullptr;
int exitCode = 0;

}  // namespace

ExitHandler DosGetExitHandler() {
    return handlerInForce;
}

void DosSetExitHandler(ExitHandler handler) {
    handlerInForce = handler;
}

// A halt inside a handler comes back here with its new code and carries the chain on;
// the frames of the handler it left are never returned to.
[[noreturn]] void DosHalt(int code) {
    exitCode = code;
    while (handlerInForce != nullptr) {
        ExitHandler handler = handlerInForce;
        handlerInForce = nullptr;
        handler();
    }
    const Backends& b = InstalledBackends();
    if (b.display != nullptr) b.display->Refresh();
    // DOS ends a program with interrupts on; a line's drain may deliver an interrupt.
    EnableInterrupts();
    ReleaseAllLines();
    if (b.process != nullptr) b.process->Terminate(exitCode);
    std::_Exit(exitCode);
}

void ResetExitChain() {
    handlerInForce = nullptr;
    exitCode = 0;
}

}  // namespace pc
