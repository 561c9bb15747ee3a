// The terminal key decoder: one switch over its states, each fed a byte.
#include "platform/host/codec/KeyDecoder.h"

namespace pc::host {

namespace {

// Keys that terminals send as sequences, and their PC scan codes by modifier.
enum class Named : uint8_t {
    // Each enumerator is the row index of its key in kScan, so the two orders must match. F1 to
    // F12 must also stay consecutive, because TildeKey and the Linux console branch of Feed reach
    // them by adding an offset to kF1 or kF6.
    kHome,
    kUp,
    kPgUp,
    kLeft,
    kRight,
    kEnd,
    kDown,
    kPgDn,
    kIns,
    kDel,
    kF1,
    kF2,
    kF3,
    kF4,
    kF5,
    kF6,
    kF7,
    kF8,
    kF9,
    kF10,
    kF11,
    kF12,
};

// The values are the column indexes of kScan. A key carries one modifier at most; ModifierOf
// settles combinations.
enum Modifier : uint8_t { kPlain = 0, kShift = 1, kCtrl = 2, kAlt = 3 };

// clang-format off
constexpr uint8_t kScan[][4] = {
    //  plain shift  ctrl   alt
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69},  // F2
    {0x3D, 0x56, 0x60, 0x6A},  // F3
    {0x3E, 0x57, 0x61, 0x6B},  // F4
    {0x3F, 0x58, 0x62, 0x6C},  // F5
    {0x40, 0x59, 0x63, 0x6D},  // F6
    {0x41, 0x5A, 0x64, 0x6E},  // F7
    {0x42, 0x5B, 0x65, 0x6F},  // F8
    {0x43, 0x5C, 0x66, 0x70},  // F9
    {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
};

// Scan codes of the printable ASCII keys, 20h-7Eh, shifted or not.
constexpr uint8_t kPrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};
// clang-format on

constexpr uint8_t kEsc = 0x1B;

bool IsLetter(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// xterm's modifier parameter (2 = Shift, 3 = Alt, 5 = Ctrl, ...) as the PC table column.
Modifier ModifierOf(int param) {
    // 0 and 1 both mean no modifier, so a missing parameter can be passed as either.
    if (param < 2) return kPlain;
    // The parameter is one more than a bit mask: 1 Shift, 2 Alt, 4 Ctrl. The table has no column
    // for combinations, so Ctrl wins over Alt and Alt over Shift: 6 gives bits 5, Ctrl and Shift,
    // and comes out as kCtrl. A mask with none of these bits, as from 9, counts as plain.
    int bits = param - 1;
    if (bits & 4) return kCtrl;
    if (bits & 2) return kAlt;
    if (bits & 1) return kShift;
    return kPlain;
}

// Character 0 marks a key without text, so the scan code alone identifies it: Ctrl+Left becomes
// {0, 0x73}.
void AddNamed(std::vector<PcKey>& keys, Named key, Modifier mod) {
    keys.push_back({0, kScan[static_cast<int>(key)][mod]});
}

// Case makes no difference here, as both forms of a letter share a scan code: 'a' and 'A' both
// give {0, 0x1E}.
void AddAltLetter(std::vector<PcKey>& keys, uint8_t letter) {
    keys.push_back({0, ScanCodeOf(letter)});
}

// The key of ESC [ n ~ (xterm, vt220, Linux console, rxvt).
bool TildeKey(int n, Named* key) {
    switch (n) {
        case 1:
        case 7: *key = Named::kHome; return true;
        case 2: *key = Named::kIns; return true;
        case 3: *key = Named::kDel; return true;
        case 4:
        case 8: *key = Named::kEnd; return true;
        case 5: *key = Named::kPgUp; return true;
        case 6: *key = Named::kPgDn; return true;
        case 11:
        case 12:
        case 13:
        case 14:
        // The numbers run on without a gap here, so 15 gives kF1 + 4, which is F5.
        case 15: *key = static_cast<Named>(static_cast<int>(Named::kF1) + n - 11); return true;
        case 17:
        case 18:
        case 19:
        case 20:
        // 16 is no key, so the second run counts from 17: 17 is F6 and 21 is F10.
        case 21: *key = static_cast<Named>(static_cast<int>(Named::kF6) + n - 17); return true;
        case 23: *key = Named::kF11; return true;
        case 24: *key = Named::kF12; return true;
        default: return false;
    }
}

// The key of a letter final shared by ESC [ and ESC O (cursor keys, Home/End, F1-F4).
bool LetterKey(uint8_t final, Named* key) {
    switch (final) {
        case 'A': *key = Named::kUp; return true;
        case 'B': *key = Named::kDown; return true;
        case 'C': *key = Named::kRight; return true;
        case 'D': *key = Named::kLeft; return true;
        case 'H': *key = Named::kHome; return true;
        case 'F': *key = Named::kEnd; return true;
        case 'P': *key = Named::kF1; return true;
        case 'Q': *key = Named::kF2; return true;
        case 'R': *key = Named::kF3; return true;
        case 'S': *key = Named::kF4; return true;
        default: return false;
    }
}

}  // namespace

uint8_t ScanCodeOf(uint8_t ascii) {
    switch (ascii) {
        case 0: return 0x03;  // Ctrl+@
        case 8: return 0x0E;
        case 9: return 0x0F;
        case 10:
        case 13: return 0x1C;
        case kEsc: return 0x01;
        default: break;
    }
    // A control code is its key's character less 40h: 3 becomes 'C' (43h), index 23h, scan code
    // 0x2E. Codes 8, 9, 10, 13 and 27 were taken by the switch, so they get the scan codes of
    // Backspace, Tab, Enter and Esc rather than of a letter.
    if (ascii >= 1 && ascii <= 31) return kPrintableScan[ascii + 0x40 - 0x20];  // Ctrl+key
    if (ascii >= 0x20 && ascii <= 0x7E) return kPrintableScan[ascii - 0x20];
    return 0;
}

// Appends what the byte completes, which may be nothing, one key or several; keys already in the
// vector stay. An ESC is held back in kEscape until the next byte or Timeout tells what it was.
void KeyDecoder::Feed(uint8_t byte, std::vector<PcKey>& keys) {
    switch (state_) {
        case State::kGround: Ground(byte, keys); break;
        case State::kEscape: Escape(byte, keys); break;
        case State::kCsi: Csi(byte, keys); break;
        case State::kLinuxFKey:
            // ESC [ [ takes exactly one more byte, so the state ends here whatever that byte is.
            // 'C' gives F3; a byte that is neither A to E nor ESC is dropped.
            state_ = State::kGround;
            if (byte >= 'A' && byte <= 'E') {
                AddNamed(keys, static_cast<Named>(static_cast<int>(Named::kF1) + byte - 'A'),
                         kPlain);
            } else if (byte == kEsc) {
                state_ = State::kEscape;
            }
            break;
        case State::kSs3: Ss3(byte, keys); break;
        case State::kUtf8: Utf8(byte, keys); break;
    }
}

// Settles what is pending when no further byte is to be waited for. Without it a lone Esc key
// would stay held until the next key was pressed.
void KeyDecoder::Timeout(std::vector<PcKey>& keys) {
    switch (state_) {
        case State::kGround: break;
        case State::kEscape: keys.push_back({kEsc, ScanCodeOf(kEsc)}); break;
        case State::kCsi:
            // ESC and [ typed by hand; a half-received sequence is dropped.
            if (!sequenceStarted_) {
                keys.push_back({kEsc, ScanCodeOf(kEsc)});
                keys.push_back({'[', ScanCodeOf('[')});
            }
            break;
        case State::kLinuxFKey: break;
        case State::kSs3:
            // Escape takes 'O' as the start of a sequence, so Alt+O can be recognised only here,
            // when nothing followed it.
            if (!sequenceStarted_) AddAltLetter(keys, 'O');
            break;
        case State::kUtf8: {
            uint8_t unknown = 0;
            if (utf8_.Abandon(&unknown)) keys.push_back({unknown, 0});
            break;
        }
    }
    // Every state ends in kGround, so a second Timeout in a row adds nothing.
    state_ = State::kGround;
}

// Expects state_ to be kGround already: the paths for ASCII and DEL leave it alone, so callers
// coming from another state must reset it first.
void KeyDecoder::Ground(uint8_t byte, std::vector<PcKey>& keys) {
    switch (byte) {
        case kEsc: state_ = State::kEscape; return;
        case 0x7F: keys.push_back({8, ScanCodeOf(8)}); return;  // DEL is the backspace key
        default: break;
    }
    if (byte < 0x80) {
        keys.push_back({byte, ScanCodeOf(byte)});
        return;
    }
    Text(byte, keys);
}

// A byte of UTF-8 text: what it completes is typed text, with no scan code.
void KeyDecoder::Text(uint8_t byte, std::vector<PcKey>& keys) {
    uint8_t text[2];
    size_t count = utf8_.Feed(byte, text);
    for (size_t i = 0; i < count; ++i) keys.push_back({text[i], 0});
    // The state follows the UTF-8 decoder, so the next byte goes to Utf8 while a character is
    // incomplete and to Ground otherwise.
    state_ = utf8_.Pending() ? State::kUtf8 : State::kGround;
}

void KeyDecoder::Escape(uint8_t byte, std::vector<PcKey>& keys) {
    switch (byte) {
        case '[': StartSequence(State::kCsi); return;
        case 'O': StartSequence(State::kSs3); return;
        // The first ESC is now known to be a key of its own; the second is held in its place, as
        // it may start a sequence.
        case kEsc: keys.push_back({kEsc, ScanCodeOf(kEsc)}); return;  // stays in kEscape
        default: break;
    }
    state_ = State::kGround;
    // Terminals send Alt+letter as ESC and the letter. 'O' never gets this far, being taken above.
    if (IsLetter(byte)) {
        AddAltLetter(keys, byte);
        return;
    }
    // Not a sequence, so both bytes count: ESC 1 gives the Esc key and then '1'.
    keys.push_back({kEsc, ScanCodeOf(kEsc)});
    Ground(byte, keys);
}

// Clears what the last sequence left behind; without this an old modifier could leak into the next
// key.
void KeyDecoder::StartSequence(State state) {
    state_ = state;
    paramCount_ = 0;
    for (int& p : params_) p = 0;
    sequenceJunk_ = false;
    sequenceStarted_ = false;
}

void KeyDecoder::AddParamDigit(uint8_t digit) {
    if (paramCount_ == 0) paramCount_ = 1;
    int& p = params_[paramCount_ - 1];
    // The limit stops the number at 99999 at most, so a long run of digits cannot overflow the
    // int; further digits are ignored.
    if (p < 10000) p = p * 10 + (digit - '0');
}

int KeyDecoder::Param(int index, int fallback) const {
    // An explicit 0 counts as left out, as does an empty parameter between semicolons.
    if (index >= paramCount_ || params_[index] == 0) return fallback;
    return params_[index];
}

void KeyDecoder::Csi(uint8_t byte, std::vector<PcKey>& keys) {
    if (byte == '[' && !sequenceStarted_) {
        state_ = State::kLinuxFKey;
        return;
    }
    if (byte >= '0' && byte <= '9') {
        sequenceStarted_ = true;
        AddParamDigit(byte);
        return;
    }
    if (byte == ';') {
        sequenceStarted_ = true;
        // A leading ';' leaves the first parameter empty, so in ESC [ ; 5 A the 5 lands in the
        // second and gives Ctrl+Up.
        if (paramCount_ == 0) paramCount_ = 1;
        if (paramCount_ < kMaxParams) {
            ++paramCount_;
        } else {
            // Too many parameters spoil the sequence, but it is still read to its end.
            sequenceJunk_ = true;
        }
        return;
    }
    if (byte >= 0x20 && byte <= 0x3F) {  // private markers and intermediates: not a key
        sequenceStarted_ = true;
        sequenceJunk_ = true;
        return;
    }
    state_ = State::kGround;
    if (byte >= 0x40 && byte <= 0x7E) {
        // A spoiled sequence ends at its final byte without a key, so ESC [ ? 1 h does not type an
        // 'h'.
        if (!sequenceJunk_) CsiFinal(byte, keys);
        return;
    }
    // Anything else breaks the sequence off and counts on its own.
    if (byte == kEsc) {
        state_ = State::kEscape;
        return;
    }
    Ground(byte, keys);
}

void KeyDecoder::CsiFinal(uint8_t final, std::vector<PcKey>& keys) {
    Named key;
    switch (final) {
        case '~':
        case '^':  // rxvt: with Ctrl
        case '$':  // rxvt: with Shift
            if (!TildeKey(Param(0, 0), &key)) return;
            AddNamed(keys, key,
                     final == '^'   ? kCtrl
                     : final == '$' ? kShift
                                    : ModifierOf(Param(1, 1)));
            return;
        case 'Z': keys.push_back({0, 0x0F}); return;  // Shift+Tab
        default: break;
    }
    // The first parameter is ignored here: ESC [ 1 ; 5 C is Ctrl+Right (0x74), and a bare ESC [ C
    // falls back to modifier 1, plain Right (0x4D).
    if (LetterKey(final, &key)) AddNamed(keys, key, ModifierOf(Param(1, 1)));
}

void KeyDecoder::Ss3(uint8_t byte, std::vector<PcKey>& keys) {
    if (byte >= '0' && byte <= '9') {  // a modifier, as some terminals send ESC O 5 P
        sequenceStarted_ = true;
        // The digits go into the second parameter, where Param(1, 1) looks for the modifier, so
        // ESC O 5 P gives Ctrl+F1 (0x5E).
        if (paramCount_ == 0) paramCount_ = 2;
        int& p = params_[1];
        if (p < 10000) p = p * 10 + (byte - '0');
        return;
    }
    state_ = State::kGround;
    Named key;
    if (LetterKey(byte, &key)) {
        AddNamed(keys, key, ModifierOf(Param(1, 1)));
        return;
    }
    // The keypad in application mode.
    switch (byte) {
        case 'M': keys.push_back({13, ScanCodeOf(13)}); return;
        // The keypad keys have scan codes of their own, so ScanCodeOf is no use here: it would
        // give '*' the main keyboard's 0x09.
        case 'j': keys.push_back({'*', 0x37}); return;
        case 'k': keys.push_back({'+', 0x4E}); return;
        case 'm': keys.push_back({'-', 0x4A}); return;
        case 'n': keys.push_back({'.', 0x53}); return;
        case 'o': keys.push_back({'/', 0x35}); return;
        default: break;
    }
    if (byte >= 'p' && byte <= 'y') {
        static constexpr uint8_t kKeypadScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                    0x4C, 0x4D, 0x47, 0x48, 0x49};
        // 'p' to 'y' stand for the digits 0 to 9: 'u' is '5' with scan code 0x4C.
        keys.push_back({static_cast<uint8_t>('0' + byte - 'p'), kKeypadScan[byte - 'p']});
        return;
    }
    if (byte == kEsc) {
        state_ = State::kEscape;
        return;
    }
    // Control and UTF-8 bytes count on their own; any other byte is taken as an unknown final and
    // dropped.
    if (byte < 0x20 || byte >= 0x80) Ground(byte, keys);
}

void KeyDecoder::Utf8(uint8_t byte, std::vector<PcKey>& keys) {
    if (utf8_.Continues(byte)) {
        Text(byte, keys);
        return;
    }
    // Cut short: one '?', and the byte counts on its own (an ESC starts a sequence).
    uint8_t unknown = 0;
    if (utf8_.Abandon(&unknown)) keys.push_back({unknown, 0});
    // Must come before Ground, which would otherwise leave an ASCII byte's successor to be read in
    // kUtf8.
    state_ = State::kGround;
    Ground(byte, keys);
}

}  // namespace pc::host
