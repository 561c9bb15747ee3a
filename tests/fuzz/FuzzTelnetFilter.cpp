// Fuzz target: any bytes from a telnet client through the receive filter of a started
// connection, cut into pieces and given data buffers of sizes the first byte chooses (low
// four bits: piece of 1 to 16 bytes; high four: room for 1 to 16 data bytes). The second
// byte chooses the side: bit 0 a socket a BBS passed (raw until the peer shows telnet)
// rather than the server; bits 1 to 7 after which pieces, in turn, the line gives up on
// bytes waiting to be a command, as it does once their time is up and the wire is quiet.
// Each piece comes 100 ms after the one before.
//
// libtelnet does the negotiation under the filter, and it is not instrumented, so the
// fuzzer's coverage stops at its edge. What it did is checked from what comes out: the
// data must be what a small model of the protocol below says (every byte outside commands
// and subnegotiations, a doubled FFh as one once the peer speaks telnet and as two before,
// an IAC before a byte that is no command as data with it, what waits to be a command as
// data once given up or past its bound, ENTER as one CR, given out in order as room allows,
// never more than the room given, and the buffer is exactly that big, so ASan sees a byte
// past it); the answers must be whole negotiations, at most one for each negotiation that
// reached libtelnet, never agreeing to an option the door does not have; the filter tells
// when it speaks telnet and how long bytes wait as the model does. The seeds reach what
// the model cannot steer to: every negotiation verb for the door's options and for others,
// in orders that take an option's state through refusal, agreement, withdrawal and a
// second offer; and a subnegotiation of each option (COMPRESS and COMPRESS2 with a real
// zlib stream after them, TTYPE, NAWS, ENVIRON, NEW-ENVIRON, MSSP, ZMP), one past
// libtelnet's 16 KiB buffer, ones cut short by a command, one never ended; on a passed
// socket, a raw caller's 0xFF before keys and commands split across pieces.
// Whatever the door sends comes back whole through a second filter where the peer speaks
// telnet, and goes as it is where it does not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/host/line/TelnetFilter.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

using pc::host::TelnetFilter;

constexpr uint8_t kIac = 0xFF, kSb = 0xFA, kSe = 0xF0;
constexpr uint8_t kWill = 0xFB, kDo = 0xFD, kDont = 0xFE;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3;
constexpr uint64_t kPieceMillis = 100;

bool IsNegotiation(uint8_t byte) {
    return byte >= kWill && byte <= kDont;
}

// The client's bytes as the door must read them.
class Model {
  public:
    explicit Model(bool telnet) : telnet_(telnet) {}

    // Feeds one byte at nowMillis; data bytes it completes go to out.
    void Feed(uint8_t byte, uint64_t nowMillis, std::vector<uint8_t>& out) {
        if (!telnet_ && (state_ != State::kData || byte == kIac)) {
            if (unproven_.empty()) startedMillis_ = nowMillis;
            unproven_.push_back(byte);
        }
        switch (state_) {
            case State::kData:
                if (byte == kIac)
                    state_ = State::kCommand;
                else
                    Data(byte, out);
                break;
            case State::kCommand: Command(byte, out); break;
            case State::kOption:
                ++negotiations_;
                Proven();
                state_ = State::kData;
                break;
            case State::kSubOption: state_ = State::kSub; break;
            case State::kSub:
                if (byte == kIac) state_ = State::kSubCommand;
                break;
            case State::kSubCommand:
                if (byte == kSe) {
                    Proven();
                    state_ = State::kData;
                } else if (byte == kIac || byte < kSe) {
                    state_ = State::kSub;
                } else {
                    Command(byte, out);
                }
                break;
        }
        if (unproven_.size() == TelnetFilter::kUnprovenLimit) Release(out);
    }
    // What waits to be a command is the caller's bytes.
    void GiveUp(std::vector<uint8_t>& out) {
        if (!unproven_.empty()) Release(out);
    }
    int MillisToGiveUp(uint64_t nowMillis) const {
        if (unproven_.empty()) return -1;
        uint64_t at = startedMillis_ + TelnetFilter::kUnprovenMillis;
        return nowMillis >= at ? 0 : static_cast<int>(at - nowMillis);
    }
    bool Telnet() const { return telnet_; }
    // Negotiations (IAC WILL/WONT/DO/DONT option) outside subnegotiations so far.
    size_t Negotiations() const { return negotiations_; }

