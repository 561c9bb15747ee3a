// Other users' doors, from /proc.
#include "tools/doorwatch/OtherUsersDoors.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tools/doorwatch/FolderTrust.h"

namespace doorwatch {

namespace {

// A process's name is at most 15 bytes: a door's twin built for tests is "beckon_preloada".
bool IsDoorName(const std::string& comm) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and longer names pass too.
    return comm.rfind("beckon", 0) == 0;
}

bool RealUidOf(const std::string& statusPath, uid_t* uid) {
    std::ifstream in(statusPath);
    std::string line;
    while (std::getline(in, line)) {
        // The Uid line holds the real, effective, saved and filesystem ids in that order. strtoul
        // skips the tab and stops after the first number, the real one.
        if (line.rfind("Uid:", 0) != 0) continue;
        char* end = nullptr;
        unsigned long value = std::strtoul(line.c_str() + 4, &end, 10);
        // No digits were read, so the caller skips this process instead of taking it for uid 0.
        if (end == line.c_str() + 4) return false;
        *uid = static_cast<uid_t>(value);
        return true;
    }
    return false;
}

}  // namespace

std::vector<uid_t> OtherUsersRunningDoors(uid_t me, const std::string& procRoot) {
    std::vector<uid_t> users;
    DIR* dir = opendir(procRoot.c_str());
    if (dir == nullptr) return users;
    while (dirent* entry = readdir(dir)) {
        const std::string pid = entry->d_name;
        // Processes are the all-digit entries of /proc; the others, "." and ".." included, are
        // passed over.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string comm;
        std::ifstream in(procRoot + "/" + pid + "/comm");
        // A process can end between the directory read and this open. The read then fails and the
        // process is skipped.
        if (!std::getline(in, comm) || !IsDoorName(comm)) continue;
        uid_t uid = 0;
        if (!RealUidOf(procRoot + "/" + pid + "/status", &uid) || uid == me) continue;
        if (std::find(users.begin(), users.end(), uid) == users.end()) users.push_back(uid);
    }
    closedir(dir);
    std::sort(users.begin(), users.end());
    return users;
}

std::string OtherUsersText(const std::vector<uid_t>& users) {
    std::string text;
    for (uid_t uid : users) {
        const std::string name = UserName(uid);
        // For root the hint is plain sudo; for others, sudo -u with the name.
        text += "A door runs as user " + name + ": only " + name +
                (uid == 0 ? " may watch it (sudo doorwatch).\n"
                          : " or root may watch it (sudo -u " + name + " doorwatch).\n");
    }
    return text;
}

}  // namespace doorwatch
