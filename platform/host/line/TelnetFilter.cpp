// Telnet through libtelnet. libtelnet keeps the negotiation state (one side's offer and
// the other's answer, without loops) and is given whole negotiations only, never data;
// options outside the table below, LINEMODE and both kinds of compression among them, are
// refused, so the client stays in character-at-a-time mode and sends plain bytes.
//
// The framing of the client's bytes is done here, so that a raw stream's bytes stay whole
// until its peer shows telnet, and an IAC before a byte that is no command stays data (a
// raw caller's 0xFF and the key after it; libtelnet would take both for a command).
// Subnegotiations never reach libtelnet. None of the door's options has one, so whatever
// a client sends is unasked for, and it is dropped whole here however long it runs:
// libtelnet would start inflating what follows an IAC SB COMPRESS2 IAC SE whatever was
// negotiated (one read then decodes to far more data than was read), and it hands the
// rest of a subnegotiation longer than its buffer on as data.
#include "platform/host/line/TelnetFilter.h"

#include <libtelnet.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace pc::host {

namespace {

const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

const uint8_t kIac = TELNET_IAC;
// SE, the lowest of the command bytes; below it, a byte after IAC is no command.
const uint8_t kFirstCommand = TELNET_SE;

bool IsNegotiation(uint8_t byte) {
    return byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO || byte == TELNET_DONT;
}

}  // namespace

TelnetFilter::TelnetFilter(Role role) : role_(role), peerSpeaksTelnet_(role == Role::kServer) {
    telnet_ = telnet_init(Options, &TelnetFilter::OnEvent, 0, this);
}

TelnetFilter::~TelnetFilter() {
    if (telnet_) telnet_free(telnet_);
}

void TelnetFilter::Start(std::vector<uint8_t>& wire) {
    if (role_ == Role::kPassed) return;
    sendTo_ = &wire;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    sendTo_ = nullptr;
}

size_t TelnetFilter::Receive(const uint8_t* bytes, size_t count, uint8_t* data, size_t capacity,
                             std::vector<uint8_t>& reply, uint64_t nowMillis) {
    data_ = data;
    dataCapacity_ = capacity;
    dataCount_ = 0;
    sendTo_ = &reply;
    nowMillis_ = nowMillis;
    TakeHeld();
    // Plain bytes with no command among them, what a caller's typing is, go straight to
    // the door (ENTER folded).
    if (count > 0 && state_ == State::kData && std::memchr(bytes, kIac, count) == nullptr) {
        TakeData(bytes, count);
    } else {
        for (size_t i = 0; i < count; ++i) Step(bytes[i]);
    }
    sendTo_ = nullptr;
    data_ = nullptr;
    return dataCount_;
}

int TelnetFilter::MillisToGiveUp(uint64_t nowMillis) const {
    if (unprovenCount_ == 0) return -1;
    if (nowMillis >= giveUpAtMillis_) return 0;
    return static_cast<int>(std::min<uint64_t>(giveUpAtMillis_ - nowMillis, INT_MAX));
}

void TelnetFilter::GiveUp() {
    if (unprovenCount_ > 0) ReleaseUnproven();
}

void TelnetFilter::Send(const uint8_t* data, size_t count, std::vector<uint8_t>& wire) {
    if (!peerSpeaksTelnet_) {
        wire.insert(wire.end(), data, data + count);
        return;
    }
    sendTo_ = &wire;
    telnet_send(telnet_, reinterpret_cast<const char*>(data), count);
    sendTo_ = nullptr;
}

