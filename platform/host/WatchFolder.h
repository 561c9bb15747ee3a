// Where a door's watch socket lives, shared by the door and doorwatch. One folder per
// user, mode 0700, so only its owner (and root) can reach the sockets in it; each running
// door puts one socket there, named after its node:
//
//   DOORLIB_WATCH_DIR=none           no socket at all
//   DOORLIB_WATCH_DIR=/some/folder   that folder
//   unset or empty                   $XDG_RUNTIME_DIR/beckon when XDG_RUNTIME_DIR names a
//                                    folder; otherwise /run/beckon for root and
//                                    /tmp/beckon-UID for anyone else
//
// A node's socket is nodeN.sock; a second door running on the same node (drop files
// that carry no node number all say 1) takes nodeN.PID.sock instead.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pc::host {

struct WatchSetting {
    bool enabled = true;
    std::string folder;
};

// The setting from the environment values (empty strings for unset variables).
WatchSetting ChooseWatchFolder(const std::string& watchDir, const std::string& runtimeDir,
                               uid_t uid);
WatchSetting WatchFolderFromEnvironment();

// Makes the folder (its last part only) mode 0700, or checks the one that is there: a
// real folder, not a link, owned by uid. A folder of ours with a looser mode is tightened.
// False, with *error saying why, when it cannot be used.
bool PrepareWatchFolder(const std::string& folder, uid_t uid, std::string* error);

// The socket names of a node: nodeN.sock, and nodeN.PID.sock for a door beside another.
std::string WatchSocketName(int node, pid_t pid = 0);
// Reads a socket name back: true for nodeN.sock and nodeN.PID.sock (*pid 0 for the first).
bool ParseWatchSocketName(const std::string& name, int* node, pid_t* pid);

// The folders doorwatch looks in: the setting's own, and the other defaults where a door
// started without this user's environment (under a BBS's service) puts its socket. Root
// also looks in every user's default folder.
std::vector<std::string> WatchFoldersToSearch(const WatchSetting& setting, bool settingGiven,
                                              uid_t uid);

}  // namespace pc::host