  private:
    enum class State { kData, kCommand, kOption, kSubOption, kSub, kSubCommand };

    void Command(uint8_t byte, std::vector<uint8_t>& out) {
        state_ = State::kData;
        bool command = byte >= kSe && byte != kIac;
        if (!telnet_ && (!command || byte == kSe)) {
            Release(out);
        } else if (!command) {
            Data(kIac, out);
            if (byte != kIac) Data(byte, out);
        } else if (byte == kSb) {
            state_ = State::kSubOption;
        } else if (IsNegotiation(byte)) {
            state_ = State::kOption;
        } else {
            Proven();
        }
    }
    void Proven() {
        telnet_ = true;
        unproven_.clear();
    }
    void Release(std::vector<uint8_t>& out) {
        std::vector<uint8_t> bytes;
        bytes.swap(unproven_);
        state_ = State::kData;
        for (uint8_t byte : bytes) Data(byte, out);
    }
    void Data(uint8_t byte, std::vector<uint8_t>& out) {
        bool folded = afterCr_ && (byte == '\n' || byte == 0);
        afterCr_ = !folded && byte == '\r';
        if (!folded) out.push_back(byte);
    }

    bool telnet_;
    State state_ = State::kData;
    bool afterCr_ = false;
    size_t negotiations_ = 0;
    std::vector<uint8_t> unproven_;
    uint64_t startedMillis_ = 0;
};

// Data the filter has decoded but not yet given out, up to its bound.
void Wait(std::deque<uint8_t>& waiting, const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) {
        if (waiting.size() < TelnetFilter::kHeldLimit) waiting.push_back(byte);
    }
}

// What one Receive must give (into expected): what waited first, then new data while
// there is room; the rest waits, up to the filter's bound.
void Expect(std::deque<uint8_t>& waiting, const std::vector<uint8_t>& fresh, size_t room,
            std::vector<uint8_t>& expected) {
    expected.clear();
    while (!waiting.empty() && expected.size() < room) {
        expected.push_back(waiting.front());
        waiting.pop_front();
    }
    for (uint8_t byte : fresh) {
        if (waiting.empty() && expected.size() < room)
            expected.push_back(byte);
        else if (waiting.size() < TelnetFilter::kHeldLimit)
            waiting.push_back(byte);
    }
}

// A filter fed in pieces and checked after each against the model, through a data
// buffer of exactly room bytes.
class Receiver {
  public:
    Receiver(size_t room, bool telnet) : room_(room), out_(new uint8_t[room]), model_(telnet) {}
    ~Receiver() { delete[] out_; }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    void Receive(TelnetFilter& filter, const uint8_t* bytes, size_t count, uint64_t nowMillis) {
        static const uint8_t kNothing[1] = {};
        fresh_.clear();
        for (size_t i = 0; i < count; ++i) model_.Feed(bytes[i], nowMillis, fresh_);
        size_t got =
            filter.Receive(count ? bytes : kNothing, count, out_, room_, reply_, nowMillis);
        FUZZ_CHECK(got <= room_, "no more data than the room given");
        Expect(waiting_, fresh_, room_, expected_);
        FUZZ_CHECK(got == expected_.size() && std::equal(out_, out_ + got, expected_.begin()),
                   "data as the protocol says");
        Check(filter, nowMillis);
    }
    void GiveUp(TelnetFilter& filter, uint64_t nowMillis) {
        fresh_.clear();
        model_.GiveUp(fresh_);
        Wait(waiting_, fresh_);
        filter.GiveUp();
        Check(filter, nowMillis);
    }
    const std::vector<uint8_t>& Reply() const { return reply_; }
    const Model& Protocol() const { return model_; }

