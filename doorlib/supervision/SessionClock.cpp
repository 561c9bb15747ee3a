// The session clock: time of day in seconds, and the caller's minutes used and left.
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "platform/Dos.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;

int32_t SecondsOf(int32_t hour, int32_t minute, int32_t second) {
    return hour * 3600 + minute * 60 + second;
}

}  // namespace

// Seconds since midnight; the hundredths do not matter to minute-scale watchdogs.
int32_t ClockSeconds() {
    pc::DosTime now = pc::DosGetTime();
    return SecondsOf(now.hour, now.minute, now.second);
}

// A later reading below the earlier one means midnight passed (once).
int32_t ElapsedSeconds(int32_t earlier, int32_t later) {
    if (later >= earlier) return later - earlier;
    return later + kSecondsPerDay - earlier;
}

// Whole minutes since the session began.
int16_t MinutesOnline() {
    const SessionTime& start = SessionInfo.SessionStart;
    int32_t started = SecondsOf(start.Hour, start.Minute, start.Second);
    return static_cast<int16_t>(ElapsedSeconds(started, ClockSeconds()) / 60);
}

// Minutes the caller has left; 16-bit wrap-around is kept, as the drop files' values are.
int16_t MinutesLeft() {
    return static_cast<int16_t>(static_cast<uint16_t>(SessionInfo.MinutesAllowed) -
                                static_cast<uint16_t>(MinutesOnline()));
}
