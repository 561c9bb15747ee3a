// What a door and doorwatch say to each other on the door's watch socket (a Unix
// SOCK_SEQPACKET socket, one message a packet). The door sends the cells of its video
// memory, never bytes for a terminal, so nothing a caller or a drop file wrote can reach
// the sysop's terminal as a control sequence; doorwatch sends PC keys.
//
//   doorwatch -> door
//     q                        a line for the list of nodes, answered by i; then the door closes
//     a VER LEN TEXT           attach; TEXT says who watches (user@terminal); one descriptor
//                              may come along: a terminal for the sysop's shell
//     k ASCII SCAN             a key, as the PC keyboard buffer holds it
//     t                        a fresh terminal for the next shell (its descriptor comes along)
//     r                        the whole screen again, please
//     d                        detach
//   door -> doorwatch
//     i VER NODE(2) MIN(2) LEN NAME LEN TITLE LEN HOLDER    the list line
//     w VER NODE(2) ROLE LEN HOLDER                         welcome
//     s FULL CROW CCOL CSHOWN MASK(4) ROWS                  cells: the rows whose bit is
//                                                           set in MASK, 160 bytes each
//     b                        the bell
//     h ROLE LEN HOLDER        who has the keys now
//     x / y                    the shell starts on your terminal / has ended
//     e                        the door has ended
//     n LEN TEXT               refused, and why
//
// Numbers of two bytes are little-endian and signed; texts are at most 255 bytes (code
// page 437 from the door, printable ASCII from doorwatch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::host::watch {

constexpr uint8_t kVersion = 1;
constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kRowBytes = kColumns * 2;
constexpr size_t kMaxMessage = 16 + kRows * kRowBytes;
constexpr size_t kMaxDescription = 64;

enum Kind : uint8_t {
    kQuery = 'q',
    kAttach = 'a',
    kKey = 'k',
    kShellTerminal = 't',
    kRepaint = 'r',
    kDetach = 'd',
    kSummary = 'i',
    kWelcome = 'w',
    kScreen = 's',
    kBell = 'b',
    kHolder = 'h',
    kShellStart = 'x',
    kShellEnd = 'y',
    kEnded = 'e',
    kRefused = 'n',
};

enum Role : uint8_t { kWatching = 0, kKeys = 1 };

// The screen message's fixed part: kind, full, cursor row and column (1-based), shown,
// and the mask of the rows that follow.
constexpr size_t kScreenHeader = 9;

// Builds messages into a buffer of kMaxMessage bytes.
class Writer {
  public:
    explicit Writer(uint8_t* buffer) : buffer_(buffer) {}
    Writer& Byte(uint8_t b);
    Writer& Number(int16_t n);
    Writer& Bytes(const uint8_t* data, size_t count);
    // A length byte and at most 255 bytes of text.
    Writer& Text(const std::string& text);
    size_t Size() const { return size_; }
    const uint8_t* Data() const { return buffer_; }

  private:
    uint8_t* buffer_;
    size_t size_ = 0;
};

// Reads a received message; every read past its end fails and leaves the reader failed.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Byte(uint8_t* b);
    bool Number(int16_t* n);
    bool Text(std::string* text);
    const uint8_t* Rest(size_t count);  // nullptr when fewer bytes are left
    bool Ok() const { return ok_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Sends one message without waiting (MSG_DONTWAIT, no SIGPIPE), with a descriptor when
// fd >= 0. 1 sent, 0 no room now, -1 the peer is gone.
int Send(int socket, const void* data, size_t size, int fd = -1);
// Receives one message without waiting; a descriptor that came along goes to *fd (-1
// when none; more than one are closed). >0 its size, 0 nothing there, -1 end or error.
ssize_t Receive(int socket, uint8_t* buffer, size_t size, int* fd);

// Printable ASCII only, at most kMaxDescription bytes: a peer's words, safe to show.
std::string CleanDescription(const std::string& text);

}  // namespace pc::host::watch
