// Waiting for a key from either side while the watchdogs run: carrier, three idle
// minutes, and the caller's time limit.
#include "doorlib/supervision/DoorReadKey.h"

#include "doorlib/multitask/Multitasker.h"
#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/StatusBar.h"
#include "doorlib/supervision/SysopKey.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/Keyboard.h"

namespace {

constexpr int32_t kIdlePeriodSeconds = 60;
constexpr int16_t kIdlePeriodsAllowed = 3;
constexpr uint16_t kEndingPauseMs = 1000;

// The session's fatal endings: shown on both sides at the window's last row in yellow.
// A caller who holds output with XOFF does not get them, rather than hold the node.
[[noreturn]] void EndSession(pc::Ending ending, const char* message, bool pause) {
    pc::NoteEnding(ending);
    ComSessionEnding();
    DoorGotoXY(1, 23);
    DoorSetColor(14, 0);
    DoorWriteLn("");
    DoorWriteLn(message);
    if (pause) pc::DosDelay(kEndingPauseMs);
    pc::DosHalt(0);
}

struct IdleWatch {
    int32_t mark;
    int16_t count;
};

// One pass of the wait: idle minutes, the time limit, and the multitasker's time slice.
void WaitStep(IdleWatch& idle) {
    if (ElapsedSeconds(idle.mark, ClockSeconds()) > kIdlePeriodSeconds) {
        DrawStatusBar(false);
        idle.mark = ClockSeconds();
        ++idle.count;
        if (idle.count == kIdlePeriodsAllowed) {
            EndSession(pc::Ending::kInactivity, "Keyboard input time has expired!", true);
        }
    }
    if (MinutesLeft() < 1) {
        EndSession(pc::Ending::kTimeUsedUp, "Sorry, your time has expired!", true);
    }
    if (SessionInfo.MultitaskerKind != 0) ReleaseTimeSlice();
}

}  // namespace

// The next key, the sysop's before the caller's; sysop command keys are carried out
// here and restart the wait with fresh watchdogs.
uint8_t DoorReadKeyFrom(KeySource* source) {
    for (;;) {
        IdleWatch idle{ClockSeconds(), 0};
        DrawStatusBar(false);
        idle.count = 0;
        if (SessionInfo.BaudRate != 0) {
            // Tested on every pass: a caller who hangs up at the prompt must not hold the
            // node until the idle limit. Not a spin: the MSR read and KeyPressed are polls.
            for (;;) {
                if (!ComCarrier()) {
                    EndSession(pc::Ending::kCarrierLost,
                               "Loss of Carrier Detected!  Returning to BBS!", false);
                }
                if (pc::KeyPressed() || ComCharReady()) break;
                WaitStep(idle);
            }
            if (!pc::KeyPressed()) {
                *source = KeySource::Remote;
                return ComReadByte();
            }
        } else {
            while (!pc::KeyPressed()) WaitStep(idle);  // KeyPressed is a poll: it sleeps when idle
        }
        uint8_t key = SysopKey();
        if (key != 0) {
            *source = KeySource::Local;
            return key;
        }
    }
}

// The next key from either side.
uint8_t DoorReadKey() {
    KeySource source;
    return DoorReadKeyFrom(&source);
}
