// What a node's page sends: the bytes its terminal makes for each key the sysop presses
// (xterm's sequences and UTF-8 text, one key or one paste a message), read by the same
// key decoder as doorwatch's terminal, so the browser's keys are the terminal's. ALT+D is
// dropped: the sysop's shell needs a terminal the browser has not got.
#pragma once

#include <string_view>
#include <vector>

#include "platform/host/codec/KeyDecoder.h"

namespace doorwatch::web {

// The message kinds a page sends; the first byte of each.
constexpr char kKeysMessage = 'k';

// A page sends at most this much in one message; more is refused unread.
constexpr size_t kMaxBrowserMessage = 4096;

struct BrowserInput {
    bool understood = false;  // a message of a kind this doorwatch knows
    std::vector<pc::host::PcKey> keys;
    bool shellRefused = false;  // it held an ALT+D, which was dropped
};

// Reads one message. A message is whole: a sequence it leaves unfinished (a lone ESC) ends
// with it, as the terminal's escape delay would end it.
BrowserInput ReadBrowserInput(std::string_view message);

}  // namespace doorwatch::web
