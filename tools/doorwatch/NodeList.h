// The doors running now: every socket of the watch folders, each asked for its line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace doorwatch {

struct NodeEntry {
    std::string path;  // the socket
    int node = 0;
    pid_t pid = 0;  // from nodeN.PID.sock; 0 for nodeN.sock
    enum class State { kAnswered, kBusy, kDenied } state = State::kBusy;
    int minutes = 0;
    std::string userName, doorTitle, keyHolder;  // UTF-8, safe to print
    // How to name it on the command line: "1", or "1.12345" beside another door.
    std::string Name() const;
};

// Asks every live socket in the folders (at most timeoutMs in all); stale sockets left
// by a door that died are removed. Sorted by node.
std::vector<NodeEntry> FindNodes(const std::vector<std::string>& folders, int timeoutMs);

// The table the plain `doorwatch` prints.
std::string NodeTable(const std::vector<NodeEntry>& nodes);

}  // namespace doorwatch
