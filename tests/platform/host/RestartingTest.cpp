// A system call run again after a signal, and only then.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/host/sys/Restarting.h"

namespace {

// Hands Restarting a callable that fails with EINTR a set number of times before its final result,
// and checks that the result, the count of calls and, on failure, errno match the last call.
TEST(Restarting, RunsTheCallAgainOnlyWhileASignalInterruptsIt) {
    struct Case {
        int interruptions;
        int finalResult;
        int finalErrno;
    };
    // {3, 0, 0} takes four calls; {0, -1, EAGAIN} takes one.
    const Case cases[] = {{0, 5, 0}, {3, 0, 0}, {2, -1, EBADF}, {0, -1, EAGAIN}};
    for (const Case& c : cases) {
        int calls = 0;
        errno = 0;
        int result = pc::host::Restarting([&] {
            if (calls++ < c.interruptions) {
                errno = EINTR;
                return -1;
            }
            errno = c.finalErrno;
            return c.finalResult;
        });
        EXPECT_EQ(result, c.finalResult);
        EXPECT_EQ(calls, c.interruptions + 1);
        if (result < 0) {
            EXPECT_EQ(errno, c.finalErrno) << "the last call's reason";
        }
    }
}

}  // namespace
