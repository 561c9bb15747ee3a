// The second local user: a child really runs as them, with none of root's groups.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/OtherUser.h"

namespace {

int ChecksWhoItIs(void* context) {
    const auto* user = static_cast<const testsupport::LocalUser*>(context);
    bool ok = geteuid() == user->uid && getegid() == user->gid && getgroups(0, nullptr) == 0 &&
              setuid(0) != 0;
    return ok ? 0 : 1;
}

TEST(OtherUser, ChildRunsAsThatUserAndCannotGoBack) {
    std::optional<testsupport::LocalUser> other = testsupport::OtherLocalUser();
    if (!other) GTEST_SKIP() << testsupport::kNeedsRoot;
    EXPECT_NE(other->uid, 0u);
    EXPECT_EQ(testsupport::RunAs(*other, ChecksWhoItIs, &*other), 0);
}

}  // namespace
