// DOS names to host paths: "\" and "/" separate, "X:" picks a drive's folder, a leading
// separator starts at that folder, anything else at the current directory; every
// component is matched against the folder's entries without regard to case.
#include "platform/host/files/HostFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/sys/Restarting.h"

namespace pc::host {

namespace {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

std::string RealFolder(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) != nullptr) return buffer;
    return path;
}

std::string WorkingDirectory() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) != nullptr) return buffer;
    return "/";
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The part of path below root ("" for root itself); false when path is not inside root.
bool Below(const std::string& root, const std::string& path, std::string* rest) {
    if (root == "/") {
        *rest = path.size() > 1 ? path.substr(1) : std::string();
        return true;
    }
    if (path == root) {
        rest->clear();
        return true;
    }
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/') {
        *rest = path.substr(root.size() + 1);
        return true;
    }
    return false;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class Match { kFound, kNotInFolder, kNoFolder };

// The entry of folder that name stands for: the exact name when it is there, else the
// first entry, in sorted order, that matches without regard to case. kNoFolder when folder
// is no folder to look in.
Match MatchEntry(const std::string& folder, const std::string& name, std::string* found) {
    std::string exact = Join(folder, name);
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) {
        *found = name;
        return Match::kFound;
    }
    if (errno == ENOTDIR) return Match::kNoFolder;
    // Of the names that differ only in case the upper-case one sorts first: the DOS name
    // most folders hold is found without reading the folder.
    std::string upper = name;
    for (char& c : upper) c = Upper(c);
    if (upper != name && lstat(Join(folder, upper).c_str(), &st) == 0) {
        *found = upper;
        return Match::kFound;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return errno == ENOENT || errno == ENOTDIR ? Match::kNoFolder : Match::kNotInFolder;
    }
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        std::string entryName = entry->d_name;
        if (!SameIgnoringCase(entryName, name)) continue;
        if (!any || entryName < *found) *found = entryName;
        any = true;
    }
    closedir(dir);
    return any ? Match::kFound : Match::kNotInFolder;
}

// Opens the entry of folder that name stands for at once, where that is the exact name or,
// with the exact one missing, the upper-case one: the file MatchEntry would choose. -1 when
// that is not known this way, and MatchEntry decides.
int OpenKnownEntry(const std::string& folder, const std::string& name, int flags,
                   std::string* found) {
    int fd = open(Join(folder, name).c_str(), flags);
    if (fd >= 0) {
        *found = name;
        return fd;
    }
    if (errno != ENOENT) return -1;
    std::string upper = name;
    for (char& c : upper) c = Upper(c);
    if (upper == name) return -1;
    fd = open(Join(folder, upper).c_str(), flags);
    if (fd < 0) return -1;
    // A link to nowhere under the exact name is still the one chosen.
    struct stat st;
    if (lstat(Join(folder, name).c_str(), &st) == 0 || errno != ENOENT) {
        close(fd);
        return -1;
    }
    *found = upper;
    return fd;
}

// A path as a log line may carry it: no control character, and UTF-8 only where the
// whole path is valid UTF-8 (names typed in code page 437 become '?').
std::string Printable(const std::string& path) {
    std::string out;
    bool utf8 = true;
    for (size_t i = 0; i < path.size() && utf8;) {
        auto c = static_cast<uint8_t>(path[i]);
        size_t length = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (length == 0 || i + length > path.size()) utf8 = false;
        for (size_t j = 1; utf8 && j < length; ++j) {
            if ((static_cast<uint8_t>(path[i + j]) & 0xC0) != 0x80) utf8 = false;
        }
        // U+0080 to U+009F are control characters too.
        if (utf8 && c == 0xC2 && static_cast<uint8_t>(path[i + 1]) < 0xA0) utf8 = false;
        i += length == 0 ? 1 : length;
    }
    for (char ch : path) {
        auto c = static_cast<uint8_t>(ch);
        out += c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8) ? '?' : ch;
    }
    return out;
}

}  // namespace

HostFiles::HostFiles(std::map<char, std::string> drives) {
    for (auto& [letter, folder] : drives) {
        char d = Upper(letter);
        if (d < 'A' || d > 'Z' || folder.empty()) continue;
        drives_[d] = RealFolder(folder);
    }
    workingDirectory_ = WorkingDirectory();
    const std::string& cwd = workingDirectory_;
    size_t best = 0;
    bool found = false;
    for (auto& [letter, folder] : drives_) {
        std::string rest;
        if (Below(folder, cwd, &rest) && (!found || folder.size() > best)) {
            current_ = letter;
            best = folder.size();
            found = true;
        }
    }
    if (!found) current_ = drives_.count('C') || drives_.empty() ? 'C' : drives_.begin()->first;
}

HostFiles::~HostFiles() {
    for (const auto& entry : handles_) close(entry.first);
}

