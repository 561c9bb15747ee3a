// The tests' temporary folders: what a killed test run left is taken away by the next.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A process id that was just in use and is no more.
pid_t GonePid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST(TempDir, FoldersOfTestsThatDiedGoAndOthersStay) {
    testsupport::TempDir base;
    const std::string gone = base.File("beckon-test-" + std::to_string(GonePid()) + "-abc123");
    const std::string live = base.File("beckon-test-" + std::to_string(getppid()) + "-def456");
    const std::string other = base.File("beckon-test-Zkmyn9");
    for (const std::string& folder : {gone, live, other}) {
        std::filesystem::create_directories(folder + "/watch");
        ASSERT_EQ(chmod((folder + "/watch").c_str(), 0), 0);  // as a test may leave it
    }
    pid_t child = fork();
    if (child == 0) {
        setenv("TMPDIR", base.Path().c_str(), 1);
        bool made;
        {
            testsupport::TempDir fresh;
            made = std::filesystem::exists(fresh.Path());
        }
        _exit(made ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(other));
    // The fresh folder went with its own test.
    int left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(base.Path())) {
        (void)entry;
        ++left;
    }
    EXPECT_EQ(left, 2);
}

}  // namespace