// One client byte. Before the peer has shown telnet, the bytes from an IAC on are kept as
// they came until they make a whole command or turn out to be none.
void TelnetFilter::Step(uint8_t byte) {
    if (!peerSpeaksTelnet_ && (state_ != State::kData || byte == kIac)) {
        if (unprovenCount_ == 0) giveUpAtMillis_ = nowMillis_ + kUnprovenMillis;
        unproven_[unprovenCount_++] = byte;
    }
    switch (state_) {
        case State::kData:
            if (byte == kIac)
                state_ = State::kCommand;
            else
                TakeData(&byte, 1);
            break;
        case State::kCommand: Command(byte); break;
        case State::kOption: {
            Proven();
            state_ = State::kData;
            const char negotiation[3] = {static_cast<char>(kIac), static_cast<char>(verb_),
                                         static_cast<char>(byte)};
            telnet_recv(telnet_, negotiation, sizeof negotiation);
            break;
        }
        case State::kSubOption: state_ = State::kSub; break;
        case State::kSub:
            if (byte == kIac) state_ = State::kSubCommand;
            break;
        case State::kSubCommand:
            if (byte == TELNET_SE) {
                Proven();
                state_ = State::kData;
            } else if (byte == kIac || byte < kFirstCommand) {
                // A doubled 0xFF inside, or no command: still inside.
                state_ = State::kSub;
            } else {
                // Cut short by a command, which counts as one.
                Command(byte);
            }
            break;
    }
    if (unprovenCount_ == kUnprovenLimit) ReleaseUnproven();
}

// The byte after an IAC. A raw stream may carry any byte after a 0xFF; only a command
// shows telnet. An SE that ends no subnegotiation is none.
void TelnetFilter::Command(uint8_t byte) {
    state_ = State::kData;
    if (!peerSpeaksTelnet_ && (byte == kIac || byte < kFirstCommand || byte == TELNET_SE)) {
        ReleaseUnproven();
        return;
    }
    if (byte == kIac) {
        TakeData(&kIac, 1);  // a doubled 0xFF
    } else if (byte < kFirstCommand) {
        // No command: the IAC was data, and so is the byte.
        TakeData(&kIac, 1);
        TakeData(&byte, 1);
    } else if (byte == TELNET_SB) {
        state_ = State::kSubOption;
    } else if (IsNegotiation(byte)) {
        verb_ = byte;
        state_ = State::kOption;
    } else {
        // A one-byte command (NOP, BRK, AYT, ...): nothing for the door.
        Proven();
    }
}

void TelnetFilter::Proven() {
    peerSpeaksTelnet_ = true;
    unprovenCount_ = 0;
}

void TelnetFilter::ReleaseUnproven() {
    size_t count = unprovenCount_;
    unprovenCount_ = 0;
    state_ = State::kData;
    TakeData(unproven_, count);
}

void TelnetFilter::TakeHeld() {
    size_t count = std::min(heldCount_, dataCapacity_);
    if (count == 0) return;
    std::memcpy(data_, held_ + heldStart_, count);
    dataCount_ = count;
    heldStart_ += count;
    heldCount_ -= count;
    if (heldCount_ == 0) heldStart_ = 0;
}

// Clients send ENTER as CR LF or CR NUL; the door wants one CR, not CR and a second key.
void TelnetFilter::TakeData(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = bytes[i];
        if (afterCr_ && (byte == '\n' || byte == 0)) {
            afterCr_ = false;
            continue;
        }
        afterCr_ = byte == '\r';
        Put(byte);
    }
}

// Into the caller's buffer while it has room and nothing waits before it, else held.
void TelnetFilter::Put(uint8_t byte) {
    if (data_ && heldCount_ == 0 && dataCount_ < dataCapacity_) {
        data_[dataCount_++] = byte;
        return;
    }
    if (heldCount_ == kHeldLimit) return;
    if (heldStart_ + heldCount_ == kHeldLimit) {
        std::memmove(held_, held_ + heldStart_, heldCount_);
        heldStart_ = 0;
    }
    held_[heldStart_ + heldCount_++] = byte;
}

void TelnetFilter::OnEvent(telnet_t* telnet, telnet_event_t* event, void* self) {
    (void)telnet;
    TelnetFilter& filter = *static_cast<TelnetFilter*>(self);
    if (event->type != TELNET_EV_SEND || filter.sendTo_ == nullptr) {
        // Given negotiations only, libtelnet has nothing else for the door: the events of
        // an agreement, or of a protocol error, carry no data.
        return;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(event->data.buffer);
    filter.sendTo_->insert(filter.sendTo_->end(), bytes, bytes + event->data.size);
}

}  // namespace pc::host
