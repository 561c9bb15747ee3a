// A file every node shares: read whole, updated under a lock beside it, replaced in one
// rename so no reader ever sees half of a write.
#include <algorithm>
#include <string>

#include "doorlib/Door.h"
#include "doorlib/kit/KitText.h"
#include "platform/Dos.h"

namespace doorlib {

namespace {

// Larger than any file a door keeps for its callers; more is refused, not read in part.
constexpr size_t kMaxSharedBytes = 4 << 20;
constexpr uint16_t kLockRetryMs = 20;
constexpr int kLockTries = 10000 / kLockRetryMs;

bool Refused(std::string_view path, const char* why) {
    Log("shared file " + std::string(path) + ": " + why);
    return false;
}

bool NameFor(std::string_view path, const char* suffix, Text* name) {
    return kit::NameText(std::string(path) + suffix, name);
}

// The whole file; a missing one is empty.
bool ReadWhole(std::string_view path, const Text& name, std::string* contents) {
    contents->clear();
    pc::DosHandle handle = -1;
    int error = pc::DosOpen(name, pc::DosOpenMode::kRead, &handle);
    if (error == pc::dos_error::kFileNotFound) return true;
    if (error != pc::dos_error::kNone) {
        pc::DosNoteFileFailed(name);
        return Refused(path, "could not be opened");
    }
    uint8_t buffer[4096];
    bool ok = true;
    for (;;) {
        uint16_t got = 0;
        if (pc::DosRead(handle, buffer, sizeof buffer, &got) != pc::dos_error::kNone) {
            pc::DosNoteFileFailed(name);
            ok = Refused(path, "could not be read");
            break;
        }
        if (got == 0) break;
        if (contents->size() + got > kMaxSharedBytes) {
            ok = Refused(path, "larger than 4 MiB");
            break;
        }
        contents->append(reinterpret_cast<const char*>(buffer), got);
    }
    pc::DosClose(handle);
    if (!ok) contents->clear();
    return ok;
}

bool WriteWhole(const Text& name, const std::string& contents) {
    pc::DosHandle handle = -1;
    if (pc::DosCreate(name, &handle) != pc::dos_error::kNone) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < contents.size();) {
        uint16_t count = static_cast<uint16_t>(std::min<size_t>(contents.size() - at, 32768));
        uint16_t written = 0;
        ok = pc::DosWrite(handle, reinterpret_cast<const uint8_t*>(contents.data() + at), count,
                          &written) == pc::dos_error::kNone &&
             written == count;
        at += written;
    }
    ok = ok && pc::DosCommit(handle) == pc::dos_error::kNone;
    return pc::DosClose(handle) == pc::dos_error::kNone && ok;
}

// The lock file, opened and locked: another node's update waits for it. Not a spin:
// DosDelay sleeps.
bool TakeLock(std::string_view path, pc::DosHandle* handle) {
    Text name;
    if (!NameFor(path, ".lock", &name)) return Refused(path, "its name is too long");
    int error = pc::DosOpen(name, pc::DosOpenMode::kReadWrite, handle);
    if (error == pc::dos_error::kFileNotFound) error = pc::DosCreate(name, handle);
    if (error != pc::dos_error::kNone) {
        pc::DosNoteFileFailed(name);
        return Refused(path, "its lock file could not be opened");
    }
    for (int i = 0; i < kLockTries; ++i) {
        error = pc::DosLock(*handle, 0, 1, true);
        if (error != pc::dos_error::kLockViolation) break;
        pc::DosDelay(kLockRetryMs);
    }
    if (error == pc::dos_error::kNone) return true;
    pc::DosClose(*handle);
    return Refused(path, error == pc::dos_error::kLockViolation
                             ? "another node held its lock for ten seconds"
                             : "its lock could not be taken");
}

void LetGo(pc::DosHandle handle) {
    pc::DosLock(handle, 0, 1, false);
    pc::DosClose(handle);
}

}  // namespace

bool ReadSharedFile(std::string_view path, std::string* contents) {
    Text name;
    if (!kit::NameText(path, &name)) return Refused(path, "no file name, or one too long");
    return ReadWhole(path, name, contents);
}

bool UpdateSharedFile(std::string_view path,
                      const std::function<bool(std::string& contents)>& edit) {
    Text name, fresh;
    if (!kit::NameText(path, &name) || !NameFor(path, ".new", &fresh)) {
        return Refused(path, "no file name, or one too long");
    }
    pc::DosHandle lock = -1;
    if (!TakeLock(path, &lock)) return false;
    std::string contents;
    bool ok = ReadWhole(path, name, &contents);
    if (ok && edit(contents)) {
        if (contents.size() > kMaxSharedBytes) {
            ok = Refused(path, "would be larger than 4 MiB");
        } else if (!WriteWhole(fresh, contents)) {
            pc::DosNoteFileFailed(fresh);
            ok = Refused(path, "its new contents could not be written");
        } else if (pc::DosRename(fresh, name) != pc::dos_error::kNone) {
            pc::DosNoteFileFailed(name);
            ok = Refused(path, "its new contents could not take its name");
        }
    }
    LetGo(lock);
    return ok;
}

bool AppendSharedLine(std::string_view path, std::string_view line, int keepLast) {
    return UpdateSharedFile(path, [&](std::string& contents) {
        if (!contents.empty() && contents.back() != '\n') contents += "\r\n";
        contents.append(line.substr(0, line.find_first_of("\r\n")));
        contents += "\r\n";
        if (keepLast <= 0) return true;
        // Back from the end past keepLast line ends: what lies before goes.
        size_t cut = contents.size();
        for (int seen = 0; cut > 0;) {
            size_t end = contents.rfind('\n', cut - 1);
            if (end == std::string::npos) {
                cut = 0;
                break;
            }
            if (++seen > keepLast) {
                cut = end + 1;
                break;
            }
            cut = end;
        }
        contents.erase(0, cut);
        return true;
    });
}

}  // namespace doorlib
