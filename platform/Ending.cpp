// The ending said before a halt, passed to the back end once.
#include "platform/Ending.h"

#include <string>

#include "platform/Backends.h"
#include "platform/PowerOn.h"

namespace pc {

namespace {

Ending noted = Ending::kNone;

Process* TheProcess() {
    return InstalledBackends().process;
}

}  // namespace

const char* EndingWords(Ending ending) {
    switch (ending) {
        case Ending::kNone: return "";
        case Ending::kKey: return "key";
        case Ending::kCarrierLost: return "carrier lost";
        case Ending::kInactivity: return "inactivity";
        case Ending::kTimeUsedUp: return "time used up";
        case Ending::kSysopKey: return "F9";
        case Ending::kSignal: return "signal";
        case Ending::kHalt: return "halt";
    }
    return "";
}

void NoteEnding(Ending ending) {
    if (noted != Ending::kNone || ending == Ending::kNone) return;
    noted = ending;
    if (Process* p = TheProcess()) p->NoteEnding(ending, std::string());
}

void NoteHaltMessage(std::initializer_list<Text> pieces) {
    if (noted == Ending::kNone) noted = Ending::kHalt;
    // The lines of another ending's halt are not its message.
    if (noted != Ending::kHalt) return;
    std::string line;
    for (const Text& piece : pieces) line += piece.Str();
    if (Process* p = TheProcess()) p->NoteEnding(Ending::kHalt, line);
}

void ResetEnding() {
    noted = Ending::kNone;
}

}  // namespace pc
