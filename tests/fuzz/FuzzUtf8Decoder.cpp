// Fuzz target: any bytes from a caller's UTF-8 terminal, cut into reads the input chooses,
// through the decoder. A call never writes past its room; the cut does not change what
// comes out, byte by byte (as the sysop's key decoder feeds it) included; every ASCII byte
// comes through in order, so no control byte comes from a glyph; and whatever the door
// sends in code page 437 comes back whole through the encoder and the decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/codec/Utf8Codec.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

using pc::host::Utf8ToCp437;

constexpr uint8_t kGuard = 0xA5;

std::vector<uint8_t> DecodeInReads(const uint8_t* bytes, size_t count, size_t piece) {
    Utf8ToCp437 decoder;
    std::vector<uint8_t> decoded;
    std::vector<uint8_t> out;
    for (size_t at = 0; at < count; at += piece) {
        size_t n = count - at < piece ? count - at : piece;
        out.assign(Utf8ToCp437::Room(n) + 1, kGuard);
        size_t got = decoder.Decode(bytes + at, n, out.data());
        FUZZ_CHECK(got <= Utf8ToCp437::Room(n), "no more bytes than its room");
        FUZZ_CHECK(out[Utf8ToCp437::Room(n)] == kGuard, "nothing written past the room");
        decoded.insert(decoded.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return decoded;
}

// The ASCII bytes other than '?', in order.
std::vector<uint8_t> PlainAscii(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> plain;
    for (uint8_t b : bytes) {
        if (b < 0x80 && b != '?') plain.push_back(b);
    }
    return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t piece = data[0] % 16 + 1;
    const uint8_t* bytes = data + 1;
    size_t count = size - 1;

    std::vector<uint8_t> inPieces = DecodeInReads(bytes, count, piece);
    std::vector<uint8_t> whole = DecodeInReads(bytes, count, count + 1);
    FUZZ_CHECK(inPieces == whole, "a sequence cut between reads is joined");
    Utf8ToCp437 byByte;
    std::vector<uint8_t> fed;
    for (size_t i = 0; i < count; ++i) {
        uint8_t out[2] = {kGuard, kGuard};
        size_t got = byByte.Feed(bytes[i], out);
        FUZZ_CHECK(got <= 2, "a byte completes at most two");
        fed.insert(fed.end(), out, out + got);
        FUZZ_CHECK(byByte.Pending() == (byByte.Continues(0x80) || byByte.Continues(0xBF) ||
                                        byByte.Continues(0x90) || byByte.Continues(0xA0)),
                   "a begun sequence takes some continuation byte");
    }
    FUZZ_CHECK(fed == whole, "byte by byte as in reads");
    FUZZ_CHECK(whole.size() <= count, "never more bytes out than came in");
    std::vector<uint8_t> input(bytes, bytes + count);
    FUZZ_CHECK(PlainAscii(whole) == PlainAscii(input), "every ASCII byte comes through in order");

    std::vector<uint8_t> utf8;
    pc::host::EncodeCp437AsUtf8(bytes, count, utf8);
    FUZZ_CHECK(DecodeInReads(utf8.data(), utf8.size(), piece) == input,
               "the door's bytes come back whole");
    return 0;
}
