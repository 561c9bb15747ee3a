// Temporary folders for tests.
#include "tests/support/TempDir.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// A test may take every right away from something of its own (a folder nobody may
// enter); its owner gives them back so the whole tree can go.
void RemoveTree(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) RemoveTree(it->path());
    }
    fs::remove_all(folder, ec);
}

const char kPrefix[] = "beckon-test-";

// A test process that was killed (a time-out, a stopped run) could not remove its folders;
// the name says whose they were, and the first folder a later test makes takes them away.
void RemoveAbandoned(const std::string& base) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        char* rest = nullptr;
        long pid = std::strtol(name.c_str() + sizeof kPrefix - 1, &rest, 10);
        if (pid <= 0 || rest == nullptr || *rest != '-') continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        RemoveTree(it->path());
    }
}

}  // namespace

TempDir::TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    static std::mutex sweeping;
    static std::set<std::string> swept;  // once a process for each folder
    {
        std::lock_guard<std::mutex> lock(sweeping);
        if (swept.insert(base).second) RemoveAbandoned(base);
    }
    // The process id at a fixed width, so a path's length, and what wraps on a screen
    // that shows it, does not change from run to run.
    char owner[16];
    std::snprintf(owner, sizeof owner, "%07ld", static_cast<long>(getpid()));
    std::string pattern = base + "/" + kPrefix + owner + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
    owner_ = getpid();
}

TempDir::~TempDir() {
    if (getpid() == owner_) RemoveTree(path_);
}

std::string TempDir::File(const std::string& relative) const {
    return path_ + "/" + relative;
}

void TempDir::Write(const std::string& relative, std::string_view bytes) const {
    std::filesystem::path file(File(relative));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string TempDir::Read(const std::string& relative) const {
    std::ifstream in(File(relative), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace testsupport
