// The session log of a door under test, in a file of the test's folder (DOORLIB_LOG).
//
//   e2e::SessionLogFile log(dir);            // dir/session.log
//   o.env["DOORLIB_LOG"] = log.Path();
//   ... run the door ...
//   EXPECT_EQ(log.Messages(), (std::vector<std::string>{"node 3: start: ...", ...}));
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace e2e {

class SessionLogFile {
  public:
    // program: the name each line carries (the door kit's doors log under their own).
    explicit SessionLogFile(const testsupport::TempDir& dir,
                            const std::string& name = "session.log",
                            const std::string& program = "beckon")
        : path_(dir.File(name)), program_(program) {}

    const std::string& Path() const { return path_; }
    bool Exists() const {
        struct stat st {};
        return stat(path_.c_str(), &st) == 0;
    }
    std::string Text() const {
        std::string out;
        FILE* f = std::fopen(path_.c_str(), "r");
        if (f == nullptr) return out;
        char b[4096];
        for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) out.append(b, n);
        std::fclose(f);
        return out;
    }
    // What each line says after its time, program and PID, which every line must carry:
    // "2027-01-05T22:14:03+01:00 beckon[4711]: node 3: ...".
    std::vector<std::string> Messages() const {
        const std::regex head(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d )" + program_ +
                              R"(\[\d+\]: (.*)$)");
        std::vector<std::string> out;
        std::istringstream in(Text());
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_match(line, m, head)) {
                out.push_back(m[1]);
            } else {
                ADD_FAILURE() << "a log line without its time, program and PID: " << line;
            }
        }
        return out;
    }
    // Every message joined by newlines, for failure messages and searches.
    std::string Joined() const {
        std::string out;
        for (const std::string& m : Messages()) out += m + "\n";
        return out;
    }

  private:
    std::string path_;
    std::string program_;
};

}  // namespace e2e
