// The telnet filter on its own: the server's offers, what a client's bytes become for the
// door, what the door's bytes become on the wire, and the answers it owes the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/line/TelnetFilter.h"
#include "tests/support/ZlibStream.h"

namespace {

using pc::host::TelnetFilter;

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Data for the door from chunks the filter receives one after another, each call given room
// for its chunk and extra bytes more (what an earlier chunk left unfinished may come with
// it); replies collect in reply.
std::string Feed(TelnetFilter& filter, const std::vector<std::string>& chunks, size_t extra,
                 std::string* reply, uint64_t nowMillis = 0) {
    std::string data;
    std::vector<uint8_t> answers;
    size_t given = 0;
    for (const std::string& chunk : chunks) {
        size_t room = chunk.size() + extra;
        std::vector<uint8_t> out(room + 1, 0xAA);
        size_t n = filter.Receive(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(),
                                  out.data(), room, answers, nowMillis);
        EXPECT_LE(n, room);
        EXPECT_EQ(out[room], 0xAA) << "wrote past the data buffer";
        data.append(reinterpret_cast<const char*>(out.data()), n);
        given += chunk.size();
        EXPECT_LE(data.size(), given) << "more data than bytes";
    }
    EXPECT_FALSE(filter.Holding());
    *reply = Text(answers);
    return data;
}

std::string Sent(TelnetFilter& filter, const std::string& bytes) {
    std::vector<uint8_t> out;
    filter.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
    return Text(out);
}

// A filter past its opening offers, as a connection is once it started.
struct Started {
    TelnetFilter filter;
    Started() {
        std::vector<uint8_t> offers;
        filter.Start(offers);
    }
    // An IAC at the end of a chunk, its command still to come, may turn out data with the
    // next one.
    std::string Receive(const std::vector<std::string>& chunks, std::string* reply) {
        return Feed(filter, chunks, 1, reply);
    }
};

TEST(TelnetFilter, OffersEchoAndSuppressGoAheadAndBinaryBothWays) {
    TelnetFilter filter;
    std::vector<uint8_t> offers;
    filter.Start(offers);
    EXPECT_EQ(Text(offers), std::string("\xFF\xFB\x01"   // WILL ECHO
                                        "\xFF\xFB\x03"   // WILL SGA
                                        "\xFF\xFD\x03"   // DO SGA
                                        "\xFF\xFB\x00"   // WILL BINARY
                                        "\xFF\xFD\x00",  // DO BINARY
                                        15));
}

TEST(TelnetFilter, ClientBytesBecomeDoorData) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::string data;
        std::string reply;
    };
    const Case cases[] = {
        {"plain", {"ab"}, "ab", ""},
        {"doubled FFh",
         {"a\xFF\xFF"
          "b"},
         "a\xFF"
         "b",
         ""},
        {"doubled FFh split", {"\xFF", "\xFFz"}, "\xFFz", ""},
        {"CR LF", {"a\r\nb"}, "a\rb", ""},
        {"CR NUL", {"a\r\0b"s}, "a\rb", ""},
        {"CR then LF in the next read", {"\r", "\n"}, "\r", ""},
        {"CR then NUL and a key in the next read", {"\r", "\0x"s}, "\rx", ""},
        {"two ENTERs", {"\r\r\n"}, "\r\r", ""},
        {"lone CR", {"\rb"}, "\rb", ""},
        {"LF alone", {"\n"}, "\n", ""},
        {"NUL alone", {"\0"s}, "\0"s, ""},
        {"IAC before a byte that is no command", {"\xFFq"}, "\xFFq", ""},
        {"IAC at the end of a read, a key in the next", {"a\xFF", "q"}, "a\xFFq", ""},
        {"IAC before ENTER", {"\xFF\r\n"}, "\xFF\r", ""},
        {"SE that ends nothing",
         {"a\xFF\xF0"
          "b"},
         "ab",
         ""},
        {"NOP command", {"\xFF\xF1x"}, "x", ""},
        {"break command",
         {"a\xFF\xF3"
          "b"},
         "ab",
         ""},
        {"subnegotiation", {"\xFF\xFA\x18\x00xterm\xFF\xF0ok"s}, "ok", ""},
        {"subnegotiation split", {"\xFF\xFA\x18", "\x00vt100\xFF"s, "\xF0!"}, "!", ""},
        {"linemode offered", {"\xFF\xFB\x22"}, "", "\xFF\xFE\x22"},
        {"terminal type asked for", {"\xFF\xFD\x18"}, "", "\xFF\xFC\x18"},
        {"our offers taken",
         {"\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFD\x00\xFF\xFB\x00"},
         "",
         ""},
        {"compression offered", {"\xFF\xFB\x55\xFF\xFB\x56"}, "", "\xFF\xFE\x55\xFF\xFE\x56"},
        {"compression asked for", {"\xFF\xFD\x55\xFF\xFD\x56"}, "", "\xFF\xFC\x55\xFF\xFC\x56"},
        {"subnegotiation with a doubled FFh", {"\xFF\xFA\x18\x00x\xFF\xFFy\xFF\xF0ok"s}, "ok", ""},
        {"subnegotiation cut short by a command",
         {"\xFF\xFA\x18xy\xFF\xFD\x18ok"},
         "ok",
         "\xFF\xFC\x18"},
        {"window size", {"\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0ok"s}, "ok", ""},
        {"environment", {"\xFF\xFA\x27\x00\x00USER\x01john\xFF\xF0ok"s}, "ok", ""},
        {"old environment", {"\xFF\xFA\x24\x00\x00USER\x01john\xFF\xF0ok"s}, "ok", ""},
        {"server status", {"\xFF\xFA\x46\x01NAME\x02x\xFF\xF0ok"}, "ok", ""},
        {"ZMP", {"\xFF\xFA\x5Dzmp.ping\x00\xFF\xF0ok"s}, "ok", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started s;
        std::string reply;
        EXPECT_EQ(s.Receive(c.chunks, &reply), c.data);
        EXPECT_EQ(reply, c.reply);
    }
}

