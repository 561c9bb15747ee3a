// Telnet through libtelnet. libtelnet keeps the negotiation state (one side's offer and
// the other's answer, without loops); options outside the table below, LINEMODE among
// them, are refused, so the client stays in character-at-a-time mode.
#include "platform/host/TelnetFilter.h"

#include <libtelnet.h>

namespace pc::host {

namespace {

const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetFilter::TelnetFilter() { telnet_ = telnet_init(Options, &TelnetFilter::OnEvent, 0, this); }

TelnetFilter::~TelnetFilter() {
    if (telnet_) telnet_free(telnet_);
}

void TelnetFilter::Start(std::vector<uint8_t>& wire) {
    wire_ = &wire;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    wire_ = nullptr;
}

size_t TelnetFilter::Receive(const uint8_t* bytes, size_t count, uint8_t* data,
                             std::vector<uint8_t>& reply) {
    data_ = data;
    dataCount_ = 0;
    wire_ = &reply;
    telnet_recv(telnet_, reinterpret_cast<const char*>(bytes), count);
    wire_ = nullptr;
    data_ = nullptr;
    return dataCount_;
}

void TelnetFilter::Send(const uint8_t* data, size_t count, std::vector<uint8_t>& wire) {
    wire_ = &wire;
    telnet_send(telnet_, reinterpret_cast<const char*>(data), count);
    wire_ = nullptr;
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
        if (data_) data_[dataCount_++] = byte;
    }
}

void TelnetFilter::OnEvent(telnet_t* telnet, telnet_event_t* event, void* self) {
    (void)telnet;
    TelnetFilter& filter = *static_cast<TelnetFilter*>(self);
    switch (event->type) {
        case TELNET_EV_DATA:
            filter.TakeData(reinterpret_cast<const uint8_t*>(event->data.buffer),
                            event->data.size);
            break;
        case TELNET_EV_SEND:
            if (filter.wire_) {
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(event->data.buffer);
                filter.wire_->insert(filter.wire_->end(), bytes, bytes + event->data.size);
            }
            break;
        default:
            // Commands (BRK, AYT, ...), subnegotiations and protocol errors carry nothing
            // for the door; libtelnet has already answered what needs an answer.
            break;
    }
}

}  // namespace pc::host
