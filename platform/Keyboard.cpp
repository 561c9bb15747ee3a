// The BIOS keyboard buffer, filled by the back end's key thread or the simulation and
// emptied by the program.
#include "platform/Keyboard.h"

#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/Backends.h"
#include "platform/Idle.h"
#include "platform/PowerOn.h"

namespace pc {

namespace {

struct Key {
    uint8_t ascii;
    uint8_t scan;
    uint8_t source;
};

std::mutex keyMutex;
std::deque<Key> buffer;
bool atEnd = false;
// The scan code still owed after an extended key's 0.
bool scanPending = false;
uint8_t pendingScan = 0;
uint8_t lastSource = 0;

bool NoKeyboard() {
    const Backends& b = InstalledBackends();
    return b.display != nullptr && !b.display->HasKeyboard();
}

// Takes a key if one is there; false when the buffer is empty.
bool TakeKey(uint8_t* result) {
    std::lock_guard<std::mutex> lock(keyMutex);
    if (buffer.empty()) return false;
    Key k = buffer.front();
    buffer.pop_front();
    if (k.ascii == 0) {
        scanPending = true;
        pendingScan = k.scan;
    }
    lastSource = k.source;
    *result = k.ascii;
    return true;
}

}  // namespace

bool KeyPressed() {
    bool waiting;
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        waiting = scanPending || !buffer.empty();
    }
    if (waiting) {
        IdleActivity();
    } else {
        IdlePoll(PollKind::kKeyboard);
    }
    return waiting;
}

uint8_t ReadKey() {
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        if (scanPending) {
            scanPending = false;
            return pendingScan;
        }
    }
    for (;;) {
        uint8_t key;
        if (TakeKey(&key)) {
            IdleActivity();
            return key;
        }
        if (KeyboardAtEnd()) return 0;
        const Backends& b = InstalledBackends();
        if (b.clock == nullptr) return 0;
        if (b.display != nullptr) b.display->Refresh();
        b.clock->SleepUntil(Clock::kNoDeadline);
    }
}

bool KeyboardAtEnd() {
    if (NoKeyboard()) return true;
    std::lock_guard<std::mutex> lock(keyMutex);
    return atEnd;
}

void KeyboardPush(uint8_t ascii, uint8_t scanCode) {
    KeyboardPushFrom(ascii, scanCode, 0);
}

void KeyboardPushFrom(uint8_t ascii, uint8_t scanCode, uint8_t source) {
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        buffer.push_back(Key{ascii, scanCode, source});
    }
    IdleWake();
}

uint8_t LastKeySource() {
    std::lock_guard<std::mutex> lock(keyMutex);
    return lastSource;
}

void KeyboardSetAtEnd() {
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        atEnd = true;
    }
    IdleWake();
}

void ResetKeyboard() {
    std::lock_guard<std::mutex> lock(keyMutex);
    buffer.clear();
    atEnd = false;
    scanPending = false;
    pendingScan = 0;
    lastSource = 0;
}

}  // namespace pc
