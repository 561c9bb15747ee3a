// Fuzz target: any bytes from a telnet client through the receive filter of a started
// connection, cut into pieces and given data buffers of sizes the first byte chooses (low
// four bits: piece of 1 to 16 bytes; high four: room for 1 to 16 data bytes).
//
// libtelnet does the negotiation and IAC handling under the filter, and it is not
// instrumented, so the fuzzer's coverage stops at its edge. What it did is checked from
// what comes out: the data must be what a small model of the protocol below says (every
// byte outside commands and subnegotiations, a doubled FFh as one, ENTER as one CR, given
// out in order as room allows, never more than the room given, and the buffer is exactly
// that big, so ASan sees a byte past it); the answers must be whole negotiations, at most
// one for each negotiation that reached libtelnet, never agreeing to an option the door
// does not have. The model's states mirror libtelnet's parser, so its coverage is the
// fuzzer's guide to those. The seeds reach what the model cannot steer to: every
// negotiation verb for the door's options and for others, in orders that take an
// option's state through refusal, agreement, withdrawal and a second offer; and a
// subnegotiation of each option (COMPRESS and COMPRESS2 with a real zlib stream after
// them, TTYPE, NAWS, ENVIRON, NEW-ENVIRON, MSSP, ZMP), one past libtelnet's 16 KiB
// buffer, ones cut short by a command, one never ended.
// Whatever the door sends also comes back whole through a second filter.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/host/TelnetFilter.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

constexpr uint8_t kIac = 0xFF, kSb = 0xFA, kSe = 0xF0;
constexpr uint8_t kWill = 0xFB, kDo = 0xFD, kDont = 0xFE;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3;

bool IsNegotiation(uint8_t byte) {
    return byte >= kWill && byte <= kDont;
}

// The client's bytes as the door must read them.
class Model {
  public:
    // Feeds one byte; data bytes it completes go to out.
    void Feed(uint8_t byte, std::vector<uint8_t>& out) {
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
                state_ = State::kData;
                break;
            case State::kSubOption: state_ = State::kSub; break;
            case State::kSub:
                if (byte == kIac) state_ = State::kSubCommand;
                break;
            case State::kSubCommand:
                if (byte == kSe)
                    state_ = State::kData;
                else if (byte == kIac)
                    state_ = State::kSub;
                else
                    Command(byte, out);
                break;
        }
    }
    // Negotiations (IAC WILL/WONT/DO/DONT option) outside subnegotiations so far.
    size_t Negotiations() const { return negotiations_; }

  private:
    enum class State { kData, kCommand, kOption, kSubOption, kSub, kSubCommand };

    void Command(uint8_t byte, std::vector<uint8_t>& out) {
        state_ = State::kData;
        if (byte == kIac)
            Data(byte, out);
        else if (byte == kSb)
            state_ = State::kSubOption;
        else if (IsNegotiation(byte))
            state_ = State::kOption;
    }
    void Data(uint8_t byte, std::vector<uint8_t>& out) {
        bool folded = afterCr_ && (byte == '\n' || byte == 0);
        afterCr_ = !folded && byte == '\r';
        if (!folded) out.push_back(byte);
    }

    State state_ = State::kData;
    bool afterCr_ = false;
    size_t negotiations_ = 0;
};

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
        else if (waiting.size() < pc::host::TelnetFilter::kHeldLimit)
            waiting.push_back(byte);
    }
}

// A filter fed in pieces and checked after each against the model, through a data
// buffer of exactly room bytes.
class Receiver {
  public:
    explicit Receiver(size_t room) : room_(room), out_(new uint8_t[room]) {}
    ~Receiver() { delete[] out_; }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    void Receive(pc::host::TelnetFilter& filter, const uint8_t* bytes, size_t count) {
        static const uint8_t kNothing[1] = {};
        fresh_.clear();
        for (size_t i = 0; i < count; ++i) model_.Feed(bytes[i], fresh_);
        size_t got = filter.Receive(count ? bytes : kNothing, count, out_, room_, reply_);
        FUZZ_CHECK(got <= room_, "no more data than the room given");
        Expect(waiting_, fresh_, room_, expected_);
        FUZZ_CHECK(got == expected_.size() && std::equal(out_, out_ + got, expected_.begin()),
                   "data as the protocol says");
        FUZZ_CHECK(filter.Holding() == !waiting_.empty(), "holds exactly what is still to come");
    }
    const std::vector<uint8_t>& Reply() const { return reply_; }
    const Model& Protocol() const { return model_; }

  private:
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
    if (size < 1) return 0;
    size_t piece = (data[0] & 0x0F) + 1;
    size_t room = (data[0] >> 4) + 1;
    const uint8_t* bytes = data + 1;
    size_t count = size - 1;

    pc::host::TelnetFilter server;
    std::vector<uint8_t> offers;
    server.Start(offers);
    Receiver receiver(room);
    for (size_t at = 0; at < count; at += piece) {
        receiver.Receive(server, bytes + at, count - at < piece ? count - at : piece);
    }
    // What is held comes out without new bytes.
    for (size_t calls = 0; server.Holding(); ++calls) {
        FUZZ_CHECK(calls <= pc::host::TelnetFilter::kHeldLimit, "what is held comes out");
        receiver.Receive(server, nullptr, 0);
    }
    CheckReply(receiver.Reply(), receiver.Protocol().Negotiations());

    // What the door sends (its CRs aside, which the receiver folds with what follows)
    // comes back whole.
    std::vector<uint8_t> sent;
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != '\r') sent.push_back(bytes[i]);
    }
    pc::host::TelnetFilter door;
    std::vector<uint8_t> wire;
    if (!sent.empty()) door.Send(sent.data(), sent.size(), wire);
    pc::host::TelnetFilter client;
    std::vector<uint8_t> back(wire.size());
    std::vector<uint8_t> answers;
    size_t got = client.Receive(wire.data(), wire.size(), back.data(), back.size(), answers);
    back.resize(got);
    FUZZ_CHECK(back == sent && !client.Holding(), "data sent comes back whole");
    return 0;
}
