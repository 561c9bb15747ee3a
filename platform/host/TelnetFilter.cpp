// Telnet through libtelnet. libtelnet keeps the negotiation state (one side's offer and
// the other's answer, without loops); options outside the table below, LINEMODE and both
// kinds of compression among them, are refused, so the client stays in
// character-at-a-time mode and sends plain bytes.
//
// Subnegotiations never reach libtelnet. None of the door's options has one, so whatever
// a client sends is unasked for, and it is dropped whole here however long it runs:
// libtelnet would start inflating what follows an IAC SB COMPRESS2 IAC SE whatever was
// negotiated (one read then decodes to far more data than was read), and it hands the
// rest of a subnegotiation longer than its buffer on as data.
#include "platform/host/TelnetFilter.h"

#include <libtelnet.h>

#include <algorithm>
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
                             std::vector<uint8_t>& reply) {
    data_ = data;
    dataCapacity_ = capacity;
    dataCount_ = 0;
    sendTo_ = &reply;
    TakeHeld();
    // Plain bytes with no command among them, what a caller's typing is: libtelnet would
    // hand them on as they are, so they go straight to the door (ENTER folded).
    if (count > 0 && state_ == State::kData && stagedCount_ == 0 &&
        std::memchr(bytes, kIac, count) == nullptr) {
        TakeData(bytes, count);
    } else {
        for (size_t i = 0; i < count; ++i) Gate(bytes[i]);
        FlushStaged();
    }
    sendTo_ = nullptr;
    data_ = nullptr;
    return dataCount_;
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

// One client byte: staged for libtelnet, or dropped with the subnegotiation it is in.
void TelnetFilter::Gate(uint8_t byte) {
    switch (state_) {
        case State::kData:
            // The IAC waits until the next byte tells whether a subnegotiation starts.
            if (byte == kIac)
                state_ = State::kCommand;
            else
                Stage(byte);
            break;
        case State::kCommand: Command(byte); break;
        case State::kOption:
            Stage(byte);
            state_ = State::kData;
            break;
        case State::kSubOption: state_ = State::kSub; break;
        case State::kSub:
            if (byte == kIac) state_ = State::kSubCommand;
            break;
        case State::kSubCommand:
            if (byte == TELNET_SE)
                state_ = State::kData;
            else if (byte == kIac)  // a doubled 0xFF inside
                state_ = State::kSub;
            else  // cut short by a command, which counts as one
                Command(byte);
            break;
    }
}

// The byte after an IAC. Anything but a second IAC (a doubled 0xFF, which a raw stream may
// carry) shows the peer speaks telnet.
void TelnetFilter::Command(uint8_t byte) {
    if (byte != kIac) peerSpeaksTelnet_ = true;
    if (byte == TELNET_SB) {
        state_ = State::kSubOption;
        return;
    }
    Stage(kIac);
    Stage(byte);
    state_ = IsNegotiation(byte) ? State::kOption : State::kData;
}

void TelnetFilter::Stage(uint8_t byte) {
    if (stagedCount_ == kStageSize) FlushStaged();
    staged_[stagedCount_++] = byte;
}

void TelnetFilter::FlushStaged() {
    if (stagedCount_ == 0) return;
    size_t count = stagedCount_;
    stagedCount_ = 0;
    telnet_recv(telnet_, reinterpret_cast<const char*>(staged_), count);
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
    switch (event->type) {
        case TELNET_EV_DATA:
            filter.TakeData(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
            break;
        case TELNET_EV_SEND:
            if (filter.sendTo_) {
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(event->data.buffer);
                filter.sendTo_->insert(filter.sendTo_->end(), bytes, bytes + event->data.size);
            }
            break;
        default:
            // Commands (BRK, AYT, ...) and protocol errors carry nothing for the door;
            // libtelnet has already answered what needs an answer.
            break;
    }
}

}  // namespace pc::host