TEST(TelnetFilter, DoorBytesGoOutWithFFhDoubled) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain\r\n", "plain\r\n"},
        {"a\xFF"
         "b",
         "a\xFF\xFF"
         "b"},
        {"\xFF\xFF", "\xFF\xFF\xFF\xFF"},
        {"", ""},
    };
    for (const auto& [data, wire] : cases) {
        Started s;
        std::vector<uint8_t> out;
        s.filter.Send(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out);
        EXPECT_EQ(Text(out), wire);
    }
}

TEST(TelnetFilter, NeverGivesMoreDataThanItWasGivenBytes) {
    // Arbitrary client bytes, protocol and garbage alike, in reads of every small size.
    for (TelnetFilter::Role role : {TelnetFilter::Role::kServer, TelnetFilter::Role::kPassed}) {
        TelnetFilter filter(role);
        std::vector<std::string> chunks;
        uint32_t x = 12345;
        for (int round = 0; round < 2000; ++round) {
            std::string chunk(1 + round % 17, '\0');
            for (char& c : chunk) {
                x = x * 1103515245 + 12345;
                uint8_t b = static_cast<uint8_t>(x >> 16);
                c = static_cast<char>(b % 3 == 0 ? 0xFF : b);
            }
            chunks.push_back(chunk);
        }
        std::string reply;
        Feed(filter, chunks, TelnetFilter::kUnprovenLimit, &reply);
    }
}

