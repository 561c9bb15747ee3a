// The BIOS keyboard buffer: ordinary keys as their code, extended keys as 0 followed by
// the scan code on the next read.
#pragma once

#include <cstdint>

namespace pc {

// Scan codes the door cares about.
namespace scan {
constexpr uint8_t kAltD = 0x20;
constexpr uint8_t kF1 = 0x3B;
constexpr uint8_t kF6 = 0x40;
constexpr uint8_t kF7 = 0x41;
constexpr uint8_t kF8 = 0x42;
constexpr uint8_t kF9 = 0x43;
constexpr uint8_t kF10 = 0x44;
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPgUp = 0x49;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPgDn = 0x51;
constexpr uint8_t kIns = 0x52;
constexpr uint8_t kDel = 0x53;
}  // namespace scan

// Is a key waiting? A poll (see Idle.h).
bool KeyPressed();

// Takes the next key, waiting (without spinning) for one. An extended key gives 0 and
// its scan code on the next call. When no key can ever come (KeyboardAtEnd and the buffer
// empty) it returns 0, and then 0 again as the scan code.
uint8_t ReadKey();

// No key will ever arrive: there is no sysop keyboard, or its input has ended.
bool KeyboardAtEnd();

// Back ends: put a key into the buffer (ascii 0 means an extended key with that scan
// code). Safe to call from any thread; wakes an idle wait.
void KeyboardPush(uint8_t ascii, uint8_t scanCode);
// The same for a keyboard other than the console's: source (1-255) names it, so the back
// end can tell where the key that started something was typed.
void KeyboardPushFrom(uint8_t ascii, uint8_t scanCode, uint8_t source);
// The source of the last key ReadKey took: 0 for the console's keyboard.
uint8_t LastKeySource();
// Back ends: the keyboard's input has ended for good.
void KeyboardSetAtEnd();

}  // namespace pc
