// The watch folder's rules and the names of the sockets in it.
#include "platform/host/watch/WatchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/sys/Digits.h"
#include "platform/host/sys/Environment.h"

namespace pc::host {

namespace {

constexpr const char* kSubfolder = "beckon";
constexpr const char* kUserPrefix = "beckon-";

// Digits only, no sign, no leading zero (but "0"), at most nine: the part of a name.
bool ParseNumber(const std::string& text, long* value) {
    if (text.size() > 1 && text[0] == '0') return false;
    uint64_t parsed = 0;
    if (!ParseDigits(text, 999999999, &parsed)) return false;
    *value = static_cast<long>(parsed);
    return true;
}

// The uid a name of the form prefix + digits carries.
bool ParseUserName(const std::string& name, const std::string& prefix, uid_t* uid) {
    long value = 0;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (!ParseNumber(name.substr(prefix.size()), &value)) return false;
    *uid = static_cast<uid_t>(value);
    return true;
}

void AddOnce(std::vector<WatchPlace>& list, const WatchPlace& place) {
    for (const WatchPlace& p : list) {
        if (p.folder == place.folder) return;
    }
    list.push_back(place);
}

WatchPlace UserPlace(const std::string& folder, uid_t uid) {
    return {folder, WatchPlace::Names::kUser, uid};
}

// Every entry of parent named prefix + a uid, as parent/entry/rest, for that uid. Links
// and files are listed too: doorwatch says why it refuses them.
void AddUserMatches(std::vector<WatchPlace>& list, const std::string& parent,
                    const std::string& prefix, const std::string& rest) {
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) return;
    std::vector<std::pair<std::string, uid_t>> found;
    while (dirent* entry = readdir(dir)) {
        uid_t uid = 0;
        if (ParseUserName(entry->d_name, prefix, &uid)) found.emplace_back(entry->d_name, uid);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    std::string base = parent == "/" ? "" : parent;
    for (const auto& [name, uid] : found) AddOnce(list, UserPlace(base + "/" + name + rest, uid));
}

std::string Errno(const std::string& shown) {
    return "watch folder " + shown + ": " + std::strerror(errno);
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A folder as the door may use it: a folder, not a link, uid's. On fd (O_PATH).
bool CheckOwn(int fd, const std::string& shown, uid_t uid, struct stat* st, std::string* error) {
    if (fstat(fd, st) != 0) {
        *error = Errno(shown);
        return false;
    }
    if (!S_ISDIR(st->st_mode)) {
        *error = "watch folder " + shown + ": not a folder";
        return false;
    }
    if (st->st_uid != uid) {
        *error = "watch folder " + shown + " belongs to another user";
        return false;
    }
    return true;
}

// The folder open for reading, from its O_PATH descriptor (which is closed).
int Readable(int pathFd, const std::string& shown, std::string* error) {
    int fd = openat(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) *error = Errno(shown);
    close(pathFd);
    return fd;
}

// parent/name as a watch folder of uid's: made here, mode 0700, or one that is there, the
// user's and open to nobody else. One made elsewhere is never changed.
int OpenOwnFolder(int parent, const std::string& name, const std::string& shown, uid_t uid,
                  struct stat* seen, std::string* error) {
    bool made = mkdirat(parent, name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        *error = Errno(shown);
        return -1;
    }
    int fd = openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = Errno(shown);
        return -1;
    }
    struct stat st {};
    if (!CheckOwn(fd, shown, uid, &st, error)) {
        close(fd);
        return -1;
    }
    fd = Readable(fd, shown, error);
    if (fd < 0) return -1;
    // Ours from the start: the umask may have taken more than the others' bits.
    if (made && fchmod(fd, 0700) != 0) {
        *error = Errno(shown);
        close(fd);
        return -1;
    }
    if (!made && (st.st_mode & 077) != 0) {
        *error =
            "watch folder " + shown + " is open to other users (mode " + ModeText(st.st_mode) + ")";
        close(fd);
        return -1;
    }
    *seen = st;
    return fd;
}

// Splits an absolute path into its parent and last part ("/" and "" for the root).
void Split(const std::string& path, std::string* parent, std::string* name) {
    size_t slash = path.rfind('/');
    *parent = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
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
        s.given = true;
    } else if (!runtimeDir.empty() && runtimeDir[0] == '/') {
        s.folder = runtimeDir + "/" + kSubfolder;
    } else if (uid == 0) {
        s.folder = std::string("/run/") + kSubfolder;
    } else {
        s.folder = "/tmp/" + UserWatchFolderName(uid);
    }
    while (s.folder.size() > 1 && s.folder.back() == '/') s.folder.pop_back();
    return s;
}

WatchSetting WatchFolderFromEnvironment(uid_t uid) {
    return ChooseWatchFolder(Environment("DOORLIB_WATCH_DIR"), Environment("XDG_RUNTIME_DIR"), uid);
}

std::string UserWatchFolderName(uid_t uid) {
    return kUserPrefix + std::to_string(uid);
}

int PrepareWatchFolder(const WatchSetting& setting, uid_t uid, std::string* folder,
                       std::string* error, struct stat* seen) {
    struct stat unused {};
    if (seen == nullptr) seen = &unused;
    const std::string& named = setting.folder;
    if (named.empty() || named[0] != '/') {
        *error = "watch folder '" + named + "' is not an absolute path";
        return -1;
    }
    {
        // The folder is there as a rule: taken in one open when it is the user's alone, as
        // either way would take it; else the long way makes it, or one of the user's own
        // inside a named one, or says what is wrong with it.
        int fd = open(named.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && CheckOwn(fd, named, uid, &st, error) && (st.st_mode & 077) == 0) {
            *folder = named;
            *seen = st;
            return fd;
        }
        if (fd >= 0) close(fd);
        error->clear();
    }
    std::string parentPath, name;
    Split(named, &parentPath, &name);
    int parent = open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        *error = Errno(named);
        return -1;
    }
    *folder = named;
    int fd = -1;
    if (!setting.given) {
        fd = OpenOwnFolder(parent, name, named, uid, seen, error);
        close(parent);
        return fd;
    }
    // A named folder is used as it is only when it is the user's alone (or missing, and
    // so made); in any other a folder of the user's own is made inside.
    int there = name.empty() ? open("/", O_PATH | O_CLOEXEC)
                             : openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (there < 0 && errno == ENOENT) {
        fd = OpenOwnFolder(parent, name, named, uid, seen, error);
        close(parent);
        return fd;
    }
    if (there < 0) {
        *error = Errno(named);
        close(parent);
        return -1;
    }
    close(parent);
    struct stat st {};
    if (fstat(there, &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "watch folder " + named + ": not a folder";
        close(there);
        return -1;
    }
    if (st.st_uid == uid && (st.st_mode & 077) == 0) {
        *seen = st;
        return Readable(there, named, error);
    }
    *folder = (name.empty() ? "" : named) + "/" + UserWatchFolderName(uid);
    fd = OpenOwnFolder(there, UserWatchFolderName(uid), *folder, uid, seen, error);
    close(there);
    return fd;
}

bool PathThroughDescriptor(int folderFd, const std::string& name, std::string* path) {
    struct stat own {};
    return fstat(folderFd, &own) == 0 && PathThroughDescriptor(folderFd, own, name, path);
}

bool PathThroughDescriptor(int folderFd, const struct stat& folderSeen, const std::string& name,
                           std::string* path) {
    std::string link = "/proc/self/fd/" + std::to_string(folderFd);
    struct stat viaProc {};
    if (stat(link.c_str(), &viaProc) != 0) return false;
    if (viaProc.st_dev != folderSeen.st_dev || viaProc.st_ino != folderSeen.st_ino) return false;
    *path = link + "/" + name;
    return true;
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

std::vector<WatchPlace> WatchPlacesToSearch(const WatchSetting& setting, uid_t watcher) {
    std::vector<WatchPlace> list;
    if (!setting.enabled) return list;
    if (setting.given) {
        AddOnce(list, {setting.folder, WatchPlace::Names::kOwner, 0});
        if (watcher == 0) {
            AddUserMatches(list, setting.folder, kUserPrefix, "");
        } else {
            AddOnce(list, UserPlace(setting.folder + "/" + UserWatchFolderName(watcher), watcher));
        }
        return list;
    }
    const std::string runtime = "/run/user/" + std::to_string(watcher) + "/" + kSubfolder;
    const std::string fallback =
        watcher == 0 ? std::string("/run/") + kSubfolder : "/tmp/" + UserWatchFolderName(watcher);
    // Not the fallback: the folder in $XDG_RUNTIME_DIR.
    if (setting.folder != fallback)
        AddOnce(list, {setting.folder, WatchPlace::Names::kParentOwner, 0});
    AddOnce(list, UserPlace(runtime, watcher));
    AddOnce(list, UserPlace(fallback, watcher));
    if (watcher == 0) {
        AddUserMatches(list, "/run/user", "", std::string("/") + kSubfolder);
        AddUserMatches(list, "/tmp", kUserPrefix, "");
    }
    return list;
}

WatchPlace PlaceOfFolder(const std::string& folder, const std::vector<WatchPlace>& places) {
    for (const WatchPlace& p : places) {
        if (p.folder == folder) return p;
    }
    std::string parent, name;
    Split(folder, &parent, &name);
    uid_t uid = 0;
    if (ParseUserName(name, kUserPrefix, &uid)) return UserPlace(folder, uid);
    std::string grandparent, parentName;
    Split(parent, &grandparent, &parentName);
    if (name == kSubfolder && grandparent == "/run/user" && ParseUserName(parentName, "", &uid))
        return UserPlace(folder, uid);
    if (folder == std::string("/run/") + kSubfolder) return UserPlace(folder, 0);
    return {folder, WatchPlace::Names::kOwner, 0};
}

}  // namespace pc::host
