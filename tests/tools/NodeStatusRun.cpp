// The real nodestatus, run as a sysop runs it.
#include "tests/tools/NodeStatusRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/ChildProcess.h"

namespace toolstest {

// Starts the tool in the given folder with its output and errors sent to files in a separate
// temporary folder, so that listings of the test folder show only what the tool left. The other
// functions make the test data and look at the results.
ToolRun RunNodestatus(const std::vector<std::string>& args, const testsupport::TempDir& dir) {
    testsupport::TempDir capture;
    capture.Write("out", "");
    capture.Write("err", "");
    int out = open(capture.File("out").c_str(), O_WRONLY | O_CLOEXEC);
    int err = open(capture.File("err").c_str(), O_WRONLY | O_CLOEXEC);
    testsupport::ChildOptions options;
    options.program = NODESTATUS_BIN;
    options.args = args;
    options.cwd = dir.Path();
    options.stdoutFd = out;
    options.stderrFd = err;
    ToolRun run;
    {
        // The child object is gone before the captured files are read.
        testsupport::ChildProcess child(options);
        if (child.WaitForExit(10000)) run.status = child.ExitCode();
    }
    close(out);
    close(err);
    run.out = capture.Read("out");
    run.err = capture.Read("err");
    return run;
}

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // Values wrap at 256: byte 7 is 52, byte 36 is 255 and byte 37 is 6. The sequence repeats
    // every 256 bytes.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // A folder that cannot be opened fails the test here instead of throwing.
    EXPECT_FALSE(ec) << folder << ": " << ec.message();
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace toolstest
