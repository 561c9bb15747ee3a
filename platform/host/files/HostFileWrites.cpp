// Writing files of the door's own on the host: create, write, commit, rename and locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/files/HostFiles.h"
#include "platform/host/sys/Restarting.h"

namespace pc::host {

namespace {

// ENOENT becomes path not found, not file not found: Create makes a missing file, so for it the
// error points to a missing folder. Errors not listed, a full disk among them, become access
// denied.
int DosErrorOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return dos_error::kPathNotFound;
        case EMFILE:
        case ENFILE: return dos_error::kTooManyFiles;
        default: return dos_error::kAccessDenied;
    }
}

}  // namespace

// A missing last component is accepted here, since the caller is about to make it: "SUB\new.txt"
// with a folder "sub" on disk gives ".../sub/new.txt". A name without a component, such as "C:\",
// also counts as file not found but leaves r.path empty, and the host call then refuses the empty
// path.
int HostFiles::ResolveForWriting(const std::string& dosName, std::string* path) {
    Resolved r;
    int error = Resolve(dosName, false, &r);
    if (error != dos_error::kNone && error != dos_error::kFileNotFound) return error;
    *path = r.path;
    return dos_error::kNone;
}

// An existing file that matches in any letter case is emptied and reused, so no second file
// differing only in case appears. The handle given out is the host descriptor itself.
int HostFiles::Create(const Text& dosName, DosHandle* handle) {
    *handle = -1;
    const std::string name = dosName.Str();
    std::string path;
    int error = ResolveForWriting(name, &path);
    if (error != dos_error::kNone) return error;
    // Non-blocking, so a FIFO under the name cannot hang the open; only a plain file is
    // written.
    int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        // Saved first, because the string work in Failed may change errno.
        int failed = errno;
        Failed(name, path, "could not create");
        failure_ += std::strerror(failed);
        return DosErrorOf(failed);
    }
    // Asks about the open descriptor, not the path, so the answer is for the very file that was
    // opened.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        Failed(name, path, "could not create");
        failure_ += "not a regular file";
        return dos_error::kAccessDenied;
    }
    // F_SETFL replaces all the status flags, so the present ones are read and only O_NONBLOCK is
    // taken out.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Write, Commit and Lock accept only descriptors entered here, and the destructor closes those
    // still in the map.
    handles_[fd] = Opened{name, path};
    *handle = fd;
    return dos_error::kNone;
}

int HostFiles::Write(DosHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) {
    *written = 0;
    auto opened = handles_.find(handle);
    if (opened == handles_.end()) return dos_error::kInvalidHandle;
    size_t total = 0;
    // The host may take less than asked: if 600 of 1000 bytes go out, the next round offers the
    // 400 from buffer + 600.
    while (total < count) {
        ssize_t n = Restarting([&] { return write(handle, buffer + total, count - total); });
        if (n <= 0) {
            // A result of 0 sets no errno, so it is counted as a full disk. That returns kNone,
            // and the caller learns of it only from written being less than count.
            int failed = n < 0 ? errno : ENOSPC;
            Failed(opened->second.dosName, opened->second.path, "could not write");
            failure_ += std::strerror(failed);
            *written = static_cast<uint16_t>(total);
            // A full disk is a short write, as on DOS; the rest are refusals.
            return failed == ENOSPC ? dos_error::kNone : dos_error::kAccessDenied;
        }
        total += static_cast<size_t>(n);
    }
    *written = static_cast<uint16_t>(total);
    return dos_error::kNone;
}

int HostFiles::Commit(DosHandle handle) {
    auto opened = handles_.find(handle);
    if (opened == handles_.end()) return dos_error::kInvalidHandle;
    // fsync gives EINVAL for a file that cannot be synced; that counts as done.
    if (fsync(handle) != 0 && errno != EINVAL) {
        int failed = errno;
        Failed(opened->second.dosName, opened->second.path, "could not write");
        failure_ += std::strerror(failed);
        return dos_error::kAccessDenied;
    }
    return dos_error::kNone;
}

// The source must exist, while the target may be missing. An existing target file is replaced by
// the host, and a move between file systems fails as access denied.
int HostFiles::Rename(const Text& from, const Text& to) {
    std::string fromPath, toPath;
    Resolved r;
    int error = Resolve(from.Str(), false, &r);
    if (error != dos_error::kNone) return error;
    fromPath = r.path;
    error = ResolveForWriting(to.Str(), &toPath);
    if (error != dos_error::kNone) return error;
    if (std::rename(fromPath.c_str(), toPath.c_str()) != 0) {
        int failed = errno;
        // Filed under the new name, so NoteFileFailed reports it only when asked about that one.
        Failed(to.Str(), toPath, "could not rename " + fromPath + " to");
        failure_ += std::strerror(failed);
        return DosErrorOf(failed);
    }
    return dos_error::kNone;
}

int HostFiles::Lock(DosHandle handle, uint32_t offset, uint32_t length, bool lock) {
    if (handles_.count(handle) == 0) return dos_error::kInvalidHandle;
    // The braces zero l_pid, which F_OFD_SETLK requires.
    struct flock region {};
    region.l_type = lock ? F_WRLCK : F_UNLCK;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<off_t>(offset);
    region.l_len = static_cast<off_t>(length);
    // F_OFD_SETLK returns at once instead of waiting for a lock held elsewhere. A write lock on a
    // handle opened only for reading fails with EBADF, hence access denied.
    if (Restarting([&] { return fcntl(handle, F_OFD_SETLK, &region); }) == 0) {
        return dos_error::kNone;
    }
    if (errno == EAGAIN || errno == EACCES) return dos_error::kLockViolation;
    return dos_error::kAccessDenied;
}

}  // namespace pc::host
