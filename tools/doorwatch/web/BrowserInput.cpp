// A page's keys, decoded.
#include "tools/doorwatch/web/BrowserInput.h"

#include "platform/Keyboard.h"

namespace doorwatch::web {

// Decodes one page message: checks its size and kind byte, then feeds the other bytes to a key
// decoder made for this call, so no half-read sequence carries over into the next message.
BrowserInput ReadBrowserInput(std::string_view message) {
    BrowserInput input;
    if (message.empty() || message.size() > kMaxBrowserMessage || message[0] != kKeysMessage)
        return input;
    input.understood = true;
    pc::host::KeyDecoder decoder;
    std::vector<pc::host::PcKey> keys;
    for (size_t i = 1; i < message.size(); ++i)
        decoder.Feed(static_cast<uint8_t>(message[i]), keys);
    if (decoder.Pending()) decoder.Timeout(keys);
    for (const pc::host::PcKey& key : keys) {
        // Both must match: a key with this scan code but a character of its own is kept.
        if (key.ascii == 0 && key.scan == pc::scan::kAltD) {
            input.shellRefused = true;
            continue;
        }
        input.keys.push_back(key);
    }
    return input;
}

}  // namespace doorwatch::web
