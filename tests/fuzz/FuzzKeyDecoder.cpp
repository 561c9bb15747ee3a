// Fuzz target: any bytes from the sysop's terminal through the key decoder. The first
// byte says after how many bytes the escape delay passes (0: only at the end). A printable
// character typed between sequences is its own key, every extended key has a scan code,
// and once the delay has passed nothing is left held.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/codec/KeyDecoder.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

void CheckKeys(const std::vector<pc::host::PcKey>& keys, size_t from) {
    for (size_t i = from; i < keys.size(); ++i) {
        FUZZ_CHECK(keys[i].ascii != 0 || keys[i].scan != 0, "an extended key has a scan code");
    }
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
    return 0;
}
