// Fuzz target: any bytes from the sysop's terminal through the key decoder. The first
// byte says after how many bytes the escape delay passes (0: only at the end). A printable
// character typed between sequences is its own key, every extended key has a scan code,
// once the delay has passed nothing is left held, no control key comes but from a control
// byte typed, and text (no ESC, no DEL, the delay only at the end) gives the very bytes a
// caller's line decodes from it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/codec/KeyDecoder.h"
#include "platform/host/codec/Utf8Codec.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

void CheckKeys(const std::vector<pc::host::PcKey>& keys, size_t from) {
    for (size_t i = from; i < keys.size(); ++i) {
        FUZZ_CHECK(keys[i].ascii != 0 || keys[i].scan != 0, "an extended key has a scan code");
    }
}

bool IsControl(uint8_t c) {
    return c < 0x20 || c == 0x7F;
}

// The caller's line's reading of the same bytes, with what it still holds given up as the
// key decoder's delay gives it up.
std::vector<uint8_t> AsACallersLine(const uint8_t* bytes, size_t count) {
    pc::host::Utf8ToCp437 decoder;
    std::vector<uint8_t> out(pc::host::Utf8ToCp437::Room(count) + 1);
    size_t n = decoder.Decode(bytes, count, out.data());
    if (decoder.Abandon(out.data() + n)) ++n;
    out.resize(n);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t delayEvery = data[0];
    pc::host::KeyDecoder decoder;
    std::vector<pc::host::PcKey> keys;
    for (size_t i = 1; i < size; ++i) {
        uint8_t byte = data[i];
        bool between = !decoder.Pending();
        size_t before = keys.size();
        decoder.Feed(byte, keys);
        if (between && byte >= 0x20 && byte < 0x7F) {
            FUZZ_CHECK(keys.size() == before + 1 && keys.back().ascii == byte &&
                           keys.back().scan == pc::host::ScanCodeOf(byte),
                       "a printable character is its own key");
        }
        FUZZ_CHECK(keys.size() - before <= 4, "one byte completes only a few keys");
        CheckKeys(keys, before);
        if (delayEvery != 0 && i % delayEvery == 0 && decoder.Pending()) {
            before = keys.size();
            decoder.Timeout(keys);
            CheckKeys(keys, before);
            FUZZ_CHECK(!decoder.Pending(), "the escape delay resolves what is held");
        }
    }
    decoder.Timeout(keys);
    FUZZ_CHECK(!decoder.Pending(), "the escape delay resolves what is held");
    CheckKeys(keys, 0);
    FUZZ_CHECK(keys.size() <= 2 * size, "keys stay in proportion to the bytes");

    size_t controlsTyped = 0, controlKeys = 0;
    bool text = delayEvery == 0;
    for (size_t i = 1; i < size; ++i) {
        if (IsControl(data[i])) ++controlsTyped;
        if (data[i] == 0x1B || data[i] == 0x7F) text = false;
    }
    for (const pc::host::PcKey& key : keys) {
        if (key.ascii != 0 && IsControl(key.ascii)) ++controlKeys;
    }
    FUZZ_CHECK(controlKeys <= controlsTyped, "a control key only from a control byte typed");
    if (text) {
        std::vector<uint8_t> typed;
        for (const pc::host::PcKey& key : keys) typed.push_back(key.ascii);
        FUZZ_CHECK(typed == AsACallersLine(data + 1, size - 1),
                   "the sysop's text is the caller's, byte for byte");
    }
    return 0;
}
