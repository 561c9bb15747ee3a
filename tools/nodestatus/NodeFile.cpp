// Reading and replacing the node status file.
#include "tools/nodestatus/NodeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace nodestatus {

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// A regular file of whole records, or the reason it is not one.
bool CheckNodeFile(const std::string& path, const struct stat& st, std::string* error) {
    if (!S_ISREG(st.st_mode)) {
        *error = path + ": not a regular file (" + KindOf(st.st_mode) + ")";
        return false;
    }
    if (st.st_size % kRecordSize != 0) {
        *error = path + ": " + std::to_string(st.st_size) +
                 " bytes, not a whole number of 512-byte records";
        return false;
    }
    return true;
}

// Opens for reading without waiting on a FIFO or a device that is not ready; messages
// name the file as the sysop gave it.
int OpenForReading(const std::string& file, const std::string& path, struct stat* st,
                   std::string* error) {
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = path + ": " + Reason(errno);
        return -1;
    }
    if (fstat(fd, st) != 0 || !CheckNodeFile(path, *st, error)) {
        if (error->empty()) *error = path + ": " + Reason(errno);
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the old file into the new one with the first record's byte set; a file without
// a record gets one of zeros.
bool CopyWithByte(int from, int to, bool available, std::string* failure) {
    uint8_t buffer[64 * 1024];
    bool first = true;
    for (;;) {
        ssize_t n = from < 0 ? 0 : read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *failure = "cannot read it: " + Reason(errno);
            return false;
        }
        if (n == 0 && !first) return true;
        if (n == 0) {  // no record yet
            std::memset(buffer, 0, kRecordSize);
            n = kRecordSize;
        }
        if (first) buffer[kAvailableOffset] = available ? 1 : 0;
        first = false;
        if (!WriteAll(to, buffer, static_cast<size_t>(n))) {
            *failure = "cannot write the new copy: " + Reason(errno);
            return false;
        }
        if (from < 0) return true;
    }
}

mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ReadAvailable(const std::string& path, bool* available, std::string* error) {
    struct stat st {};
    int fd = OpenForReading(path, path, &st, error);
    if (fd < 0) return false;
    uint8_t record[kAvailableOffset + 1] = {};
    ssize_t n;
    while ((n = pread(fd, record, sizeof record, 0)) < 0 && errno == EINTR) {
    }
    int readError = errno;
    close(fd);
    if (n < 0) {
        *error = path + ": " + Reason(readError);
        return false;
    }
    *available = n > kAvailableOffset && record[kAvailableOffset] == 1;
    return true;
}

bool WriteAvailable(const std::string& path, bool available, std::string* error) {
    // A link is followed: the file it names is the one replaced, where it lies.
    std::string target = path;
    struct stat st {};
    int from = -1;
    if (stat(path.c_str(), &st) == 0) {
        if (!CheckNodeFile(path, st, error)) return false;
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            *error = path + ": " + Reason(errno);
            return false;
        }
        target = real;
        std::free(real);
        from = OpenForReading(target, path, &st, error);
        if (from < 0) return false;
        if (st.st_nlink > 1) {
            *error = path + ": has " + std::to_string(st.st_nlink) +
                     " hard links, which a replaced file would no longer share";
            close(from);
            return false;
        }
    } else if (errno != ENOENT) {
        *error = path + ": " + Reason(errno);
        return false;
    } else if (struct stat link{}; lstat(path.c_str(), &link) == 0) {
        *error = path + ": a symbolic link to nothing";
        return false;
    }

    // The new copy is made beside the file, so that renaming it over the file is one step.
    std::string slot = FolderOf(target);
    std::string temp = slot + "/." + NameOf(target) + ".XXXXXX";
    int to = mkostemp(temp.data(), O_CLOEXEC);
    if (to < 0) {
        *error = path + ": cannot make the new copy in " + slot + ": " + Reason(errno);
        if (from >= 0) close(from);
        return false;
    }

    std::string failure;
    bool ok = CopyWithByte(from, to, available, &failure);
    if (ok && from >= 0 && fchown(to, st.st_uid, st.st_gid) != 0) {
        failure = "cannot keep its owner " + std::to_string(st.st_uid) + ":" +
                  std::to_string(st.st_gid) +
                  " (run this as that user or as root): " + Reason(errno);
        ok = false;
    }
    // After the owner: a change of owner clears the set-id bits.
    mode_t mode = from >= 0 ? (st.st_mode & 07777) : NewFileMode();
    if (ok && fchmod(to, mode) != 0) {
        failure = "cannot keep its mode: " + Reason(errno);
        ok = false;
    }
    if (ok && fsync(to) != 0) {
        failure = "cannot write the new copy: " + Reason(errno);
        ok = false;
    }
    if (close(to) != 0 && ok) {
        failure = "cannot write the new copy: " + Reason(errno);
        ok = false;
    }
    if (from >= 0) close(from);
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        failure = "cannot replace it: " + Reason(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        *error = path + ": " + failure + "; left as it was";
        return false;
    }
    // The new name lasts through a power cut too.
    int folder = open(slot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

}  // namespace nodestatus
