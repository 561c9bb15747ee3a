// Text: the door's string, a length-prefixed run of at most 255 code page 437 bytes.
// Assignment and concatenation keep the first 255 bytes, as the DOS strings it stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class Text {
  public:
    static constexpr int kMaxLength = 255;

    Text() = default;
    Text(const char* s) { Assign(reinterpret_cast<const uint8_t*>(s), std::strlen(s)); }
    Text(const char* s, size_t n) { Assign(reinterpret_cast<const uint8_t*>(s), n); }
    Text(const uint8_t* s, size_t n) { Assign(s, n); }
    explicit Text(std::string_view s) {
        Assign(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }

    static Text Char(uint8_t c) { return Text(&c, 1); }
    static Text Repeat(uint8_t c, int count) {
        Text t;
        for (int i = 0; i < count && t.length_ < kMaxLength; ++i) t.data_[t.length_++] = c;
        return t;
    }

    int Length() const { return length_; }
    bool Empty() const { return length_ == 0; }
    const uint8_t* Data() const { return data_; }
    // 0-based, as C++ indexes; the door's documents count positions from 1.
    uint8_t operator[](int i) const { return data_[i]; }
    uint8_t& operator[](int i) { return data_[i]; }
    uint8_t Last() const { return length_ ? data_[length_ - 1] : 0; }

    Text& operator+=(const Text& other) {
        Append(other.data_, other.length_);
        return *this;
    }
    Text& operator+=(uint8_t c) {
        Append(&c, 1);
        return *this;
    }
    friend Text operator+(Text a, const Text& b) { return a += b; }
    friend Text operator+(Text a, const char* b) { return a += Text(b); }
    friend Text operator+(const char* a, const Text& b) { return Text(a) += b; }

    bool operator==(const Text& o) const {
        return length_ == o.length_ && std::memcmp(data_, o.data_, length_) == 0;
    }
    bool operator!=(const Text& o) const { return !(*this == o); }

    // Bytes from 0-based pos, at most count of them.
    Text Sub(int pos, int count) const {
        if (pos < 0) pos = 0;
        if (pos >= length_ || count <= 0) return Text();
        if (count > length_ - pos) count = length_ - pos;
        return Text(data_ + pos, static_cast<size_t>(count));
    }
    void Erase(int pos, int count) {
        if (pos < 0 || pos >= length_ || count <= 0) return;
        if (count > length_ - pos) count = length_ - pos;
        std::memmove(data_ + pos, data_ + pos + count, static_cast<size_t>(length_ - pos - count));
        length_ = static_cast<uint8_t>(length_ - count);
    }
    void Truncate(int length) {
        if (length >= 0 && length < length_) length_ = static_cast<uint8_t>(length);
    }

    std::string_view View() const {
        return std::string_view(reinterpret_cast<const char*>(data_), length_);
    }
    std::string Str() const { return std::string(View()); }

  private:
    void Assign(const uint8_t* s, size_t n) {
        length_ = 0;
        Append(s, n);
    }
    void Append(const uint8_t* s, size_t n) {
        size_t room = static_cast<size_t>(kMaxLength - length_);
        if (n > room) n = room;
        std::memmove(data_ + length_, s, n);
        length_ = static_cast<uint8_t>(length_ + n);
    }

    uint8_t length_ = 0;
    uint8_t data_[kMaxLength] = {};
};

// Decimal digits of v with a leading minus sign when negative, no padding.
inline Text DecimalText(int32_t v) {
    char buf[16];
    int n = 0;
    int64_t x = v;
    bool negative = x < 0;
    if (negative) x = -x;
    char digits[12];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + x % 10);
        x /= 10;
    } while (x != 0);
    if (negative) buf[n++] = '-';
    while (d > 0) buf[n++] = digits[--d];
    return Text(buf, static_cast<size_t>(n));
}