// A call with less room than its data needs gives what fits; the rest comes first in the
// calls after, in order, with or without new bytes, up to a bound.
TEST(TelnetFilter, DataBeyondTheRoomGivenWaitsForTheNextCalls) {
    Started s;
    std::vector<uint8_t> answers;
    auto receive = [&](const std::string& bytes, size_t capacity) {
        std::vector<uint8_t> out(capacity + 1, 0xAA);
        size_t n = s.filter.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    out.data(), capacity, answers, 0);
        EXPECT_LE(n, capacity);
        EXPECT_EQ(out[capacity], 0xAA) << "wrote past the data buffer";
        return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    };
    EXPECT_EQ(receive("abc\xFF\xFF"
                      "de",
                      2),
              "ab");
    EXPECT_TRUE(s.filter.Holding());
    EXPECT_EQ(receive("f", 3),
              "c\xFF"
              "d");
    EXPECT_EQ(receive("", 0), "");
    EXPECT_EQ(receive("", 8), "ef");
    EXPECT_FALSE(s.filter.Holding());

    std::string flood(3 * TelnetFilter::kHeldLimit, 'x');
    EXPECT_EQ(receive(flood, 1), "x");
    std::string later;
    while (s.filter.Holding()) later += receive("", 100);
    EXPECT_EQ(later.size(), TelnetFilter::kHeldLimit);
    EXPECT_EQ(receive("ok", 2), "ok");
}

// A client may send the start of compression (IAC SB COMPRESS2 IAC SE, or COMPRESS)
// though it was never agreed; a zlib stream that inflates to far more than
// came in follows. Compression never starts: the marker goes, and what follows is
// ordinary bytes from the client, no more of them than were sent.
TEST(TelnetFilter, AnUnagreedCompressionStartIsDroppedAndNothingIsInflated) {
    using namespace std::string_literals;
    const std::string stream = testsupport::ZlibStream(std::string(65536, '@'));
    for (const std::string& marker : {"\xFF\xFA\x56\xFF\xF0"s, "\xFF\xFA\x55\xFF\xF0"s}) {
        SCOPED_TRACE(testing::PrintToString(marker));
        Started plain;
        std::string reply;
        const std::string asBytes = plain.Receive({stream + "ok"}, &reply);
        for (size_t piece : {size_t{1}, size_t{16}, size_t{256}}) {
            SCOPED_TRACE(piece);
            std::string wire = marker + stream + "ok";
            std::vector<std::string> chunks;
            for (size_t at = 0; at < wire.size(); at += piece)
                chunks.push_back(wire.substr(at, piece));
            Started s;
            std::string data = s.Receive(chunks, &reply);
            EXPECT_TRUE(data == asBytes) << data.size() << " data bytes from " << wire.size();
            EXPECT_EQ(std::count(data.begin(), data.end(), '@'), 0);
            EXPECT_EQ(reply, "");
        }
    }
}

// However long a subnegotiation runs, all of it goes; what follows it is data again.
TEST(TelnetFilter, AnOverlongSubnegotiationIsDroppedWhole) {
    const std::string payload(100000, 'x');
    for (char option :
         {'\x18', '\x1F', '\x24', '\x27', '\x46', '\x5D', '\x56', '\x55', '\x01', '\xC8'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<uint8_t>(option)));
        std::string wire = std::string("\xFF\xFA") + option + payload + "\xFF\xF0ok";
        std::vector<std::string> chunks;
        for (size_t at = 0; at < wire.size(); at += 256) chunks.push_back(wire.substr(at, 256));
        Started s;
        std::string reply;
        std::string data = s.Receive(chunks, &reply);
        EXPECT_TRUE(data == "ok") << std::count(data.begin(), data.end(), 'x')
                                  << " of its bytes came through as data";
        EXPECT_EQ(reply, "");
    }
}

}  // namespace

