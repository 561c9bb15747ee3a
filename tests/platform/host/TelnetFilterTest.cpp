// The telnet filter on its own: the server's offers, what a client's bytes become for the
// door, what the door's bytes become on the wire, and the answers it owes the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/TelnetFilter.h"
#include "tests/support/ZlibStream.h"

namespace {

using pc::host::TelnetFilter;

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A filter past its opening offers, as a connection is once it started.
struct Started {
    TelnetFilter filter;
    Started() {
        std::vector<uint8_t> offers;
        filter.Start(offers);
    }
    // Data for the door from chunks received one after another; replies collect in reply.
    std::string Receive(const std::vector<std::string>& chunks, std::string* reply) {
        std::string data;
        std::vector<uint8_t> answers;
        for (const std::string& chunk : chunks) {
            std::vector<uint8_t> out(chunk.size() + 1, 0xAA);
            size_t n = filter.Receive(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(),
                                      out.data(), chunk.size(), answers);
            EXPECT_LE(n, chunk.size());
            EXPECT_EQ(out[chunk.size()], 0xAA) << "wrote past the data buffer";
            data.append(reinterpret_cast<const char*>(out.data()), n);
        }
        EXPECT_FALSE(filter.Holding());
        *reply = Text(answers);
        return data;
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
    Started s;
    uint32_t x = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string chunk(1 + round % 17, '\0');
        for (char& c : chunk) {
            x = x * 1103515245 + 12345;
            uint8_t b = static_cast<uint8_t>(x >> 16);
            c = static_cast<char>(b % 3 == 0 ? 0xFF : b);
        }
        std::string reply;
        s.Receive({chunk}, &reply);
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
                                    out.data(), capacity, answers);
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
// (a doubled 0xFF alone may be a raw stream's two bytes, and shows nothing).
TEST(TelnetFilterPassed, OffersNothingAndDoublesOnlyForAPeerThatSpeaksTelnet) {
    TelnetFilter filter(TelnetFilter::Role::kPassed);
    std::vector<uint8_t> wire;
    filter.Start(wire);
    EXPECT_TRUE(wire.empty());
    auto receive = [&filter](const std::string& bytes, std::string* reply) {
        std::vector<uint8_t> data(bytes.size() + 1), answers;
        size_t n = filter.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  data.data(), data.size(), answers);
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
              "a\xFF"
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
