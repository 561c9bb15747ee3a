// Which watch folders and doors doorwatch trusts. A folder only when it is a folder (not
// a link), open to nobody but its owner (mode 0700), and owned by the user its place
// names; checked on the folder it opened, which it then keeps: every socket in it is
// reached through that descriptor, never through its path again. A door only when the
// process at the other end of its socket runs as that same user or root.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/watch/WatchFolder.h"

namespace doorwatch {

struct TrustedFolder {
    TrustedFolder(std::string path, int fd, uid_t user)
        : path(std::move(path)), fd(fd), user(user) {}
    ~TrustedFolder();
    TrustedFolder(const TrustedFolder&) = delete;
    TrustedFolder& operator=(const TrustedFolder&) = delete;

    const std::string path;
    const int fd;      // O_RDONLY | O_DIRECTORY
    const uid_t user;  // whose doors it holds (and root's)
};

struct FolderCheck {
    std::shared_ptr<TrustedFolder> folder;  // null when missing or refused
    bool missing = false;                   // nothing there: nothing to say
    // A named folder open to others, such as /tmp: doors make folders of their own in it,
    // so it is only worth a word when it holds sockets itself.
    bool shared = false;
    std::string reason;                // why it is refused
    std::vector<std::string> sockets;  // the socket names a refused folder holds
};

// Opens and checks a place for the user watcher.
FolderCheck CheckFolder(const pc::host::WatchPlace& place, uid_t watcher);

// Connects (without waiting) to the socket name in the folder; -1 with errno set
// (EAGAIN: the door takes no more connections now).
int ConnectIn(const TrustedFolder& folder, const std::string& name);

// Why the door at the other end of a connected socket is not to be trusted in folder, or
// "" when it is; *doorUser its user.
std::string CheckDoor(int socket, const TrustedFolder& folder, uid_t* doorUser);

// "name (uid N)", or "uid N" for a user without a name.
std::string Who(uid_t uid);
// The user's name, or the number.
std::string UserName(uid_t uid);

}  // namespace doorwatch