// On a socket a BBS passed: no offers, and 0xFF doubled only once the peer sent a command
// (a doubled 0xFF alone may be a raw stream's two bytes: it shows nothing, and stays two).
TEST(TelnetFilterPassed, OffersNothingAndDoublesOnlyForAPeerThatSpeaksTelnet) {
    TelnetFilter filter(TelnetFilter::Role::kPassed);
    std::vector<uint8_t> wire;
    filter.Start(wire);
    EXPECT_TRUE(wire.empty());
    auto receive = [&filter](const std::string& bytes, std::string* reply) {
        std::vector<uint8_t> data(bytes.size() + 1), answers;
        size_t n = filter.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  data.data(), data.size(), answers, 0);
        *reply = Text(answers);
        return std::string(data.begin(), data.begin() + static_cast<long>(n));
    };
    auto send = [&filter](const std::string& bytes) {
        std::vector<uint8_t> out;
        filter.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
        return Text(out);
    };
    std::string reply;
    EXPECT_EQ(send("\xFF"), "\xFF");
    EXPECT_EQ(receive("a\xFF\xFF"
                      "b\r\n",
                      &reply),
              "a\xFF\xFF"
              "b\r");
    EXPECT_FALSE(filter.PeerSpeaksTelnet());
    EXPECT_EQ(send("\xFF"), "\xFF");
    EXPECT_EQ(receive("\xFF\xFD\x18"
                      "c",
                      &reply),
              "c");                    // DO TTYPE, which the door has not
    EXPECT_EQ(reply, "\xFF\xFC\x18");  // WONT TTYPE
    EXPECT_TRUE(filter.PeerSpeaksTelnet());
    EXPECT_EQ(send("\xFF"), "\xFF\xFF");
}

// A socket a BBS passed may carry a raw stream, whose caller types any byte after a 0xFF:
// only a whole command shows the peer speaks telnet, and until one has, every byte is the
// caller's as it came. From then on the door's 0xFF goes out doubled.
TEST(TelnetFilterPassed, OnlyAWholeCommandShowsTelnetAndUntilThenEveryByteIsData) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::string data;
        std::string reply;
        bool telnet;
    };
    const Case cases[] = {
        {"plain", {"ab\r\n"}, "ab\r", "", false},
        {"0xFF and a key", {"\xFFq"}, "\xFFq", "", false},
        {"0xFF at the end of a read, a key in the next", {"\xFF", "q"}, "\xFFq", "", false},
        {"0xFF twice", {"a\xFF\xFF"s + "b"}, "a\xFF\xFF"s + "b", "", false},
        {"0xFF twice across reads", {"\xFF", "\xFF", "b"}, "\xFF\xFF"s + "b", "", false},
        {"0xFF before ENTER", {"\xFF\r\n"}, "\xFF\r", "", false},
        {"0xFF before NUL", {"\xFF\0"s}, "\xFF\0"s, "", false},
        {"0xFF before the highest byte that is no command", {"\xFF\xEF"}, "\xFF\xEF", "", false},
        {"an SE that ends nothing", {"\xFF\xF0"}, "\xFF\xF0", "", false},
        {"NOP", {"\xFF\xF1x"}, "x", "", true},
        {"are you there", {"a\xFF\xF6"s + "b"}, "ab", "", true},
        {"go ahead", {"\xFF\xF9"}, "", "", true},
        {"a negotiation", {"\xFF\xFD\x18"s + "c"}, "c", "\xFF\xFC\x18", true},
        {"a negotiation across reads", {"\xFF", "\xFD", "\x18"s + "c"}, "c", "\xFF\xFC\x18", true},
        {"a negotiation, then 0xFF",
         {"\xFF\xFB\x1F", "\xFF\xFFz\xFFq"},
         "\xFFz\xFFq",
         "\xFF\xFE\x1F",
         true},
        {"0xFF twice, a negotiation, 0xFF twice",
         {"\xFF\xFF", "\xFF\xFD\x03", "\xFF\xFF"},
         "\xFF\xFF\xFF",
         "\xFF\xFB\x03",
         true},
        {"a subnegotiation", {"\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0ok"s}, "ok", "", true},
        {"a subnegotiation across reads",
         {"\xFF\xFA\x18", "\x00xterm\xFF"s, "\xF0!"},
         "!",
         "",
         true},
        {"a subnegotiation with 0xFF and a byte, and 0xFF twice, inside",
         {"\xFF\xFA\x18x\xFFy\xFF\xFF\xFF\xF0ok"},
         "ok",
         "",
         true},
        {"a subnegotiation cut short by a negotiation",
         {"\xFF\xFA\x18xy\xFF\xFD\x18ok"},
         "ok",
         "\xFF\xFC\x18",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TelnetFilter filter(TelnetFilter::Role::kPassed);
        std::string reply;
        EXPECT_EQ(Feed(filter, c.chunks, TelnetFilter::kUnprovenLimit, &reply), c.data);
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(filter.PeerSpeaksTelnet(), c.telnet);
        EXPECT_EQ(filter.MillisToGiveUp(0), -1) << "bytes still wait to be a command";
        EXPECT_EQ(Sent(filter, "a\xFF"), c.telnet ? "a\xFF\xFF" : "a\xFF");
    }
}

