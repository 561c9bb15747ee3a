// Doors this user cannot see: a door's folder is open to its own user and root alone, so a
// door of another user's shows only as a running process. Named so the sysop knows whom
// to ask, rather than being told that no door runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace doorwatch {

// The users other than me that run a door now, from the processes' names in procRoot
// (/proc), sorted and each once. Empty where that cannot be read.
std::vector<uid_t> OtherUsersRunningDoors(uid_t me, const std::string& procRoot = "/proc");

// "A door runs as user bbs: only bbs or root may watch it (sudo -u bbs doorwatch).\n",
// a line for each user; empty for none.
std::string OtherUsersText(const std::vector<uid_t>& users);

}  // namespace doorwatch
