// Fuzz target: any bytes from a telnet client, cut into pieces the input chooses, through
// the receive filter. Data never outgrows what came in; bytes without IAC or CR pass
// unchanged; and whatever the door sends comes back whole through a second filter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/host/TelnetFilter.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

constexpr uint8_t kIac = 0xFF;

// Receives bytes in pieces of piece (1 to 16) bytes; returns the data bytes.
std::vector<uint8_t> ReceiveAll(pc::host::TelnetFilter& filter, const uint8_t* bytes, size_t count,
                                size_t piece) {
    std::vector<uint8_t> data;
    std::vector<uint8_t> reply;
    uint8_t out[16];
    for (size_t at = 0; at < count; at += piece) {
        size_t n = count - at < piece ? count - at : piece;
        size_t got = filter.Receive(bytes + at, n, out, sizeof out, reply);
        FUZZ_CHECK(got <= n, "no more data than bytes received");
        data.insert(data.end(), out, out + got);
    }
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t piece = data[0] % 16 + 1;
    const uint8_t* bytes = data + 1;
    size_t count = size - 1;

    pc::host::TelnetFilter server;
    std::vector<uint8_t> received = ReceiveAll(server, bytes, count, piece);
    bool plain =
        std::memchr(bytes, kIac, count) == nullptr && std::memchr(bytes, '\r', count) == nullptr;
    if (plain && count > 0) {
        FUZZ_CHECK(received.size() == count && std::memcmp(received.data(), bytes, count) == 0,
                   "bytes without IAC or CR pass unchanged");
    }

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
    std::vector<uint8_t> back = ReceiveAll(client, wire.data(), wire.size(), piece);
    FUZZ_CHECK(back == sent, "data sent comes back whole");
    return 0;
}
