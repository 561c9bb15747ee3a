// Private copies of inherited line descriptors.
#include "platform/host/LineDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc::host {

bool CopyInheritedDescriptor(int inherited, int accessMode, LineDescriptor* copy,
                             std::string* error) {
    struct stat info {};
    if (fstat(inherited, &info) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    SetCloseOnExec(inherited);
    *copy = LineDescriptor{};
    if (S_ISSOCK(info.st_mode)) {
        copy->fd = fcntl(inherited, F_DUPFD_CLOEXEC, 3);
        copy->socket = true;
    } else if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
        // Opening the descriptor's own path gives a new open file description, so
        // O_NONBLOCK stays ours and the shell does not find its terminal non-blocking.
        std::string path = "/proc/self/fd/" + std::to_string(inherited);
        copy->fd = open(path.c_str(), accessMode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (copy->fd < 0) {
            copy->fd = fcntl(inherited, F_DUPFD_CLOEXEC, 3);
            copy->blocking = true;
        }
    } else {
        // A regular file never blocks, and reopening it would move its offset.
        copy->fd = fcntl(inherited, F_DUPFD_CLOEXEC, 3);
        copy->blocking = true;
    }
    if (copy->fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

void SetCloseOnExec(int fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

void CloseDescriptor(LineDescriptor& descriptor) {
    if (descriptor.fd >= 0) close(descriptor.fd);
    descriptor.fd = -1;
}

}  // namespace pc::host
