// Reading and replacing the node status file.
#include "tools/nodestatus/NodeFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/host/sys/Restarting.h"
#include "platform/host/sys/WriteAll.h"
#include "tools/nodestatus/NodeFolder.h"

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

// A regular file of whole records, no larger than a node file gets, or the reason it is
// not one.
bool CheckNodeFile(const std::string& path, const struct stat& st, std::string* error) {
    if (!S_ISREG(st.st_mode)) {
        *error = path + ": not a regular file (" + KindOf(st.st_mode) + ")";
        return false;
    }
    if (st.st_size > kMaxFileSize) {
        *error = path + ": " + std::to_string(st.st_size) + " bytes, more than a node file's " +
                 std::to_string(kMaxFileSize) + " (" + std::to_string(kMaxFileSize / kRecordSize) +
                 " records)";
        return false;
    }
    if (st.st_size % kRecordSize != 0) {
        *error = path + ": " + std::to_string(st.st_size) +
                 " bytes, not a whole number of 512-byte records";
        return false;
    }
    return true;
}

// The node file's folder and name: everything before the last '/', and what follows it.
struct Place {
    std::string folder;
    std::string name;
};

Place PlaceOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

enum class Found { kFile, kMissing, kRefused };

// Opens the node file in its folder without following a link, and without waiting on a
// FIFO or a device that is not ready. *folder is set whenever the folder could be opened;
// messages name the file as the sysop gave it.
Found OpenNodeFile(const std::string& path, int* folder, int* fd, struct stat* st,
                   std::string* error) {
    *folder = *fd = -1;
    const Place place = PlaceOf(path);
    if (place.name.empty()) {
        *error = path + ": not a regular file (a folder)";
        return Found::kRefused;
    }
    std::string why;
    *folder = OpenFolder(place.folder, &why);
    if (*folder < 0) {
        *error = path + ": " + why;
        return Found::kRefused;
    }
    *fd = openat(*folder, place.name.c_str(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (*fd < 0) {
        int reason = errno;
        struct stat link {};
        if (reason == ENOENT) return Found::kMissing;
        if (reason == ELOOP &&
            fstatat(*folder, place.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode)) {
            *error = path + ": a symbolic link, not followed; name the node file itself";
        } else {
            *error = path + ": " + Reason(reason);
        }
        return Found::kRefused;
    }
    if (fstat(*fd, st) != 0) {
        *error = path + ": " + Reason(errno);
        return Found::kRefused;
    }
    return CheckNodeFile(path, *st, error) ? Found::kFile : Found::kRefused;
}

void CloseBoth(int folder, int fd) {
    if (fd >= 0) close(fd);
    if (folder >= 0) close(folder);
}

// The file's records as they are, all of them (the size is bounded), or one record of
// zeros for a file without one.
bool ReadRecords(int fd, off_t size, std::vector<uint8_t>* bytes, std::string* failure) {
    bytes->assign(static_cast<size_t>(size), 0);
    size_t got = 0;
    while (got < bytes->size()) {
        ssize_t n = pc::host::Restarting([&] {
            return pread(fd, bytes->data() + got, bytes->size() - got, static_cast<off_t>(got));
        });
        if (n < 0) {
            *failure = "cannot read it: " + Reason(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // Its owner may be writing to it; a copy of a part of it is no copy.
    struct stat now {};
    if (got != bytes->size() || fstat(fd, &now) != 0 || now.st_size != size) {
        *failure = "it changed while it was read";
        return false;
    }
    if (bytes->empty()) bytes->assign(kRecordSize, 0);
    return true;
}

mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A new file in the folder under a name nobody could have placed there first: O_EXCL
// refuses anything already there, a link too, and the name is drawn at random.
int MakeCopy(int folder, const std::string& name, std::string* made) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint8_t random[10];
        if (getrandom(random, sizeof random, 0) != sizeof random) return -1;
        std::string candidate = "." + name + ".";
        for (uint8_t r : random) candidate += kLetters[r % (sizeof kLetters - 1)];
        int fd = openat(folder, candidate.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *made = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool ReadAvailable(const std::string& path, bool* available, std::string* error) {
    int folder, fd;
    struct stat st {};
    const Found found = OpenNodeFile(path, &folder, &fd, &st, error);
    // Shown, a missing file is the door's "not found", not a state.
    if (found == Found::kMissing) *error = path + ": " + Reason(ENOENT);
    if (found != Found::kFile) {
        CloseBoth(folder, fd);
        return false;
    }
    uint8_t record[kAvailableOffset + 1] = {};
    ssize_t n = pc::host::Restarting([&] { return pread(fd, record, sizeof record, 0); });
    int readError = errno;
    CloseBoth(folder, fd);
    if (n < 0) {
        *error = path + ": " + Reason(readError);
        return false;
    }
    *available = n > kAvailableOffset && record[kAvailableOffset] == 1;
    return true;
}

bool WriteAvailable(const std::string& path, bool available, std::string* error) {
    int folder, from;
    struct stat st {};
    const Found found = OpenNodeFile(path, &folder, &from, &st, error);
    if (found == Found::kRefused) {
        CloseBoth(folder, from);
        return false;
    }
    if (found == Found::kFile && st.st_nlink > 1) {
        *error = path + ": has " + std::to_string(st.st_nlink) +
                 " hard links, which a replaced file would no longer share";
        CloseBoth(folder, from);
        return false;
    }

    std::string failure;
    std::vector<uint8_t> bytes;
    if (from >= 0) {
        bool read = ReadRecords(from, st.st_size, &bytes, &failure);
        close(from);
        if (!read) {
            *error = path + ": " + failure + "; left as it was";
            close(folder);
            return false;
        }
    } else {
        bytes.assign(kRecordSize, 0);
    }
    bytes[kAvailableOffset] = available ? 1 : 0;

    // The new copy is made in the same folder, so that renaming it over the file is one
    // step; only its maker may open it until it has the file's owner and mode.
    const std::string name = PlaceOf(path).name;
    std::string temp;
    int to = MakeCopy(folder, name, &temp);
    if (to < 0) {
        // The copy beside the file is what makes the change one step, so the folder, not
        // only the file, must be writable by whoever runs this.
        int why = errno;
        *error = path + ": cannot make the new copy in " + PlaceOf(path).folder + ": " +
                 Reason(why) +
                 (why == EACCES || why == EPERM || why == EROFS
                      ? " (the folder must be writable by you: the file is replaced in one step)"
                      : "");
        close(folder);
        return false;
    }
    bool ok = pc::host::WriteAll(to, bytes.data(), bytes.size());
    if (!ok) failure = "cannot write the new copy: " + Reason(errno);
    if (ok && found == Found::kFile && fchown(to, st.st_uid, st.st_gid) != 0) {
        failure = "cannot keep its owner " + std::to_string(st.st_uid) + ":" +
                  std::to_string(st.st_gid) +
                  " (run this as that user or as root): " + Reason(errno);
        ok = false;
    }
    // After the owner: a change of owner clears the set-id bits.
    mode_t mode = found == Found::kFile ? (st.st_mode & 07777) : NewFileMode();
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
    if (ok && renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        failure = "cannot replace it: " + Reason(errno);
        ok = false;
    }
    if (!ok) {
        unlinkat(folder, temp.c_str(), 0);
        close(folder);
        *error = path + ": " + failure + "; left as it was";
        return false;
    }
    // The new name lasts through a power cut too.
    int synced = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (synced >= 0) {
        fsync(synced);
        close(synced);
    }
    close(folder);
    return true;
}

}  // namespace nodestatus
