// The telnet protocol on a caller's socket, through libtelnet: the door answers so that a
// client sends each key at once and passes all 256 byte values both ways.
//
// As the server (a caller the door accepted) it opens the negotiation itself. On a socket
// a BBS passed, the BBS has negotiated already, or carries raw bytes from an SSH or RLogin
// caller: there the door offers nothing, answers what the client asks, takes commands out
// and folds ENTER, and doubles 0xFF on the way out only once the peer has sent a telnet
// command, so a raw stream stays byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct telnet_t;
union telnet_event_t;

namespace pc::host {

class TelnetFilter {
  public:
    // How many decoded data bytes wait for later calls, at most, when a call had no room
    // for them; past it they are dropped.
    static constexpr size_t kHeldLimit = 4096;

    enum class Role : uint8_t { kServer, kPassed };

    explicit TelnetFilter(Role role = Role::kServer);
    ~TelnetFilter();
    TelnetFilter(const TelnetFilter&) = delete;
    TelnetFilter& operator=(const TelnetFilter&) = delete;

    // The server's opening offers: WILL ECHO, WILL SGA, DO SGA, WILL and DO BINARY.
    // Nothing on a passed socket.
    void Start(std::vector<uint8_t>& wire);
    // Bytes from the client into data bytes, at most capacity of them: commands,
    // negotiation and subnegotiations are taken out and answered into reply, a doubled
    // 0xFF becomes one, and the CR LF or CR NUL a client sends for ENTER becomes one CR.
    // Data held from earlier calls comes first.
    size_t Receive(const uint8_t* bytes, size_t count, uint8_t* data, size_t capacity,
                   std::vector<uint8_t>& reply);
    // Decoded data waits for a Receive (of no bytes, if nothing more comes).
    bool Holding() const { return heldCount_ > 0; }
    // Data bytes for the client, 0xFF doubled where the peer speaks telnet.
    void Send(const uint8_t* data, size_t count, std::vector<uint8_t>& wire);
    // The peer has sent a telnet command (always so for the server).
    bool PeerSpeaksTelnet() const { return peerSpeaksTelnet_; }

  private:
    // Where the client's bytes stand in the protocol, as far as the door looks at it.
    enum class State {
        kData,        // plain bytes
        kCommand,     // after IAC
        kOption,      // after IAC WILL, WONT, DO or DONT: the option byte
        kSubOption,   // after IAC SB: the option byte
        kSub,         // inside a subnegotiation
        kSubCommand,  // after IAC inside a subnegotiation
    };
    static constexpr size_t kStageSize = 256;

    static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void Gate(uint8_t byte);
    void Command(uint8_t byte);
    void Stage(uint8_t byte);
    void FlushStaged();
    void TakeHeld();
    void TakeData(const uint8_t* bytes, size_t count);
    void Put(uint8_t byte);

    telnet_t* telnet_ = nullptr;
    Role role_;
    bool peerSpeaksTelnet_;
    State state_ = State::kData;
    // Client bytes on their way to libtelnet.
    uint8_t staged_[kStageSize] = {};
    size_t stagedCount_ = 0;
    // Where the current call's results go.
    uint8_t* data_ = nullptr;
    size_t dataCapacity_ = 0;
    size_t dataCount_ = 0;
    // Where libtelnet's bytes for the client go.
    std::vector<uint8_t>* sendTo_ = nullptr;
    bool afterCr_ = false;
    size_t heldStart_ = 0;
    size_t heldCount_ = 0;
    // Last: a caller's key reads the fields above, and this rarely.
    uint8_t held_[kHeldLimit] = {};
};

}  // namespace pc::host
