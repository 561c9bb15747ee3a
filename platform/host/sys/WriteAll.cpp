// The loop of writes behind WriteAll.
#include "platform/host/sys/WriteAll.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/host/sys/Restarting.h"

namespace pc::host {

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = Restarting([&] { return write(fd, bytes, size); });
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace pc::host