std::string HostFiles::CurrentFolder(char drive) {
    if (drive == current_) return workingDirectory_;
    auto other = otherCurrent_.find(drive);
    if (other != otherCurrent_.end()) return other->second;
    return drives_[drive];
}

int HostFiles::Resolve(const std::string& dosName, bool wantDirectory, Resolved* out, int openFlags,
                       int* opened) {
    // A DOS name ends at its first NUL; the host would otherwise look up only the part
    // before it while the name matched in a folder kept the rest.
    std::string name = dosName.substr(0, dosName.find('\0'));
    char drive = current_;
    if (name.size() >= 2 && name[1] == ':') {
        drive = Upper(name[0]);
        name = name.substr(2);
    }
    if (drives_.count(drive) == 0) return dos_error::kPathNotFound;
    bool fromRoot = !name.empty() && (name[0] == '\\' || name[0] == '/');
    std::string folder = fromRoot ? drives_[drive] : CurrentFolder(drive);

    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    if (parts.empty() && !wantDirectory) return dos_error::kFileNotFound;

    const std::string& root = drives_[drive];
    std::string path = folder;
    // Where the search stopped, with what was left to find as given.
    auto stopped = [&](size_t at, int error) {
        out->path = path;
        for (size_t j = at; j < parts.size(); ++j) out->path = Join(out->path, parts[j]);
        return error;
    };
    // A name's own lookup finds out whether its folder is one; "." and ".." ask, unless
    // the folder is known to be one: the one the name starts from, or a parent.
    bool known = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        const std::string& entry = parts[i];
        bool dots = entry == "." || entry == "..";
        if (dots && !known && !IsDirectory(path)) return stopped(i, dos_error::kPathNotFound);
        if (dots) known = true;
        if (entry == ".") continue;
        if (entry == "..") {
            // As on DOS, the root of a drive has no parent: ".." there stays at the root.
            std::string rest;
            if (Below(root, path, &rest) && !rest.empty()) {
                size_t slash = path.find_last_of('/');
                path = slash == 0 ? "/" : path.substr(0, slash);
            }
            continue;
        }
        std::string matched;
        if (last && opened != nullptr) {
            *opened = OpenKnownEntry(path, entry, openFlags, &matched);
            if (*opened >= 0) {
                path = Join(path, matched);
                break;
            }
        }
        Match match = MatchEntry(path, entry, &matched);
        if (match == Match::kNoFolder) return stopped(i, dos_error::kPathNotFound);
        if (match == Match::kNotInFolder) {
            return stopped(
                i, last && !wantDirectory ? dos_error::kFileNotFound : dos_error::kPathNotFound);
        }
        path = Join(path, matched);
        known = false;
    }
    if (wantDirectory && !IsDirectory(path)) return dos_error::kPathNotFound;
    out->drive = drive;
    out->path = path;
    return dos_error::kNone;
}

int HostFiles::GetAttributes(const Text& dosName, uint8_t* attributes) {
    *attributes = 0;
    Resolved r;
    int error = Resolve(dosName.Str(), false, &r);
    if (error != dos_error::kNone) return error;
    struct stat st;
    if (stat(r.path.c_str(), &st) != 0) {
        return errno == ENOENT ? dos_error::kFileNotFound : dos_error::kAccessDenied;
    }
    if (S_ISDIR(st.st_mode)) *attributes = kDosAttributeDirectory;
    return dos_error::kNone;
}

std::string HostFiles::SearchedPath(const std::string& dosName) {
    Resolved r;
    Resolve(dosName, false, &r);
    return r.path;
}

void HostFiles::SetLog(BoundedOutput* log, const std::string& program) {
    log_ = log;
    program_ = program;
}

void HostFiles::SetLogWriter(std::function<void(const std::string& note)> writer) {
    logWriter_ = std::move(writer);
}

void HostFiles::Note(const std::string& note) {
    if (logWriter_) {
        logWriter_(note);
    } else if (log_ != nullptr) {
        log_->Write(program_ + ": " + note + "\n");
    }
}

void HostFiles::NoteNotFound(const Text& dosName) {
    if (log_ == nullptr && !logWriter_) return;
    std::string searched = Printable(SearchedPath(dosName.Str()));
    if (searched.empty()) return;  // a drive with no folder: the message says it all
    Note("searched " + searched + " (in any letter case)");
}

void HostFiles::Failed(const std::string& dosName, const std::string& path,
                       const std::string& what) {
    failedName_ = dosName;
    failure_ = what + " " + Printable(path) + ": ";
}

void HostFiles::NoteFileFailed(const Text& dosName) {
    if (failure_.empty() || !SameIgnoringCase(failedName_, dosName.Str())) return;
    Note(failure_);
}

int HostFiles::HostPath(const std::string& dosName, std::string* hostPath) {
    Resolved r;
    int error = Resolve(dosName, false, &r);
    if (error == dos_error::kNone) *hostPath = r.path;
    return error;
}

