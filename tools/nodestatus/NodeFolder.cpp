// Walking a folder path one part at a time, each part opened relative to the one before.
#include "tools/nodestatus/NodeFolder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace nodestatus {

namespace {

// As many as the kernel follows in one path.
constexpr int kMaxLinks = 40;

std::deque<std::string> PartsOf(const std::string& path) {
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = slash + 1;
    }
    return parts;
}

std::string Joined(const std::string& shown, const std::string& part) {
    if (shown.empty()) return part;
    if (shown.back() == '/') return shown + part;
    return shown + "/" + part;
}

// The text of the link the descriptor holds (opened with O_PATH | O_NOFOLLOW), read from
// that descriptor so that a link put in its place meanwhile is not the one read.
bool LinkText(int link, std::string* text) {
    char buffer[PATH_MAX];
    ssize_t n = readlinkat(link, "", buffer, sizeof buffer);
    if (n < 0) return false;
    if (static_cast<size_t>(n) == sizeof buffer) {
        errno = ENAMETOOLONG;
        return false;
    }
    text->assign(buffer, static_cast<size_t>(n));
    return true;
}

int OpenTop(bool absolute) {
    return open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

int OpenFolder(const std::string& folder, std::string* error) {
    std::deque<std::string> parts = PartsOf(folder);
    std::string shown = folder.empty() || folder[0] != '/' ? "" : "/";
    int current = OpenTop(!shown.empty());
    if (current < 0) {
        *error = (shown.empty() ? std::string(".") : shown) + ": " + std::strerror(errno);
        return -1;
    }
    int links = 0;
    auto fail = [&](const std::string& why) {
        *error = why;
        close(current);
        return -1;
    };
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        const std::string here = Joined(shown, part);
        int next = openat(current, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return fail(here + ": " + std::strerror(errno));
        struct stat st {};
        if (fstat(next, &st) != 0) {
            int reason = errno;
            close(next);
            return fail(here + ": " + std::strerror(reason));
        }
        if (S_ISDIR(st.st_mode)) {
            close(current);
            current = next;
            shown = here;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            close(next);
            return fail(here + ": " + std::strerror(ENOTDIR));
        }
        // A link in the folder's place is the one a user swaps in between two steps.
        if (parts.empty()) {
            close(next);
            return fail("its folder " + here + " is a symbolic link, not followed; " +
                        "name the real folder");
        }
        if (st.st_uid != 0 && st.st_uid != geteuid()) {
            close(next);
            return fail(here + " is a symbolic link owned by uid " + std::to_string(st.st_uid) +
                        ", not followed; name the real folder");
        }
        std::string target;
        bool read = ++links <= kMaxLinks && LinkText(next, &target);
        int reason = links > kMaxLinks ? ELOOP : errno;
        close(next);
        if (!read) return fail(here + ": " + std::strerror(reason));
        std::deque<std::string> more = PartsOf(target);
        parts.insert(parts.begin(), more.begin(), more.end());
        if (target[0] == '/') {
            close(current);
            current = OpenTop(true);
            shown = "/";
            if (current < 0) {
                *error = "/: " + std::string(std::strerror(errno));
                return -1;
            }
        }
    }
    return current;
}

}  // namespace nodestatus
