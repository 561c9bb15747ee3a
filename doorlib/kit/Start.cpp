// The kit's one start call, in C++ and C: the Linux host's back ends, then the library's
// start-up.
#include <cstdlib>
#include <string>

#include "doorlib/Door.h"
#include "doorlib/doorlib.h"
#include "doorlib/session/DoorOptions.h"
#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/host/Host.h"

namespace doorlib {

namespace {

// The host keeps the pointer for the whole run.
std::string ident;

// A door that returns from main or calls exit() still goes out through the exit chain,
// with its exit code, so the caller's line is drained and the terminals given back.
void HaltAtExit(int status, void*) {
    pc::NoteEnding(pc::Ending::kKey);
    pc::DosHalt(status);
}

}  // namespace

void Start(int argc, char** argv, std::string_view name) {
    ident = name.empty() ? std::string("door") : std::string(name);
    pc::host::Start(argc, argv,
                    {.logIdent = ident.c_str(), .commandLine = CommandLineSettingsOf(argc, argv)});
    on_exit(HaltAtExit, nullptr);
    DoorStart();
    SetTitle(ident);
}

}  // namespace doorlib

// Beside the C++ call, so the rest of the C calls link without the host (the simulated PC's
// tests).
extern "C" void door_start(int argc, char** argv, const char* name) {
    doorlib::Start(argc, argv, name != nullptr ? std::string_view(name) : std::string_view());
}
