// Private copies of inherited line descriptors.
#include "platform/host/line/LineDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc::host {

namespace {

// Why inherited cannot be copied for accessMode, or nullptr when it can.
const char* Unusable(int inherited, const struct stat& info, int accessMode) {
    if (S_ISFIFO(info.st_mode)) {
        if (accessMode == O_RDWR) return "a pipe carries one way only; give both as fd:IN,OUT";
        // Reopening would give the other end of the same pipe.
        int held = fcntl(inherited, F_GETFL) & O_ACCMODE;
        if (held != O_RDWR && held != accessMode) {
            return accessMode == O_RDONLY ? "not open for reading" : "not open for writing";
        }
        return nullptr;
    }
    if (accessMode == O_RDWR && !S_ISSOCK(info.st_mode) && !isatty(inherited))
        return "not a socket or terminal";
    return nullptr;
}

}  // namespace

bool ExamineInheritedDescriptor(int inherited, int accessMode, struct stat* info,
                                std::string* error) {
    if (fstat(inherited, info) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (const char* reason = Unusable(inherited, *info, accessMode)) {
        *error = reason;
        return false;
    }
    return true;
}

bool InheritedDescriptorUsable(int inherited, int accessMode, std::string* error) {
    struct stat info {};
    return ExamineInheritedDescriptor(inherited, accessMode, &info, error);
}

bool CopyInheritedDescriptor(int inherited, int accessMode, LineDescriptor* copy,
                             std::string* error) {
    struct stat info {};
    return ExamineInheritedDescriptor(inherited, accessMode, &info, error) &&
           CopyExaminedDescriptor(inherited, accessMode, info, copy, error);
}

bool CopyExaminedDescriptor(int inherited, int accessMode, const struct stat& info,
                            LineDescriptor* copy, std::string* error) {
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

bool SamePipe(int a, int b) {
    struct stat first {
    }, second{};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && SamePipe(first, second);
}

bool SamePipe(const struct stat& a, const struct stat& b) {
    return S_ISFIFO(a.st_mode) && S_ISFIFO(b.st_mode) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void SetCloseOnExec(int fd) {
    // The only descriptor flag there is.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void CloseDescriptor(LineDescriptor& descriptor) {
    if (descriptor.fd >= 0) close(descriptor.fd);
    descriptor.fd = -1;
}

}  // namespace pc::host
