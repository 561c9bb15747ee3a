// Comparing two byte streams (what the caller received against what was expected): a
// mismatch is reported as the first differing offset with a few bytes either side, every
// byte that is not plain text shown as an escape, instead of two lines of thousands.
//
//   EXPECT_BYTES_EQ(r.caller, SplitSetup() + "hi" + BlankRepaint());
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// The bytes from..to of s as C escapes, the one at mark in brackets; "..." where cut.
std::string ShowBytes(const std::string& s, size_t from, size_t to, size_t mark);

// For EXPECT_PRED_FORMAT2: equal streams pass; otherwise where they part and how.
testing::AssertionResult SameBytes(const char* actualExpression, const char* expectedExpression,
                                   const std::string& actual, const std::string& expected);

}  // namespace testsupport

#define EXPECT_BYTES_EQ(actual, expected) \
    EXPECT_PRED_FORMAT2(::testsupport::SameBytes, actual, expected)
