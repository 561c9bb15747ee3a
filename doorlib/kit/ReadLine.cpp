// A line of text from the caller, typed and echoed under the key wait's watchdogs.
#include <algorithm>

#include "doorlib/Door.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "doorlib/terminal/DoorOutput.h"

namespace doorlib {

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kDelete = 127;
constexpr uint8_t kEscape = 27;

// The rest of a terminal's key sequence after ESC (an arrow's ESC [ A, F1's ESC O P): its
// bytes up to the final one are no text. ESC followed by anything else is ESC alone.
uint8_t AfterSequence() {
    uint8_t key = DoorReadKey();
    if (key != '[' && key != 'O') return key;
    do key = DoorReadKey();
    while (key < 0x40 || key > 0x7E);
    return 0;
}

}  // namespace

std::string ReadLine(int maxLength, Echo echo) {
    const size_t limit = static_cast<size_t>(std::clamp(maxLength, 1, 255));
    std::string line;
    for (;;) {
        uint8_t key = DoorReadKey();
        if (key == kEscape) key = AfterSequence();
        if (key == kEnter) break;
        if (key == kBackspace || key == kDelete) {
            if (!line.empty()) {
                line.pop_back();
                DoorWrite("\b \b");
            }
            continue;
        }
        // Control bytes (a terminal's escape sequences among them) are no text; a full
        // line takes nothing more but ENTER and BACKSPACE.
        if (key < 32 || line.size() >= limit) continue;
        line += static_cast<char>(key);
        DoorWrite(Text::Char(echo == Echo::kMask ? '*' : key));
    }
    DoorWriteLn(Text());
    return line;
}

char Menu(std::string_view prompt, std::string_view keys) {
    auto upper = [](uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; };
    Write(prompt);
    for (;;) {
        uint8_t key = upper(DoorReadKey());
        // No keys: any key will do.
        bool taken = keys.empty();
        for (char k : keys) taken = taken || upper(static_cast<uint8_t>(k)) == key;
        if (!taken) continue;
        if (key >= 32) DoorWrite(Text::Char(key));
        DoorWriteLn(Text());
        return static_cast<char>(key);
    }
}

}  // namespace doorlib
