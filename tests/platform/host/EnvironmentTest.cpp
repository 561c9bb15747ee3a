// The environment read as strings: unset and set-but-empty are not the same.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/host/sys/Environment.h"

namespace {

constexpr const char* kName = "BECKON_ENVIRONMENT_TEST";

TEST(Environment, UnsetIsNotSetAndEmpty) {
    unsetenv(kName);
    std::string value = "kept";
    EXPECT_FALSE(pc::host::GetEnvironment(kName, &value));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(pc::host::Environment(kName), "");

    setenv(kName, "", 1);
    EXPECT_TRUE(pc::host::GetEnvironment(kName, &value));
    EXPECT_EQ(value, "");

    setenv(kName, "/srv/bbs/node 4", 1);
    EXPECT_TRUE(pc::host::GetEnvironment(kName, &value));
    EXPECT_EQ(value, "/srv/bbs/node 4");
    EXPECT_EQ(pc::host::Environment(kName), "/srv/bbs/node 4");
    unsetenv(kName);
}

}  // namespace