int HostFiles::Open(const Text& dosName, DosOpenMode mode, DosHandle* handle) {
    *handle = -1;
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (mode) {
        case DosOpenMode::kRead: flags |= O_RDONLY; break;
        case DosOpenMode::kWrite: flags |= O_WRONLY; break;
        case DosOpenMode::kReadWrite: flags |= O_RDWR; break;
        default: return dos_error::kAccessDenied;
    }
    // Non-blocking, so a FIFO or device under a drop file's name cannot hang the open.
    flags |= O_NONBLOCK;
    Resolved r;
    int fd = -1;
    int error = Resolve(dosName.Str(), false, &r, flags, &fd);
    if (error != dos_error::kNone) return error;
    const std::string& name = dosName.Str();
    auto folder = [&] {
        Failed(name, r.path, "could not open");
        failure_ += "a folder, not a file";
        return dos_error::kAccessDenied;
    };
    if (fd < 0) fd = open(r.path.c_str(), flags);
    if (fd < 0) {
        int error = errno;
        if (error == EISDIR) return folder();
        Failed(name, r.path, "could not open");
        failure_ += std::strerror(error);
        switch (error) {
            case ENOENT: return dos_error::kFileNotFound;
            case ENOTDIR: return dos_error::kPathNotFound;
            case EMFILE:
            case ENFILE: return dos_error::kTooManyFiles;
            default: return dos_error::kAccessDenied;
        }
    }
    // Only plain files: reading a FIFO or a device could wait for ever.
    struct stat st;
    bool stated = fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        close(fd);
        if (stated && S_ISDIR(st.st_mode)) return folder();
        Failed(name, r.path, "could not open");
        failure_ += "not a regular file";
        return dos_error::kAccessDenied;
    }
    // O_NONBLOCK stays: a regular file's reads and writes never wait for it anyway.
    handles_[fd] = Opened{name, r.path};
    *handle = fd;
    return dos_error::kNone;
}

int HostFiles::Read(DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) {
    *got = 0;
    auto opened = handles_.find(handle);
    if (opened == handles_.end()) return dos_error::kInvalidHandle;
    size_t total = 0;
    while (total < count) {
        const size_t wanted = count - total;
        ssize_t n = Restarting([&] { return read(handle, buffer + total, wanted); });
        if (n < 0) {
            int error = errno;
            Failed(opened->second.dosName, opened->second.path, "could not read");
            failure_ += std::strerror(error);
            if (error == EBADF) return dos_error::kAccessDenied;  // opened for writing only
            return dos_error::kReadFault;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
        // Only regular files are opened: a short read is the file's end.
        if (static_cast<size_t>(n) < wanted) break;
    }
    *got = static_cast<uint16_t>(total);
    return dos_error::kNone;
}

int HostFiles::Seek(DosHandle handle, int32_t position) {
    if (handles_.count(handle) == 0) return dos_error::kInvalidHandle;
    if (position < 0) return dos_error::kSeekError;
    if (lseek(handle, position, SEEK_SET) < 0) return dos_error::kSeekError;
    return dos_error::kNone;
}

int HostFiles::Close(DosHandle handle) {
    if (handles_.erase(handle) == 0) return dos_error::kInvalidHandle;
    close(handle);
    return dos_error::kNone;
}

uint8_t HostFiles::GetDrive() {
    return static_cast<uint8_t>(current_ - 'A');
}

void HostFiles::SetDrive(uint8_t drive) {
    char letter = static_cast<char>('A' + drive);
    if (drive > 25 || drives_.count(letter) == 0 || letter == current_) return;
    std::string target = CurrentFolder(letter);
    std::string here = workingDirectory_;
    if (chdir(target.c_str()) != 0) return;
    workingDirectory_ = WorkingDirectory();
    otherCurrent_[current_] = here;
    otherCurrent_.erase(letter);
    current_ = letter;
}

int HostFiles::GetCurrentDir(uint8_t drive, Text* path) {
    *path = Text();
    char letter = drive == 0 ? current_ : static_cast<char>('A' + drive - 1);
    if (drive > 26 || drives_.count(letter) == 0) return dos_error::kInvalidDrive;
    std::string folder = RealFolder(CurrentFolder(letter));
    std::string rest;
    if (!Below(drives_[letter], folder, &rest)) rest.clear();
    std::replace(rest.begin(), rest.end(), '/', '\\');
    *path = Text(std::string_view(rest));
    return dos_error::kNone;
}

int HostFiles::ChangeDir(const Text& path) {
    Resolved r;
    int error = Resolve(path.Str(), true, &r);
    if (error != dos_error::kNone) return error;
    std::string target = RealFolder(r.path);
    if (r.drive == current_) {
        if (chdir(target.c_str()) != 0) return dos_error::kPathNotFound;
        workingDirectory_ = WorkingDirectory();
    } else {
        otherCurrent_[r.drive] = target;
    }
    return dos_error::kNone;
}

}  // namespace pc::host
