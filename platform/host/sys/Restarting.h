// A system call run again while a signal interrupts it (EINTR), for the calls SA_RESTART
// does not restart (poll, a socket with a time-out) and for handlers installed without it.
#pragma once

#include <cerrno>

namespace pc::host {

// call() again while it fails with EINTR; its result, errno as the last call left it.
// Async-signal-safe when call is.
template <typename Call>
auto Restarting(Call call) -> decltype(call()) {
    for (;;) {
        auto result = call();
        if (!(result < 0 && errno == EINTR)) return result;
    }
}

}  // namespace pc::host
