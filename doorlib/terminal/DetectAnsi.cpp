// Asks the caller's terminal whether it understands ANSI: a cursor position query, whose
// answer an ANSI terminal starts with ESC.
#include "doorlib/terminal/DetectAnsi.h"

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Bios.h"
#include "platform/Dos.h"
#include "platform/Ending.h"

namespace {

// The query, then backspace-blank-backspace over each of the four characters a
// terminal without ANSI shows for it.
const Text kQuery("\x1B[6n\b \b\b \b\b \b\b \b", 16);
constexpr int32_t kTicksPerSecond = 18;
constexpr uint8_t kEscape = 27;
// An answer is a dozen bytes; a caller who keeps sending must not hold the door here.
constexpr uint16_t kLongestDrainTicks = 10 * kTicksPerSecond;

}  // namespace

// Only changes of the tick count are counted, so the first may come at once.
int16_t WaitReplyByte(uint16_t seconds) {
    uint16_t last = pc::BiosTicks();
    int32_t budget = kTicksPerSecond * seconds;
    // Not a spin: the carrier's MSR read and BiosTicks are polls, which sleep when idle.
    for (;;) {
        if (!ComCarrier()) {
            pc::NoteEnding(pc::Ending::kCarrierLost);
            pc::DosHalt(0);
        }
        if (ComCharReady()) return ComReadByte();
        uint16_t now = pc::BiosTicks();
        if (now != last) {
            --budget;
            last = now;
            if (budget <= 0) return -1;
        }
    }
}

// True for an ANSI terminal or a local session. Only the first byte of the answer
// decides; the rest is drained until a quiet second, for ten seconds at most.
bool DetectAnsi() {
    if (SessionInfo.BaudRate == 0) return true;
    while (ComCarrier() && ComCharReady()) ComReadByte();
    DoorWrite(kQuery);
    int16_t reply = WaitReplyByte(SessionInfo.BaudRate < 2400 ? 6 : 3);
    if (reply != kEscape) return false;
    uint16_t drainStart = pc::BiosTicks();
    while (ComCarrier()) {
        if (WaitReplyByte(1) == -1) break;
        if (static_cast<uint16_t>(pc::BiosTicks() - drainStart) >= kLongestDrainTicks) break;
    }
    return true;
}
