// Running the real nodestatus in a test folder, and what its tests look at afterwards.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace toolstest {

struct ToolRun {
    int status = -1;  // -1: it did not end within ten seconds
    std::string out, err;
};

// nodestatus with args, in dir as its current folder.
ToolRun RunNodestatus(const std::vector<std::string>& args, const testsupport::TempDir& dir);

// Records whose every byte tells where it stands, so a byte out of place shows.
std::string Pattern(size_t size);

// lstat of path (a failure is a test failure).
struct stat StatOf(const std::string& path);

// The names in a folder, sorted: a new copy left behind shows here.
std::vector<std::string> Entries(const std::string& folder);

}  // namespace toolstest