// What an IAC starts waits to be a whole command: bytes that come late still finish it,
// and until they do nothing of it is data. It is given up as the caller's bytes, as they
// came, once its time is up (the line does that when the wire has nothing more), or at
// once when it runs past its bound. The server's client speaks telnet: nothing waits.
TEST(TelnetFilterPassed, AnUnfinishedCommandWaitsThenIsTheCallersBytes) {
    using namespace std::string_literals;
    const uint64_t start = 1000;
    const int wait = TelnetFilter::kUnprovenMillis;
    std::string reply;
    for (const std::string& unfinished : {"\xFF"s, "\xFF\xFD"s, "\xFF\xFA\x18xy\xFF"s}) {
        SCOPED_TRACE(testing::PrintToString(unfinished));
        TelnetFilter filter(TelnetFilter::Role::kPassed);
        EXPECT_EQ(filter.MillisToGiveUp(start), -1);
        EXPECT_EQ(Feed(filter, {"a" + unfinished}, 0, &reply, start), "a");
        EXPECT_EQ(filter.MillisToGiveUp(start), wait);
        EXPECT_EQ(filter.MillisToGiveUp(start + wait - 1), 1);
        EXPECT_EQ(filter.MillisToGiveUp(start + wait), 0);
        EXPECT_EQ(filter.MillisToGiveUp(start + 10 * wait), 0);
        filter.GiveUp();
        EXPECT_EQ(filter.MillisToGiveUp(start + wait), -1);
        ASSERT_TRUE(filter.Holding());
        std::vector<uint8_t> out(unfinished.size() + 2), answers;
        size_t n = filter.Receive(reinterpret_cast<const uint8_t*>("z"), 1, out.data(), out.size(),
                                  answers, start + wait);
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)),
                  unfinished + "z");
        EXPECT_FALSE(filter.PeerSpeaksTelnet());
        EXPECT_TRUE(answers.empty());
    }
    {
        TelnetFilter filter(TelnetFilter::Role::kPassed);
        EXPECT_EQ(Feed(filter, {"\xFF\xFB"}, 0, &reply, start), "");
        EXPECT_EQ(Feed(filter, {"\x1F"}, 0, &reply, start + 10 * wait), "");
        EXPECT_EQ(reply, "\xFF\xFE\x1F");
        EXPECT_TRUE(filter.PeerSpeaksTelnet());
    }
    {
        // A subnegotiation never ended, in reads of 16 bytes: past the bound it is data, and
        // so is all that follows.
        std::string wire =
            "\xFF\xFA\x18"s + std::string(2 * TelnetFilter::kUnprovenLimit, 'x') + "\xFF\xF0ok";
        std::vector<std::string> chunks;
        for (size_t at = 0; at < wire.size(); at += 16) chunks.push_back(wire.substr(at, 16));
        TelnetFilter filter(TelnetFilter::Role::kPassed);
        EXPECT_TRUE(Feed(filter, chunks, TelnetFilter::kUnprovenLimit, &reply, start) == wire);
        EXPECT_FALSE(filter.PeerSpeaksTelnet());
    }
    {
        TelnetFilter filter;
        std::vector<uint8_t> offers;
        filter.Start(offers);
        EXPECT_EQ(Feed(filter, {"\xFF\xFA\x18xy"}, 0, &reply, start), "");
        EXPECT_EQ(filter.MillisToGiveUp(start + 10 * wait), -1);
    }
}
