// The telnet filter on its own: the server's offers, what a client's bytes become for the
// door, what the door's bytes become on the wire, and the answers it owes the client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/TelnetFilter.h"

namespace {

using pc::host::TelnetFilter;

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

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
                                      out.data(), answers);
            EXPECT_LE(n, chunk.size());
            EXPECT_EQ(out[chunk.size()], 0xAA) << "wrote past the data buffer";
            data.append(reinterpret_cast<const char*>(out.data()), n);
        }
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
        {"doubled FFh", {"a\xFF\xFF" "b"}, "a\xFF" "b", ""},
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
        {"break command", {"a\xFF\xF3" "b"}, "ab", ""},
        {"subnegotiation", {"\xFF\xFA\x18\x00xterm\xFF\xF0ok"s}, "ok", ""},
        {"subnegotiation split", {"\xFF\xFA\x18", "\x00vt100\xFF"s, "\xF0!"}, "!", ""},
        {"linemode offered", {"\xFF\xFB\x22"}, "", "\xFF\xFE\x22"},
        {"terminal type asked for", {"\xFF\xFD\x18"}, "", "\xFF\xFC\x18"},
        {"our offers taken", {"\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFD\x00\xFF\xFB\x00"}, "", ""},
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
        {"a\xFF" "b", "a\xFF\xFF" "b"},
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

}  // namespace
