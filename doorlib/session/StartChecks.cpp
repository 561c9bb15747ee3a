// The IRQ parameter and the local keyboard of a local session.
#include "doorlib/session/StartChecks.h"

#include <cstdint>

#include "doorlib/session/DoorOptions.h"
#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Dos.h"
#include "platform/Keyboard.h"

// Anything that is not a whole number means the standard IRQ; the range is checked on the
// full value, so 65541 is refused, not taken as 5.
void TakeIrqParameter() {
    const DoorOptions options = ReadCommandLine();
    if (!options.hasIrq) return;
    if (options.irq < 0 || options.irq > 15) {
        HaltWithMessage({"\xFE ERROR: Invalid Nonstandard IRQ!"});
    }
    SessionInfo.IrqOverride = static_cast<int16_t>(options.irq);
}

// Where no keyboard is (a BBS that runs the door headless wrote a drop file that says
// local), nobody could press a key, and the caller, if any, would wait out the inactivity
// limit before an empty screen.
void RequireKeyboardForLocalSession(bool (*keyboardThere)()) {
    bool port = SessionInfo.ComPort >= 1 && SessionInfo.ComPort <= 4;
    if (port && SessionInfo.BaudRate != 0) return;
    if (!keyboardThere()) HaltWithMessage({"\xFE ERROR: Local session needs the local keyboard!"});
}

bool LocalKeyboardThere() {
    return !pc::KeyboardAtEnd() || pc::KeyPressed();
}
