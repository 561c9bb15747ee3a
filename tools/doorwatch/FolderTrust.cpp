// Checking a watch folder on its open descriptor, and the door behind a socket.
#include "tools/doorwatch/FolderTrust.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace doorwatch {

namespace {

using pc::host::WatchPlace;

// Decides whether a watch folder may be used, and whether the process behind a connected socket is
// acceptable. CheckFolder opens the folder, judges its owner and mode by fstat on that descriptor,
// and on success hands back a TrustedFolder that holds a readable descriptor of the same
// directory. ConnectIn reaches a socket through that descriptor, and CheckDoor then compares the
// peer's uid with the user the folder was accepted for. The order is folder, connection, door, and
// callers tell failed connections apart by errno.
std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The socket names in a folder, to say what a refused one pretends to hold.
std::vector<std::string> SocketNames(int pathFd) {
    std::vector<std::string> names;
    // Opening "." from pathFd gives a second, readable descriptor of the same directory.
    // CheckFolder passes an O_PATH descriptor, which readdir cannot use.
    int fd = openat(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = fdopendir(fd);
    // fdopendir takes over fd only when it succeeds, so fd is closed by hand here and by closedir
    // further down.
    if (dir == nullptr) {
        close(fd);
        return names;
    }
    while (dirent* e = readdir(dir)) {
        int node = 0;
        pid_t pid = 0;
        if (pc::host::ParseWatchSocketName(e->d_name, &node, &pid)) names.emplace_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A pathFd of -1 means there is no folder to list, and sockets stays empty. The descriptor remains
// the caller's to close.
FolderCheck Refused(int pathFd, std::string reason) {
    FolderCheck check;
    check.reason = std::move(reason);
    if (pathFd >= 0) check.sockets = SocketNames(pathFd);
    return check;
}

int Connect(int fd, const std::string& path) {
    sockaddr_un address{};
    // The test is >= because the terminating zero has to fit too: with the 108 bytes of sun_path
    // on Linux, 107 characters is the longest path accepted.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

}  // namespace

TrustedFolder::~TrustedFolder() {
    close(fd);
}

std::string UserName(uid_t uid) {
    if (passwd* pw = getpwuid(uid)) return pw->pw_name;
    return std::to_string(uid);
}

std::string Who(uid_t uid) {
    if (passwd* pw = getpwuid(uid))
        return std::string(pw->pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

FolderCheck CheckFolder(const WatchPlace& place, uid_t watcher) {
    const std::string& path = place.folder;
    // Splits the path so that the last component can be opened from its parent. "/run/doors" gives
    // "/run" and "doors", "/tmp" gives "/" and "tmp", and a bare "doors" gives "." and "doors".
    size_t slash = path.rfind('/');
    std::string parentPath =
        slash == 0 ? "/" : path.substr(0, slash == std::string::npos ? 0 : slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (parentPath.empty()) parentPath = ".";
    if (name.empty()) name = ".";
    FolderCheck check;
    // O_PATH asks for no read permission on the parent. Its owner is needed for kParentOwner, and
    // opening the folder from this descriptor keeps both checks on the same parent.
    int parent = open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            check.missing = true;
            return check;
        }
        return Refused(-1, std::string("cannot be reached: ") + std::strerror(errno));
    }
    struct stat parentStat {};
    fstat(parent, &parentStat);
    // With O_PATH, O_NOFOLLOW opens a link itself instead of failing, which lets the fstat below
    // tell a link from a folder.
    int fd = openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    close(parent);
    if (fd < 0) {
        if (errno == ENOENT) {
            check.missing = true;
            return check;
        }
        return Refused(-1, std::string("cannot be reached: ") + std::strerror(errno));
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        close(fd);
        return Refused(-1, S_ISLNK(st.st_mode) ? "is a link, not a folder" : "is not a folder");
    }

    uid_t named = place.uid;
    std::string refusal;
    bool shared = false;
    // Settles named, the user the folder must belong to. kUser keeps the uid given with the place,
    // while the other two take it from the parent's or the folder's own owner, and so first check
    // that this owner suits the watcher. A watcher with uid 0 accepts any owner there.
    switch (place.names) {
        case WatchPlace::Names::kUser: break;
        case WatchPlace::Names::kParentOwner:
            named = parentStat.st_uid;
            if (watcher != 0 && named != watcher)
                refusal = "is in a folder of " + Who(named) + ", not yours";
            break;
        case WatchPlace::Names::kOwner:
            named = st.st_uid;
            // A folder such as /tmp: the doors' own are inside.
            shared = (st.st_mode & 077) != 0;
            if (!shared && watcher != 0 && named != watcher && named != 0)
                refusal = "belongs to " + Who(named) + ", neither you nor root";
            break;
    }
    if (refusal.empty() && st.st_uid != named)
        refusal = "belongs to " + Who(st.st_uid) + ", not to " + Who(named);
    // The mask 077 covers every group and other bit: 0700 passes, while 0750 is refused because
    // 0750 & 077 is 050.
    if (refusal.empty() && (st.st_mode & 077) != 0) {
        refusal = "is open to other users (mode " + ModeText(st.st_mode) +
                  "), where a watch folder is 0700";
    }
    if (!refusal.empty()) {
        // The socket names are read through fd, so this comes before the close. The shared flag
        // goes along because FindNodes stays silent about a shared folder without sockets.
        FolderCheck refused = Refused(fd, refusal);
        refused.shared = shared;
        close(fd);
        return refused;
    }
    // Reopens the directory already checked, not its path, so a folder swapped in under the same
    // name is not picked up. The O_PATH descriptor would not do for reading entries or for flock.
    int readable = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    if (readable < 0) return Refused(-1, std::string("cannot be read: ") + std::strerror(errno));
    check.folder = std::make_shared<TrustedFolder>(path, readable, named);
    return check;
}

int ConnectIn(const TrustedFolder& folder, const std::string& name) {
    // SOCK_NONBLOCK makes connect return at once, with EAGAIN when the queue is full, and
    // SOCK_SEQPACKET keeps message boundaries.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    std::string path;
    int r;
    if (pc::host::PathThroughDescriptor(folder.fd, name, &path)) {
        r = Connect(fd, path);
    } else {
        // No /proc: from inside the folder itself, and back.
        int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        r = here >= 0 && fchdir(folder.fd) == 0 ? Connect(fd, name) : -1;
        // Going back and closing can change errno, so the value from the connection attempt is
        // kept and put back.
        int error = errno;
        if (here >= 0 && fchdir(here) != 0) r = -1;
        if (here >= 0) close(here);
        errno = error;
    }
    // (EAGAIN: the door's queue of connections is full; nothing is connected then.)
    if (r == 0) return fd;
    int error = errno;
    close(fd);
    errno = error;
    return -1;
}

std::string CheckDoor(int socket, const TrustedFolder& folder, uid_t* doorUser) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
        return std::string("whose door it is cannot be told: ") + std::strerror(errno);
    }
    *doorUser = peer.uid;
    // Root is accepted beside the folder's user. *doorUser is already set at this point, so the
    // caller has it for a refused door as well.
    if (peer.uid == folder.user || peer.uid == 0) return "";
    std::string allowed = folder.user == 0 ? "root" : Who(folder.user) + " or root";
    return "its door runs as " + Who(peer.uid) + ", not as " + allowed;
}

}  // namespace doorwatch
