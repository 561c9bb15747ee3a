// The kit's one start call: the Linux host's back ends, then the library's start-up.
#include <cstdlib>
#include <string>

#include "doorlib/Door.h"
#include "doorlib/session/DoorOptions.h"
#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Dos.h"
#include "platform/host/Host.h"

namespace doorlib {

namespace {

// The host keeps the pointer for the whole run.
std::string ident;

// A door that returns from main or calls exit() still goes out through the exit chain,
// so the caller's line is drained and the terminals given back.
void HaltAtExit() {
    pc::DosHalt(0);
}

}  // namespace

void Start(int argc, char** argv, std::string_view name) {
    ident = name.empty() ? std::string("door") : std::string(name);
    pc::host::Start(argc, argv,
                    {.logIdent = ident.c_str(), .commandLine = CommandLineSettingsOf(argc, argv)});
    std::atexit(HaltAtExit);
    DoorStart();
    SessionInfo.DoorTitle = Text(std::string_view(ident));
}

}  // namespace doorlib
