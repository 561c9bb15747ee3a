// A host thread leaves the process's signals to the door's thread and keeps the faults.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/host/process/HostThread.h"

namespace {

TEST(StartHostThread, BlocksEverySignalButTheFaultsAndLeavesTheCallerAlone) {
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    sigset_t inside;
    sigemptyset(&inside);
    std::thread thread =
        pc::host::StartHostThread([&inside] { pthread_sigmask(SIG_SETMASK, nullptr, &inside); });
    thread.join();
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGWINCH, SIGPIPE, SIGALRM})
        EXPECT_TRUE(sigismember(&inside, sig)) << sig;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        EXPECT_FALSE(sigismember(&inside, sig)) << sig;
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    for (int sig = 1; sig < NSIG; ++sig)
        EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
}

}  // namespace
