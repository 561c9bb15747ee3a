// A thread inherits its creator's signal mask, so the mask is set around the start and put
// back at once.
#include "platform/host/process/HostThread.h"

#include <signal.h>

#include <utility>

namespace pc::host {

std::thread StartHostThread(std::function<void()> body) {
    sigset_t blocked, previous;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    try {
        std::thread thread(std::move(body));
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return thread;
    } catch (...) {
        // No thread: the caller's own mask comes back all the same.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
}

}  // namespace pc::host
