// The sysop's local keys: ordinary keys are input like the caller's, extended keys are
// commands that never reach the door program.
#include "doorlib/supervision/SysopKey.h"

#include "doorlib/chat/ChatMode.h"
#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/StatusBar.h"
#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/Keyboard.h"

namespace {

constexpr int16_t kMinutesPerKey = 5;

// No bound on purpose: the sysop may take more than is left, and the next wait ends
// the session.
void ChangeMinutesAllowed(int16_t delta) {
    SessionInfo.MinutesAllowed = static_cast<int16_t>(
        static_cast<uint16_t>(SessionInfo.MinutesAllowed) + static_cast<uint16_t>(delta));
    DrawStatusBar(false);
}

// F9: at once, whatever the caller's flow control would hold back of the exit's reset.
[[noreturn]] void EndDoor() {
    pc::NoteEnding(pc::Ending::kSysopKey);
    ComSessionEnding();
    pc::DosHalt(0);
}

void ToggleHelp() {
    SessionInfo.StatusHelpShown = !SessionInfo.StatusHelpShown;
    DrawStatusBar(true);
}

}  // namespace

// Reads one local key: an ordinary key is returned; an extended key runs its command, if
// it has one, and gives 0.
uint8_t SysopKey() {
    uint8_t key = pc::ReadKey();
    // The sysop's key lifts a caller's XOFF: otherwise what the key makes the door send (a
    // chat's echo, the repaint after ESC) would wait for an XON that may never come.
    ComLiftXoff();
    if (key != 0) return key;
    switch (pc::ReadKey()) {
        case pc::scan::kAltD: DosShell(); break;
        case pc::scan::kF6: ChangeMinutesAllowed(-kMinutesPerKey); break;
        case pc::scan::kF7: ChangeMinutesAllowed(kMinutesPerKey); break;
        case pc::scan::kF9: EndDoor();
        case pc::scan::kF10:
            if (!SessionInfo.InChat) ChatMode();
            break;
        case pc::scan::kHome: ToggleHelp(); break;
        default: break;
    }
    return 0;
}
