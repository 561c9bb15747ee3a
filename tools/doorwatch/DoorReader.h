// What a door sends doorwatch, read. Every field is checked and every text made safe to
// show (code page 437 as its glyphs, a sysop's description as printable ASCII); a screen
// only sets cells, which CellScreen draws. So nothing a door sends reaches the sysop's
// terminal but what doorwatch itself draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/doorwatch/CellScreen.h"

namespace doorwatch {

// A door's line for the list (UTF-8 texts).
struct Summary {
    int node = 0;
    int minutes = 0;
    std::string userName, doorTitle, keyHolder;
};
bool ReadSummary(const uint8_t* data, size_t size, Summary* summary);

// The door's first answer to an attach.
struct Answer {
    enum class Kind { kWelcome, kRefused, kUnknown } kind = Kind::kUnknown;
    int node = 0;
    bool keys = false;
    std::string text;  // the holder of the keys, or the reason of a refusal
};
Answer ReadAnswer(const uint8_t* data, size_t size);

// What a door says while attached.
struct News {
    enum class Kind {
        kNothing,  // a message of no use, or one this doorwatch does not know
        kScreen,
        kBell,
        kHolder,
        kShellStart,
        kShellEnd,
        kEnded,
        kRefused,
    } kind = Kind::kNothing;
    bool keys = false;
    std::string text;  // the holder, or the reason
};
// Reads one message; a screen's cells and cursor go to screen.
News ReadNews(const uint8_t* data, size_t size, CellScreen& screen);

}  // namespace doorwatch
