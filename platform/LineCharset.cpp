// Asking the line behind a port about the caller's character set.
#include "platform/LineCharset.h"

#include <cstdint>

#include "platform/Backends.h"
#include "platform/Idle.h"
#include "platform/Line.h"

namespace pc {

namespace {

// The line settles within its own time-out; this only bounds a line that cannot even get
// its question out.
constexpr uint64_t kLongestWaitNanos = 3000000000ULL;

}  // namespace

void LineFindCharset(int portIndex) {
    Line* line = AttachedLine(portIndex);
    if (line == nullptr) return;
    line->FindCharset();
    Clock* clock = InstalledBackends().clock;
    if (clock == nullptr) return;
    uint64_t deadline = clock->MonotonicNanos() + kLongestWaitNanos;
    // The line wakes the idle sleep when it knows.
    while (!line->CharsetKnown() && clock->MonotonicNanos() < deadline) {
        IdlePoll(PollKind::kUartStatus);
    }
}

const char* LineCharsetName(int portIndex) {
    Line* line = AttachedLine(portIndex);
    return line != nullptr ? line->CharsetName() : "";
}

}  // namespace pc