  private:
    void Check(const TelnetFilter& filter, uint64_t nowMillis) const {
        FUZZ_CHECK(filter.Holding() == !waiting_.empty(), "holds exactly what is still to come");
        FUZZ_CHECK(filter.PeerSpeaksTelnet() == model_.Telnet(), "speaks telnet once shown");
        for (uint64_t later :
             {nowMillis, nowMillis + kPieceMillis, nowMillis + 10 * kPieceMillis}) {
            FUZZ_CHECK(filter.MillisToGiveUp(later) == model_.MillisToGiveUp(later),
                       "what waits to be a command waits its time");
        }
    }

    size_t room_;
    uint8_t* out_;  // on the heap at its exact size, so ASan sees a byte past it
    Model model_;
    std::deque<uint8_t> waiting_;
    std::vector<uint8_t> fresh_, expected_, reply_;
};

// Answers are whole negotiations, and the door agrees only to what it has: WILL ECHO,
// SGA and BINARY; DO SGA and BINARY.
void CheckReply(const std::vector<uint8_t>& reply, size_t negotiations) {
    FUZZ_CHECK(reply.size() % 3 == 0 && reply.size() / 3 <= negotiations,
               "at most one answer for each negotiation");
    for (size_t at = 0; at + 3 <= reply.size(); at += 3) {
        uint8_t verb = reply[at + 1], option = reply[at + 2];
        FUZZ_CHECK(reply[at] == kIac && IsNegotiation(verb), "answers are negotiations");
        if (verb == kWill) {
            FUZZ_CHECK(option == kEcho || option == kSga || option == kBinary,
                       "offers only what the door does");
        }
        if (verb == kDo) {
            FUZZ_CHECK(option == kSga || option == kBinary, "asks only for what the door takes");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t piece = (data[0] & 0x0F) + 1;
    size_t room = (data[0] >> 4) + 1;
    bool passed = (data[1] & 1) != 0;
    uint8_t giveUps = data[1] >> 1;
    const uint8_t* bytes = data + 2;
    size_t count = size - 2;

    TelnetFilter filter(passed ? TelnetFilter::Role::kPassed : TelnetFilter::Role::kServer);
    std::vector<uint8_t> offers;
    filter.Start(offers);
    FUZZ_CHECK(offers.empty() == passed, "the server offers, a passed socket does not");
    Receiver receiver(room, !passed);
    uint64_t now = 0;
    for (size_t at = 0, pieces = 0; at < count; at += piece, ++pieces) {
        now += kPieceMillis;
        receiver.Receive(filter, bytes + at, count - at < piece ? count - at : piece, now);
        if (giveUps & (1u << (pieces % 7))) receiver.GiveUp(filter, now);
    }
    // What is held comes out without new bytes.
    for (size_t calls = 0; filter.Holding(); ++calls) {
        FUZZ_CHECK(calls <= TelnetFilter::kHeldLimit, "what is held comes out");
        receiver.Receive(filter, nullptr, 0, now);
    }
    CheckReply(receiver.Reply(), receiver.Protocol().Negotiations());

    // What the door sends (its CRs aside, which the receiver folds with what follows)
    // comes back whole through a client where the peer speaks telnet, and goes as it is
    // where it does not.
    std::vector<uint8_t> sent;
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != '\r') sent.push_back(bytes[i]);
    }
    std::vector<uint8_t> wire;
    if (!sent.empty()) filter.Send(sent.data(), sent.size(), wire);
    if (!filter.PeerSpeaksTelnet()) {
        FUZZ_CHECK(wire == sent, "a raw stream's bytes go as they are");
        return 0;
    }
    TelnetFilter client;
    std::vector<uint8_t> back(wire.size());
    std::vector<uint8_t> answers;
    size_t got = client.Receive(wire.data(), wire.size(), back.data(), back.size(), answers, 0);
    back.resize(got);
    FUZZ_CHECK(back == sent && !client.Holding(), "data sent comes back whole");
    return 0;
}
