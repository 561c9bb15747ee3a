// The doors running now: every socket of the watch folders doorwatch trusts, each asked
// for its line, and what it refused on the way.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/watch/WatchFolder.h"
#include "tools/doorwatch/FolderTrust.h"

namespace doorwatch {

struct NodeEntry {
    std::shared_ptr<TrustedFolder> folder;
    std::string socketName;
    int node = 0;
    pid_t pid = 0;  // from nodeN.PID.sock; 0 for nodeN.sock
    enum class State { kAnswered, kBusy, kDenied } state = State::kBusy;
    bool doorUserKnown = false;
    uid_t doorUser = 0;
    int minutes = 0;
    std::string userName, doorTitle, keyHolder;  // UTF-8, safe to print
    // How to name it on the command line: "1", or "1.12345" beside another door.
    std::string Name() const;
    std::string Path() const { return folder->path + "/" + socketName; }
};

// A folder or socket doorwatch will not use: it is never attached to, handed a terminal
// or removed.
struct Refusal {
    std::string path;
    std::string reason;
    std::vector<std::string> sockets;  // the socket names it holds (a folder) or is
    // Whether a node named so (as on the command line) may be among its sockets.
    bool Concerns(const std::string& nodeName) const;
    std::string Line() const;
};

struct Survey {
    std::vector<NodeEntry> nodes;  // sorted by node
    std::vector<Refusal> refused;
};

// Checks every place, asks every live socket of the trusted folders (at most timeoutMs
// in all); stale sockets left by a door that died are removed from trusted folders only.
Survey FindNodes(const std::vector<pc::host::WatchPlace>& places, uid_t watcher, int timeoutMs);

// Connects to a trusted folder's socket and checks its door; -1 with *error saying why,
// and *refused when the door is one not to trust.
int ConnectToDoor(const TrustedFolder& folder, const std::string& socketName, uid_t* doorUser,
                  std::string* error, bool* refused);

// The table the plain `doorwatch` prints.
std::string NodeTable(const std::vector<NodeEntry>& nodes);
// The lines of what was refused ("" when nothing was).
std::string RefusalText(const std::vector<Refusal>& refused);

}  // namespace doorwatch
