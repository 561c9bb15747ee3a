// The watch folder's rules and the names of the sockets in it.
#include "platform/host/WatchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc::host {

namespace {

constexpr const char* kSubfolder = "beckon";

bool IsFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// Digits only, no sign, no leading zero (but "0"), at most nine: the part of a name.
bool ParseNumber(const std::string& text, long* value) {
    if (text.empty() || text.size() > 9) return false;
    if (text.size() > 1 && text[0] == '0') return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

void AddOnce(std::vector<std::string>& list, const std::string& folder) {
    if (std::find(list.begin(), list.end(), folder) == list.end()) list.push_back(folder);
}

// Every entry of parent that begins with prefix, as parent/entry/rest.
void AddMatches(std::vector<std::string>& list, const std::string& parent,
                const std::string& prefix, const std::string& rest) {
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string path = parent + "/" + name + rest;
        if (IsFolder(path)) found.push_back(path);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    for (const std::string& f : found) AddOnce(list, f);
}

}  // namespace

WatchSetting ChooseWatchFolder(const std::string& watchDir, const std::string& runtimeDir,
                               uid_t uid) {
    WatchSetting s;
    if (watchDir == "none") {
        s.enabled = false;
        return s;
    }
    if (!watchDir.empty()) {
        s.folder = watchDir;
    } else if (!runtimeDir.empty() && runtimeDir[0] == '/') {
        s.folder = runtimeDir + "/" + kSubfolder;
    } else if (uid == 0) {
        s.folder = std::string("/run/") + kSubfolder;
    } else {
        s.folder = std::string("/tmp/") + kSubfolder + "-" + std::to_string(uid);
    }
    while (s.folder.size() > 1 && s.folder.back() == '/') s.folder.pop_back();
    return s;
}

WatchSetting WatchFolderFromEnvironment() {
    return ChooseWatchFolder(Env("DOORLIB_WATCH_DIR"), Env("XDG_RUNTIME_DIR"), geteuid());
}

bool PrepareWatchFolder(const std::string& folder, uid_t uid, std::string* error) {
    if (folder.empty() || folder[0] != '/') {
        *error = "watch folder '" + folder + "' is not an absolute path";
        return false;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "watch folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    // Checked through a descriptor of the folder itself, so a link swapped in between
    // cannot make us change another file.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = "watch folder " + folder + ": " +
                 (errno == ELOOP || errno == ENOTDIR ? std::string("not a folder")
                                                     : std::string(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok && st.st_uid != uid) {
        *error = "watch folder " + folder + " belongs to another user";
        ok = false;
    }
    if (ok && (st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        *error = "watch folder " + folder + ": " + std::strerror(errno);
        ok = false;
    }
    close(fd);
    return ok;
}

std::string WatchSocketName(int node, pid_t pid) {
    std::string name = "node" + std::to_string(node);
    if (pid > 0) {
        name += '.';
        name += std::to_string(pid);
    }
    return name + ".sock";
}

bool ParseWatchSocketName(const std::string& name, int* node, pid_t* pid) {
    const std::string head = "node";
    const std::string tail = ".sock";
    if (name.size() <= head.size() + tail.size()) return false;
    if (name.compare(0, head.size(), head) != 0) return false;
    if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    bool negative = !middle.empty() && middle[0] == '-';
    if (negative) middle.erase(0, 1);
    std::string pidText;
    size_t dot = middle.find('.');
    if (dot != std::string::npos) {
        pidText = middle.substr(dot + 1);
        middle.erase(dot);
    }
    long nodeValue = 0, pidValue = 0;
    if (!ParseNumber(middle, &nodeValue) || nodeValue > 32768) return false;
    if (negative && nodeValue == 0) return false;
    if (dot != std::string::npos && (!ParseNumber(pidText, &pidValue) || pidValue == 0)) {
        return false;
    }
    *node = static_cast<int>(negative ? -nodeValue : nodeValue);
    *pid = static_cast<pid_t>(pidValue);
    return *node >= -32768 && *node <= 32767;
}

std::vector<std::string> WatchFoldersToSearch(const WatchSetting& setting, bool settingGiven,
                                              uid_t uid) {
    std::vector<std::string> list;
    if (!setting.enabled) return list;
    AddOnce(list, setting.folder);
    if (settingGiven) return list;
    AddOnce(list, "/run/user/" + std::to_string(uid) + "/" + kSubfolder);
    if (uid == 0) {
        AddOnce(list, std::string("/run/") + kSubfolder);
        AddMatches(list, "/run/user", "", std::string("/") + kSubfolder);
        AddMatches(list, "/tmp", std::string(kSubfolder) + "-", "");
    } else {
        AddOnce(list, std::string("/tmp/") + kSubfolder + "-" + std::to_string(uid));
    }
    return list;
}

}  // namespace pc::host
