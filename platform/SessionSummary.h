// What a door tells the sysop's consoles beside its own screen once its session is up:
// the node they are offered under, and what a list of the running nodes shows of it (and
// the host's session log).
// The consoles read it on the door's own thread while it waits.
#pragma once

#include <cstdint>

#include "platform/Text.h"

namespace pc {

struct SessionSummary {
    int16_t node = 0;
    Text userName;
    Text doorTitle;
    int32_t startSeconds = 0;  // seconds after midnight when the session began
    int16_t comPort = 0;       // 1-4; with baudRate 0 (or no port) a local session
    int32_t baudRate = 0;
};

// Fills a summary from the door's session record as it is now. It must only read memory:
// no poll, no output.
using SessionSummaryReader = void (*)(SessionSummary* summary);

// The session is up; from here on the consoles may offer it. Called once by the library.
void AnnounceSession(SessionSummaryReader reader);
// nullptr until the session was announced.
SessionSummaryReader AnnouncedSession();

}  // namespace pc
