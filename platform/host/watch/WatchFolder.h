// Where a door's watch socket lives, shared by the door and doorwatch. One folder per
// user, mode 0700, so only its owner (and root) can reach the sockets in it; each running
// door puts one socket there, named after its node:
//
//   DOORLIB_WATCH_DIR=none           no socket at all
//   DOORLIB_WATCH_DIR=/some/folder   that folder when it is the door's user's own (mode
//                                    0700) or missing (then made); in any other folder,
//                                    a shared one such as /tmp, a folder of its own
//                                    inside: /some/folder/beckon-UID
//   unset or empty                   $XDG_RUNTIME_DIR/beckon when XDG_RUNTIME_DIR names a
//                                    folder; otherwise /run/beckon for root and
//                                    /tmp/beckon-UID for anyone else
//
// The door never changes the mode or owner of a folder it did not make.
//
// A node's socket is nodeN.sock; a second door running on the same node (drop files
// that carry no node number all say 1) takes nodeN.PID.sock instead.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace pc::host {

struct WatchSetting {
    bool enabled = true;
    std::string folder;
    bool given = false;  // named by DOORLIB_WATCH_DIR (or doorwatch's -d)
};

// The setting from the environment values (empty strings for unset variables).
WatchSetting ChooseWatchFolder(const std::string& watchDir, const std::string& runtimeDir,
                               uid_t uid);
// The setting for the effective user uid.
WatchSetting WatchFolderFromEnvironment(uid_t uid);

// The folder a door of uid puts its socket in, open (O_RDONLY | O_DIRECTORY, close on
// exec), with its path in *folder and what fstat said of it in *seen; -1, with *error
// saying why, when there is none to use.
int PrepareWatchFolder(const WatchSetting& setting, uid_t uid, std::string* folder,
                       std::string* error, struct stat* seen = nullptr);

// The name of a user's own folder inside a named folder that is not theirs alone.
std::string UserWatchFolderName(uid_t uid);

// A path to name inside the folder open on folderFd that reaches that very folder, however
// its own path changes meanwhile (/proc/self/fd/N/name). False without /proc.
bool PathThroughDescriptor(int folderFd, const std::string& name, std::string* path);
// The same for a folder whose fstat is known already.
bool PathThroughDescriptor(int folderFd, const struct stat& folderSeen, const std::string& name,
                           std::string* path);

// The socket names of a node: nodeN.sock, and nodeN.PID.sock for a door beside another.
std::string WatchSocketName(int node, pid_t pid = 0);
// Reads a socket name back: true for nodeN.sock and nodeN.PID.sock (*pid 0 for the first).
bool ParseWatchSocketName(const std::string& name, int* node, pid_t* pid);

// A folder doorwatch searches, and whose doors it may trust there: the user the place
// names. The folder must be that user's (mode 0700, not a link), and a door in it must
// run as that user or root.
struct WatchPlace {
    enum class Names : uint8_t {
        kUser,         // uid: /tmp/beckon-UID, /run/user/UID/beckon, /run/beckon (root)
        kParentOwner,  // the owner of the folder it is in: $XDG_RUNTIME_DIR/beckon
        kOwner,        // its own owner: a folder given by -d or DOORLIB_WATCH_DIR
    };
    std::string folder;
    Names names = Names::kUser;
    uid_t uid = 0;  // for kUser
    bool operator==(const WatchPlace& o) const {
        return folder == o.folder && names == o.names && uid == o.uid;
    }
};

// The places doorwatch of the user watcher looks in: the setting's own, and the other
// defaults where a door started without this user's environment (under a BBS's service)
// puts its socket. Root also looks in every user's default folder. A given folder comes
// with the folders of its own that doors make inside it (for root, every user's).
std::vector<WatchPlace> WatchPlacesToSearch(const WatchSetting& setting, uid_t watcher);

// The place a socket's folder is, for a socket named by its path: one of places by its
// path, else by its form (.../beckon-UID, /run/user/UID/beckon), else a given folder.
WatchPlace PlaceOfFolder(const std::string& folder, const std::vector<WatchPlace>& places);

}  // namespace pc::host
