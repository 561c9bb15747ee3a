// Code page 437 to UTF-8 and back, on the glyph table of Cp437.cpp.
#include "platform/host/codec/Utf8Codec.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/host/codec/Cp437.h"

namespace pc::host {

namespace {

constexpr uint8_t kUnknown = '?';

// The UTF-8 of the glyphs of 128-255, every one of them at most three bytes.
struct Utf8Glyph {
    uint8_t length = 0;
    uint8_t bytes[3] = {};
};

const std::array<Utf8Glyph, 128>& UpperHalf() {
    static const std::array<Utf8Glyph, 128> table = [] {
        std::array<Utf8Glyph, 128> glyphs{};
        for (int b = 0x80; b < 0x100; ++b) {
            std::string utf8;
            AppendUtf8(utf8, Cp437ToUnicode(static_cast<uint8_t>(b)));
            Utf8Glyph& g = glyphs[b - 0x80];
            g.length = static_cast<uint8_t>(utf8.size());
            for (size_t i = 0; i < utf8.size() && i < 3; ++i)
                g.bytes[i] = static_cast<uint8_t>(utf8[i]);
        }
        return glyphs;
    }();
    return table;
}

struct TypedGlyph {
    char32_t cp;
    uint8_t byte;
};

// The upper half's glyphs in code point order, for a binary search.
const std::array<TypedGlyph, 128>& ByCodePoint() {
    static const std::array<TypedGlyph, 128> table = [] {
        std::array<TypedGlyph, 128> glyphs{};
        for (int b = 0x80; b < 0x100; ++b) {
            glyphs[b - 0x80] = {Cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)};
        }
        std::sort(glyphs.begin(), glyphs.end(),
                  [](const TypedGlyph& a, const TypedGlyph& b) { return a.cp < b.cp; });
        return glyphs;
    }();
    return table;
}

}  // namespace

void EncodeCp437AsUtf8(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out) {
    const std::array<Utf8Glyph, 128>& glyphs = UpperHalf();
    size_t start = out.size();
    out.resize(start + count * 3);
    uint8_t* at = out.data() + start;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b < 0x80) {
            *at++ = b;
            continue;
        }
        const Utf8Glyph& g = glyphs[b - 0x80];
        at[0] = g.bytes[0];
        at[1] = g.bytes[1];
        at[2] = g.bytes[2];
        at += g.length;
    }
    out.resize(static_cast<size_t>(at - out.data()));
}

uint8_t Cp437ForTyped(char32_t cp) {
    if (cp < 0x80) return static_cast<uint8_t>(cp);
    const std::array<TypedGlyph, 128>& glyphs = ByCodePoint();
    auto found = std::lower_bound(glyphs.begin(), glyphs.end(), cp,
                                  [](const TypedGlyph& g, char32_t value) { return g.cp < value; });
    if (found != glyphs.end() && found->cp == cp) return found->byte;
    return kUnknown;
}

size_t Utf8ToCp437::Decode(const uint8_t* bytes, size_t count, uint8_t* out) {
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) written += Feed(bytes[i], out + written);
    return written;
}

bool Utf8ToCp437::Abandon(uint8_t* out) {
    if (need_ == 0) return false;
    need_ = 0;
    lower_ = 0x80;
    upper_ = 0xBF;
    *out = kUnknown;
    return true;
}

size_t Utf8ToCp437::Feed(uint8_t b, uint8_t* out) {
    size_t written = 0;
    if (need_ != 0) {
        if (b >= lower_ && b <= upper_) {
            cp_ = (cp_ << 6) | (b & 0x3F);
            lower_ = 0x80;
            upper_ = 0xBF;
            if (--need_ == 0) out[written++] = Cp437ForTyped(cp_);
            return written;
        }
        // Cut short: the begun sequence is one unknown character, and b starts anew.
        written += Abandon(out) ? 1 : 0;
    }
    if (b < 0x80) {
        out[written++] = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        cp_ = b & 0x1F;
        need_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        cp_ = b & 0x0F;
        need_ = 2;
        if (b == 0xE0) lower_ = 0xA0;  // below is an overlong form
        if (b == 0xED) upper_ = 0x9F;  // above are the surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        cp_ = b & 0x07;
        need_ = 3;
        if (b == 0xF0) lower_ = 0x90;
        if (b == 0xF4) upper_ = 0x8F;  // above is past U+10FFFF
    } else {
        // A continuation byte with nothing before it, C0, C1, or F5-FF.
        out[written++] = kUnknown;
    }
    return written;
}

}  // namespace pc::host
