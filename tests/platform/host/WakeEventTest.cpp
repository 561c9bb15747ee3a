// The eventfd wake every host waiter polls on.
#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>

#include "platform/host/clock/WakeEvent.h"

namespace {

bool Readable(const pc::host::WakeEvent& wake) {
    pollfd p{wake.Fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(WakeEvent, ASignalIsSeenUntilDrainedAndManyDrainAtOnce) {
    pc::host::WakeEvent wake;
    EXPECT_EQ(wake.Fd(), -1);
    wake.Signal();  // nothing to signal yet: a no-op
    wake.Drain();
    wake.Open();
    ASSERT_GE(wake.Fd(), 0);
    EXPECT_FALSE(Readable(wake));
    for (int i = 0; i < 3; ++i) wake.Signal();
    EXPECT_TRUE(Readable(wake));
    wake.Drain();
    EXPECT_FALSE(Readable(wake)) << "one drain takes every signal";
    wake.Drain();  // nothing pending
    EXPECT_FALSE(Readable(wake));
}

TEST(WakeEvent, SignalKeepsErrnoForTheHandlerItInterrupted) {
    pc::host::WakeEvent wake;
    wake.Open();
    errno = ENOENT;
    wake.Signal();
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
