// A second local user, for tests of what one user's programs may do to another's: a
// hostile neighbour's folder, a root tool meeting a user's link. Only root can make one
// or act as one, so these tests run where the suite runs as root and skip elsewhere.
//
//   std::optional<LocalUser> other = OtherLocalUser();
//   if (!other) GTEST_SKIP() << kNeedsRoot;
//   ChildOptions o;
//   o.program = StagedForOthers(BECKON_BIN, dir);  // a copy any user may run
//   o.runAs = *other;
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace testsupport {

struct LocalUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
};

inline constexpr const char* kNeedsRoot = "needs root, to make and act as a second local user";

// The test user (made once with useradd, kept for later runs); nullopt unless root.
std::optional<LocalUser> OtherLocalUser();

// Runs fn in a child process as user (no supplementary groups) and returns its exit code
// (fn's return value), or -1 when it could not run or did not end normally.
int RunAs(const LocalUser& user, int (*fn)(void* context), void* context);

class TempDir;
// A copy of program in dir that any user may run: the build tree may lie under a folder
// others cannot enter (root's home). dir is opened to everyone for it (mode 0755).
std::string StagedForOthers(const std::string& program, const TempDir& dir);

}  // namespace testsupport
