// The telnet protocol on a caller's socket, through libtelnet: the door answers so that a
// client sends each key at once and passes all 256 byte values both ways.
//
// As the server (a caller the door accepted) it opens the negotiation itself. On a socket
// a BBS passed, the BBS has negotiated already, or carries raw bytes from an SSH or RLogin
// caller: there the door offers nothing and takes the stream for raw until the peer sends a
// whole telnet command (a negotiation, a subnegotiation to its IAC SE, or IAC and a
// one-byte command). Until then every byte the peer sends is the caller's, a doubled 0xFF
// as two, and the door's 0xFF goes out as it is; from then on the door answers, takes
// commands out and doubles 0xFF. On either, an IAC followed by a byte that is no command
// (below 240) is data, both bytes.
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
    // Before the peer has shown telnet, what an IAC starts waits to be a whole command: at
    // most this many bytes, and this long from its IAC if the wire then has nothing more
    // to finish it (the line calls GiveUp); then it is the caller's bytes. A telnet peer
    // sends a command in one write, which arrives together or within a round trip.
    static constexpr size_t kUnprovenLimit = 512;
    static constexpr int kUnprovenMillis = 500;

    enum class Role : uint8_t { kServer, kPassed };

    explicit TelnetFilter(Role role = Role::kServer);
    ~TelnetFilter();
    TelnetFilter(const TelnetFilter&) = delete;
    TelnetFilter& operator=(const TelnetFilter&) = delete;

    // The server's opening offers: WILL ECHO, WILL SGA, DO SGA, WILL and DO BINARY.
    // Nothing on a passed socket.
    void Start(std::vector<uint8_t>& wire);
    // Bytes from the client, received at nowMillis (CLOCK_MONOTONIC), into data bytes, at
    // most capacity of them: commands, negotiation and subnegotiations are taken out and
    // answered into reply, a doubled 0xFF becomes one (where the peer speaks telnet), and
    // the CR LF or CR NUL a client sends for ENTER becomes one CR. Data held from earlier
    // calls comes first. Bytes continue what an earlier call left unfinished, however late
    // they come.
    size_t Receive(const uint8_t* bytes, size_t count, uint8_t* data, size_t capacity,
                   std::vector<uint8_t>& reply, uint64_t nowMillis);
    // Decoded data waits for a Receive (of no bytes, if nothing more comes).
    bool Holding() const { return heldCount_ > 0; }
    // Milliseconds until the bytes waiting to be a command may be given up (0: now); -1
    // when none wait.
    int MillisToGiveUp(uint64_t nowMillis) const;
    // The bytes waiting to be a command are the caller's: they wait as data (Holding).
    void GiveUp();
    // Data bytes for the client, 0xFF doubled where the peer speaks telnet: the one place
    // the door's bytes are escaped.
    void Send(const uint8_t* data, size_t count, std::vector<uint8_t>& wire);
    // The peer has sent a whole telnet command (always so for the server).
    bool PeerSpeaksTelnet() const { return peerSpeaksTelnet_; }

  private:
    // Where the client's bytes stand in the protocol, as far as the door looks at it.
    enum class State : uint8_t {
        kData,        // plain bytes
        kCommand,     // after IAC
        kOption,      // after IAC WILL, WONT, DO or DONT: the option byte
        kSubOption,   // after IAC SB: the option byte
        kSub,         // inside a subnegotiation
        kSubCommand,  // after IAC inside a subnegotiation
    };

    static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void Step(uint8_t byte);
    void Command(uint8_t byte);
    void Proven();
    void ReleaseUnproven();
    void TakeHeld();
    void TakeData(const uint8_t* bytes, size_t count);
    void Put(uint8_t byte);

    telnet_t* telnet_ = nullptr;
    Role role_;
    bool peerSpeaksTelnet_;
    State state_ = State::kData;
    uint8_t verb_ = 0;
    // Where the current call's results go.
    uint8_t* data_ = nullptr;
    size_t dataCapacity_ = 0;
    size_t dataCount_ = 0;
    // Where libtelnet's bytes for the client go.
    std::vector<uint8_t>* sendTo_ = nullptr;
    bool afterCr_ = false;
    size_t heldStart_ = 0;
    size_t heldCount_ = 0;
    // Before the peer has shown telnet: the bytes of a command not yet whole, as they came.
    size_t unprovenCount_ = 0;
    uint64_t giveUpAtMillis_ = 0;
    uint64_t nowMillis_ = 0;
    // Last: a caller's key reads the fields above, and these rarely.
    uint8_t unproven_[kUnprovenLimit] = {};
    uint8_t held_[kHeldLimit] = {};
};

}  // namespace pc::host
