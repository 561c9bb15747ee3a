// The announced session, for the back ends' consoles.
#include "platform/SessionSummary.h"

#include <atomic>

namespace pc {

namespace {
std::atomic<SessionSummaryReader> announced{nullptr};
}

void AnnounceSession(SessionSummaryReader reader) {
    announced = reader;
}

SessionSummaryReader AnnouncedSession() {
    return announced.load();
}

}  // namespace pc
