// DOS services: time, command line, environment, files and directories (through the
// file-system back end), the command interpreter and delays.
#include "platform/Dos.h"

#include <string>
#include <vector>

#include "platform/Backends.h"
#include "platform/Idle.h"

namespace pc {

namespace {

Clock* TheClock() {
    return InstalledBackends().clock;
}
FileSystem* Files() {
    return InstalledBackends().files;
}
Process* TheProcess() {
    return InstalledBackends().process;
}

// One parameter per host argument: a BBS or a shell has already split the command line,
// and splitting again at blanks would break paths that hold a blank.
std::vector<std::string> Params() {
    Process* p = TheProcess();
    if (p == nullptr) return {};
    std::vector<std::string> params = p->Arguments();
    if (params.empty()) params.emplace_back();
    return params;
}

}  // namespace

DosTime DosGetTime() {
    DosTime t;
    if (Clock* c = TheClock()) t = c->TimeOfDay();
    IdlePoll(PollKind::kTimeOfDay);
    return t;
}

int DosParamCount() {
    std::vector<std::string> params = Params();
    return params.empty() ? 0 : static_cast<int>(params.size()) - 1;
}

Text DosParamStr(int index) {
    std::vector<std::string> params = Params();
    if (index < 0 || index >= static_cast<int>(params.size())) return Text();
    return Text(std::string_view(params[static_cast<size_t>(index)]));
}

Text DosGetEnv(const char* name, bool* found) {
    std::string value;
    bool set = false;
    if (Process* p = TheProcess()) set = p->GetEnv(name, &value);
    if (found != nullptr) *found = set;
    return set ? Text(std::string_view(value)) : Text();
}

int DosOpen(const Text& name, DosOpenMode mode, DosHandle* handle) {
    *handle = -1;
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kFileNotFound;
    return f->Open(name, mode, handle);
}

int DosRead(DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) {
    *got = 0;
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kInvalidHandle;
    return f->Read(handle, buffer, count, got);
}

int DosSeek(DosHandle handle, int32_t position) {
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kInvalidHandle;
    return f->Seek(handle, position);
}

int DosClose(DosHandle handle) {
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kInvalidHandle;
    return f->Close(handle);
}

int DosCreate(const Text& name, DosHandle* handle) {
    *handle = -1;
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kAccessDenied;
    return f->Create(name, handle);
}

int DosWrite(DosHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) {
    *written = 0;
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kInvalidHandle;
    return f->Write(handle, buffer, count, written);
}

int DosCommit(DosHandle handle) {
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kInvalidHandle;
    return f->Commit(handle);
}

int DosRename(const Text& from, const Text& to) {
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kFileNotFound;
    return f->Rename(from, to);
}

int DosLock(DosHandle handle, uint32_t offset, uint32_t length, bool lock) {
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kInvalidHandle;
    return f->Lock(handle, offset, length, lock);
}

int DosGetAttributes(const Text& name, uint8_t* attributes) {
    *attributes = 0;
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kFileNotFound;
    return f->GetAttributes(name, attributes);
}

void DosNoteNotFound(const Text& name) {
    FileSystem* f = Files();
    if (f != nullptr) f->NoteNotFound(name);
}

void DosNoteFileFailed(const Text& name) {
    FileSystem* f = Files();
    if (f != nullptr) f->NoteFileFailed(name);
}

uint8_t DosGetDrive() {
    FileSystem* f = Files();
    return f != nullptr ? f->GetDrive() : 2;
}

void DosSetDrive(uint8_t drive) {
    if (FileSystem* f = Files()) f->SetDrive(drive);
}

int DosGetCurrentDir(uint8_t drive, Text* path) {
    *path = Text();
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kInvalidDrive;
    return f->GetCurrentDir(drive, path);
}

int DosChangeDir(const Text& path) {
    FileSystem* f = Files();
    if (f == nullptr) return dos_error::kPathNotFound;
    return f->ChangeDir(path);
}

int DosExec(const Text& program, const Text& commandLine) {
    const Backends& b = InstalledBackends();
    if (b.process == nullptr) return dos_error::kFileNotFound;
    IdleActivity();
    FlushAllLines();
    if (b.display != nullptr) b.display->Suspend();
    int result = b.process->Exec(program, commandLine);
    if (b.display != nullptr) b.display->Resume();
    return result;
}

// The modelled run-time takes no vectors of its own, so there is nothing to hand over.
void DosSwapVectors() {}

void DosDelay(uint16_t ms) {
    const Backends& b = InstalledBackends();
    if (b.clock == nullptr) return;
    FlushAllLines();
    if (b.display != nullptr) b.display->Refresh();
    b.clock->Delay(b.clock->MonotonicNanos() + static_cast<uint64_t>(ms) * 1000000ULL);
}

}  // namespace pc
