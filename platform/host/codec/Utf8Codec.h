// Code page 437 on a caller's UTF-8 terminal: what the door sends goes out as the UTF-8 of
// each byte's glyph, and what the caller types comes in as code page 437 bytes. Pure byte
// work, shared by every kind of line; the door itself never sees UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc::host {

// Appends bytes for a UTF-8 terminal: 0-127 (text, control bytes and with them every
// escape sequence the door sends) unchanged, 128-255 as the UTF-8 of their glyph.
void EncodeCp437AsUtf8(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out);

// The code page 437 byte for a character typed on a UTF-8 terminal: ASCII as itself, a
// glyph of the upper half as its byte, anything else '?'. The glyphs the PC shows for
// control bytes (a smiley, an arrow) also give '?': typed as text they must not arrive
// as ENTER or ESC.
uint8_t Cp437ForTyped(char32_t cp);

// UTF-8 from the caller into code page 437. A sequence cut off at the end of one read is
// kept and joined with the next. An invalid byte, or a sequence cut short by a byte that
// cannot continue it, becomes one '?' and costs nothing else: the byte that broke it
// starts afresh.
class Utf8ToCp437 {
  public:
    // What out must hold for count bytes: one more, for the '?' of a sequence the last
    // call began and this one shows broken.
    static constexpr size_t Room(size_t count) { return count + 1; }

    // Decodes count bytes into out; returns how many bytes it wrote.
    size_t Decode(const uint8_t* bytes, size_t count, uint8_t* out);
    // A sequence is begun and waits for its remaining bytes.
    bool Pending() const { return need_ != 0; }

  private:
    char32_t cp_ = 0;
    uint8_t need_ = 0;      // continuation bytes still to come
    uint8_t lower_ = 0x80;  // the range the next continuation byte must lie in, which
    uint8_t upper_ = 0xBF;  // rules out overlong forms, surrogates and values past U+10FFFF
};

}  // namespace pc::host
