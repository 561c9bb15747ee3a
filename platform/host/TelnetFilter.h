// The telnet protocol on a caller's socket, through libtelnet: the door answers so that a
// client sends each key at once and passes all 256 byte values both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct telnet_t;
union telnet_event_t;

namespace pc::host {

class TelnetFilter {
public:
    TelnetFilter();
    ~TelnetFilter();
    TelnetFilter(const TelnetFilter&) = delete;
    TelnetFilter& operator=(const TelnetFilter&) = delete;

    // The server's opening offers: WILL ECHO, WILL SGA, DO SGA, WILL and DO BINARY.
    void Start(std::vector<uint8_t>& wire);
    // Bytes from the client into data bytes (at most count): commands and negotiation are
    // taken out and answered into reply, a doubled 0xFF becomes one, and the CR LF or
    // CR NUL a client sends for ENTER becomes one CR.
    size_t Receive(const uint8_t* bytes, size_t count, uint8_t* data,
                   std::vector<uint8_t>& reply);
    // Data bytes for the client, 0xFF doubled.
    void Send(const uint8_t* data, size_t count, std::vector<uint8_t>& wire);

private:
    static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void TakeData(const uint8_t* bytes, size_t count);

    telnet_t* telnet_ = nullptr;
    // Where the current call's results go.
    uint8_t* data_ = nullptr;
    size_t dataCount_ = 0;
    std::vector<uint8_t>* wire_ = nullptr;
    bool afterCr_ = false;
};

}  // namespace pc::host
