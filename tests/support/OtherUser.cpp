// The second local user of the tests.
#include "tests/support/OtherUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "tests/support/TempDir.h"

namespace testsupport {

namespace {

constexpr const char* kName = "beckon-test-other";

std::optional<LocalUser> Look() {
    passwd* pw = getpwnam(kName);
    if (pw == nullptr) return std::nullopt;
    return LocalUser{pw->pw_uid, pw->pw_gid, kName};
}

}  // namespace

std::optional<LocalUser> OtherLocalUser() {
    if (geteuid() != 0) return std::nullopt;
    static std::mutex making;
    std::lock_guard<std::mutex> lock(making);
    if (auto user = Look()) return user;
    // Test processes run side by side: one of them makes it, the others find it made.
    int made = std::system(
        "useradd --system --no-create-home --shell /usr/sbin/nologin "
        "beckon-test-other >/dev/null 2>&1");
    (void)made;  // a process beside this one may have made it first: look again
    return Look();
}

int RunAs(const LocalUser& user, int (*fn)(void* context), void* context) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)
            _exit(125);
        _exit(fn(context));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string StagedForOthers(const std::string& program, const TempDir& dir) {
    namespace fs = std::filesystem;
    chmod(dir.Path().c_str(), 0755);
    std::string copy = dir.File(fs::path(program).filename().string());
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    chmod(copy.c_str(), 0755);
    return copy;
}

}  // namespace testsupport
