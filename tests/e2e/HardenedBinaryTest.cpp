// The door as built carries the stack protector, and in an optimised build without the
// sanitizers libc's checked copies: both show as the functions its binary imports.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/EndToEnd.h"

namespace {

// A dynamic symbol's name as the binary's string table holds it.
bool Imports(const std::string& binary, const std::string& symbol) {
    return binary.find('\0' + symbol + '\0') != std::string::npos ||
           binary.find('\0' + symbol + "@") != std::string::npos;
}

TEST(HardenedBinary, StackProtectorAndCheckedCopies) {
    std::ifstream in(BECKON_BIN, std::ios::binary);
    ASSERT_TRUE(in) << BECKON_BIN;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string binary = bytes.str();
    EXPECT_TRUE(Imports(binary, "__stack_chk_fail"));
    if (BECKON_FORTIFIED) {
        EXPECT_TRUE(Imports(binary, "__memcpy_chk"));
    }
}

}  // namespace
