// Code page 437 on a UTF-8 terminal: what the door sends goes out as the UTF-8 of each
// byte's glyph, and what the caller types comes in as code page 437 bytes, as the sysop's
// typed text does (KeyDecoder). Pure byte work, shared by every kind of line and the key
// decoder; the door itself never sees UTF-8.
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
// control bytes (a smiley, an arrow, the house of 127) also give '?': typed as text they
// must not arrive as ENTER, ESC, a chat's control or a sysop's command key. The one policy
// of the caller's line and the sysop's keys.
uint8_t Cp437ForTyped(char32_t cp);

// UTF-8 typed on a terminal into code page 437 (Cp437ForTyped), for the caller's line and
// the sysop's keys alike. A sequence cut off at the end of one read is kept and joined with
// the next. An invalid byte, or a sequence cut short by a byte that cannot continue it,
// becomes one '?' and costs nothing else: the byte that broke it starts afresh.
class Utf8ToCp437 {
  public:
    // What out must hold for count bytes: one more, for the '?' of a sequence the last
    // call began and this one shows broken.
    static constexpr size_t Room(size_t count) { return count + 1; }

    // Decodes count bytes into out; returns how many bytes it wrote.
    size_t Decode(const uint8_t* bytes, size_t count, uint8_t* out);
    // One byte: writes what it completes into out (at most two bytes: the '?' of a sequence
    // it breaks, then itself or its own '?') and returns how many.
    size_t Feed(uint8_t byte, uint8_t* out);
    // A sequence is begun and waits for its remaining bytes.
    bool Pending() const { return need_ != 0; }
    // The byte would carry the begun sequence on.
    bool Continues(uint8_t byte) const { return need_ != 0 && byte >= lower_ && byte <= upper_; }
    // Gives the begun sequence up as cut short (nothing more came): its '?' into *out, and
    // true; false when none was begun.
    bool Abandon(uint8_t* out);

  private:
    char32_t cp_ = 0;
    uint8_t need_ = 0;      // continuation bytes still to come
    uint8_t lower_ = 0x80;  // the range the next continuation byte must lie in, which
    uint8_t upper_ = 0xBF;  // rules out overlong forms, surrogates and values past U+10FFFF
};

}  // namespace pc::host
