// Fuzz target: the ANSI detection's reply loop. The door sends its cursor position query
// and reads what the caller's terminal answers. The first byte chooses the rate (the
// longer wait below 2400 bps) and the second how many stale bytes wait in the ring before
// the query; the rest is a script that runs once the query is out, one event each time
// the door goes idle: the caller's bytes, pauses of some ticks, a hang-up.
//
// Checked: the caller gets the query and nothing else; the answer counts when its first
// byte came well inside the wait, as ESC or not, and not when it came well after; stale
// bytes never count; a hang-up before a decision ends the program with exit code 0; the
// detection is over within the wait, ten seconds of draining and one quiet second; and
// when the drain ended on a quiet second, nothing of the answer is left in the ring.
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/terminal/DetectAnsi.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

constexpr uint8_t kEscape = 27;
constexpr uint64_t kMillis = 1000000ULL;
constexpr uint64_t kSecond = 1000 * kMillis;
constexpr int32_t kRates[] = {0, 300, 2400, 38400};
const std::string kQuery("\x1B[6n\b \b\b \b\b \b\b \b", 16);

struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    fuzz::CallerLine* caller = nullptr;
    int quietSleeps = 0;
    // When the query was out, when the first byte after it and the last byte came.
    uint64_t queryOut = 0;
    uint64_t firstByte = 0;
    uint64_t lastByte = 0;
    int first = -1;
    uint64_t hungUp = 0;
    // Events happen in order at one instant too: which came first, the answer or the end.
    bool hungUpBeforeAnswer = false;
};

Script* script = nullptr;

bool FlowControl(uint8_t byte) {
    return SessionInfo.XonXoffEnabled && (byte == 0x11 || byte == 0x13);
}

void Sends(const uint8_t* bytes, size_t count) {
    Script& s = *script;
    for (size_t i = 0; i < count; ++i) {
        if (FlowControl(bytes[i])) continue;
        if (s.first < 0) {
            s.first = bytes[i];
            s.firstByte = fuzz::Now();
        }
        s.lastByte = fuzz::Now();
    }
    s.caller->Send(bytes, count);
}

bool NextEvent() {
    Script& s = *script;
    if (s.queryOut == 0) {
        if (s.caller->sent.size() < kQuery.size()) return false;
        s.queryOut = fuzz::Now();
    }
    if (s.caller->Deliver()) return true;
    if (s.quietSleeps > 0) {
        --s.quietSleeps;
        return false;
    }
    if (s.at >= s.size || s.hungUp != 0) return false;
    uint8_t command = s.data[s.at++];
    uint8_t argument = command >> 2;
    switch (command & 3) {
        case 0: {
            size_t n = argument % 16 + 1;
            if (n > s.size - s.at) n = s.size - s.at;
            Sends(s.data + s.at, n);
            s.at += n;
            break;
        }
        case 1: s.quietSleeps = argument + 1; break;
        case 2: s.quietSleeps = (argument + 1) * 8; break;
        default:
            if (argument == 0) {
                s.hungUp = fuzz::Now();
                s.hungUpBeforeAnswer = s.first < 0;
                s.caller->HangUp();
            } else {
                uint8_t one = argument == 1 ? kEscape : argument;
                Sends(&one, 1);
            }
            break;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::Begin();
    fuzz::CallerLine& caller = fuzz::AttachCaller();
    SessionInfo.BaudRate = kRates[data[0] & 3];
    SessionInfo.XonXoffEnabled = (data[0] & 4) != 0;
    size_t stale = data[1] % 32;
    if (stale > size - 2) stale = size - 2;
    Script s{data + 2 + stale, size - 2 - stale};
    s.caller = &caller;
    script = &s;
    if (SessionInfo.BaudRate != 0) {
        ComOpen(1);
        // Without a stale XOFF: it would hold the query until the caller's next byte.
        for (size_t i = 0; i < stale; ++i) {
            uint8_t byte = FlowControl(data[2 + i]) ? 'x' : data[2 + i];
            caller.Send(&byte, 1);
        }
        caller.Deliver();
    }
    fuzz::SetIdleHook(NextEvent);
    // A backstop only; the bound that matters is checked below.
    fuzz::SetTimeLimit(600 * kSecond);

    bool ansi = false;
    int exitCode = -1;
    bool returned = fuzz::RunUntilHalt([&] { ansi = DetectAnsi(); }, &exitCode);
    fuzz::SetIdleHook(nullptr);
    uint64_t end = fuzz::Now();

    if (SessionInfo.BaudRate == 0) {
        FUZZ_CHECK(returned && ansi && caller.sent.empty(), "a local session has ANSI");
        script = nullptr;
        return 0;
    }
    FUZZ_CHECK(caller.sent == kQuery, "the caller gets the query and nothing else");
    uint64_t wait = (SessionInfo.BaudRate < 2400 ? 6 : 3) * kSecond;
    // The wait counts ticks of about 55 ms, the first of which may come at once.
    uint64_t surelyInside = wait - 150 * kMillis;
    uint64_t surelyAfter = wait + 50 * kMillis;
    bool answered =
        s.first >= 0 && s.firstByte - s.queryOut < surelyInside && !s.hungUpBeforeAnswer;
    bool late = s.first < 0 || s.firstByte - s.queryOut > surelyAfter;
    bool hungUpFirst = s.hungUpBeforeAnswer && s.hungUp - s.queryOut < surelyInside;
    if (!returned) {
        FUZZ_CHECK(s.hungUp != 0 && exitCode == 0, "only a hang-up ends the program, with 0");
        FUZZ_CHECK(!answered || s.first == kEscape, "a decided answer is not waited on");
    } else {
        if (hungUpFirst) FUZZ_CHECK(false, "a hang-up before the answer ends the program");
        if (answered) FUZZ_CHECK(ansi == (s.first == kEscape), "the first byte decides");
        if (late) FUZZ_CHECK(!ansi, "a late answer does not count");
        FUZZ_CHECK(end - s.queryOut <= wait + 12 * kSecond, "detection ends in time");
        // A drain that ended on a quiet second, not at its ten-second cap, took it all
        // (it reads a few bytes a tick, so a long answer can meet the cap).
        bool quietEnd =
            s.at >= s.size && !caller.Waiting() && s.hungUp == 0 && end - s.firstByte < 9 * kSecond;
        if (ansi && quietEnd) FUZZ_CHECK(!ComCharReady(), "the answer is drained");
    }
    ComClose();
    script = nullptr;
    return 0;
}
