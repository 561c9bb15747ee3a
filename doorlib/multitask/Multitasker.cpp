// Finding DESQview, Windows in enhanced mode or OS/2 once at start-up, and giving the
// rest of the time slice back to it while the door waits for keys.
#include "doorlib/multitask/Multitasker.h"

#include "platform/Bios.h"

namespace {

enum Kind : int16_t { kNone = 0, kDesqview = 1, kWindows = 2, kOs2Early = 3, kOs2Later = 4 };
constexpr int kKinds = 5;

int16_t RecordedKind = kNone;

pc::Registers Call(uint8_t number, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Registers regs;
    regs.ax = ax;
    regs.cx = cx;
    regs.dx = dx;
    pc::Intr(number, regs);
    return regs;
}

bool NeverPresent() {
    return false;
}

// DESQview answers the "set date" call with an impossible date ("DESQ") instead of
// refusing it with FFh.
bool DesqviewPresent() {
    return Call(0x21, 0x2B01, 0x4445, 0x5351).AL() != 0xFF;
}

bool WindowsPresent() {
    switch (Call(0x2F, 0x1600).AL()) {
        case 0x00:
        case 0x01:
        case 0x02:
        case 0x80:
        case 0xFF: return false;
        default: return true;
    }
}

// OS/2's DOS boxes report DOS version 20 and up; 20.10 is OS/2 2.1.
bool Os2Version(bool later) {
    pc::Registers regs = Call(0x21, 0x3000);
    uint8_t major = regs.AL();
    uint8_t minor = regs.AH();
    if (major < 20) return false;
    return later ? minor >= 10 : minor < 10;
}
bool Os2EarlyPresent() {
    return Os2Version(false);
}
bool Os2LaterPresent() {
    return Os2Version(true);
}

void NoRelease() {}

void DesqviewRelease() {
    Call(0x15, 0x101A);  // onto DESQview's stack
    Call(0x15, 0x1000);  // give up the slice
    Call(0x15, 0x1025);  // back onto ours
}

void VirtualMachineRelease() {
    Call(0x2F, 0x1680);
}

void Os2IdleRelease() {
    pc::Os2IdleCall();
}

using InstallCheck = bool (*)();
using Release = void (*)();

constexpr InstallCheck kChecks[kKinds] = {NeverPresent, DesqviewPresent, WindowsPresent,
                                          Os2EarlyPresent, Os2LaterPresent};
constexpr Release kReleases[kKinds] = {NoRelease, DesqviewRelease, VirtualMachineRelease,
                                       VirtualMachineRelease, Os2IdleRelease};

}  // namespace

// The first environment whose check answers, in the order DESQview, Windows, OS/2; 0 for
// none. Remembered for ReleaseTimeSlice.
int16_t DetectMultitasker() {
    for (int16_t kind = kDesqview; kind < kKinds; ++kind) {
        if (kChecks[kind]()) {
            RecordedKind = kind;
            return kind;
        }
    }
    return kNone;
}

// Gives the rest of this time slice to the multitasker found at start-up.
void ReleaseTimeSlice() {
    kReleases[RecordedKind]();
}
