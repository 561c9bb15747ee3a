// The Linux file system as the door's DOS drives: each drive letter is a host folder,
// names are found without regard to case, and host failures become DOS error numbers.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/Backends.h"
#include "platform/host/console/BoundedOutput.h"

namespace pc::host {

class HostFiles : public FileSystem {
  public:
    // drives: letter ('A'-'Z') to host folder. The current drive is the one whose folder
    // holds the process's working directory (the deepest such), else C, else the first.
    explicit HostFiles(std::map<char, std::string> drives = {{'C', "/"}});
    ~HostFiles() override;

    int Open(const Text& dosName, DosOpenMode mode, DosHandle* handle) override;
    int Read(DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) override;
    int Seek(DosHandle handle, int32_t position) override;
    int Close(DosHandle handle) override;
    // Writing (HostFileWrites.cpp): a created file takes the name as given where it is
    // missing, in the folders found on the way.
    int Create(const Text& dosName, DosHandle* handle) override;
    int Write(DosHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) override;
    int Commit(DosHandle handle) override;
    int Rename(const Text& from, const Text& to) override;
    // An open file description's lock (F_OFD_SETLK): held against every other open of the
    // file, another process's or this one's, and let go when the file is closed.
    int Lock(DosHandle handle, uint32_t offset, uint32_t length, bool lock) override;
    uint8_t GetDrive() override;
    void SetDrive(uint8_t drive) override;
    int GetCurrentDir(uint8_t drive, Text* path) override;
    int ChangeDir(const Text& path) override;
    int GetAttributes(const Text& dosName, uint8_t* attributes) override;
    // Writes "PROGRAM: searched HOSTPATH (in any letter case)" on the log, if there is one.
    void NoteNotFound(const Text& dosName) override;
    // Writes "PROGRAM: could not open HOSTPATH: REASON" (or "could not read") on the log
    // when the last open or read that failed was of this name.
    void NoteFileFailed(const Text& dosName) override;

    // Where the notes go (nullptr: nowhere), and the program name they start with.
    void SetLog(BoundedOutput* log, const std::string& program);
    // Or hands each note, without the program's name and the line's end, to writer, which
    // knows where the log is once that is decided.
    void SetLogWriter(std::function<void(const std::string& note)> writer);
    // The host path a DOS name was looked for as: the folders found on the way as they are
    // on disk, the rest as given.
    std::string SearchedPath(const std::string& dosName);

    // The host path a DOS name stands for, or a DOS error (2 when only the last component
    // is missing, 3 when a folder on the way is). For tests and diagnostics.
    int HostPath(const std::string& dosName, std::string* hostPath);

  private:
    struct Resolved {
        char drive = 0;
        std::string path;  // on an error: as far as it was found, the rest as given
    };
    // With opened, the last name is opened with openFlags where that finds it: *opened is
    // the descriptor, or -1 when the caller is to open out->path.
    int Resolve(const std::string& dosName, bool wantDirectory, Resolved* out, int openFlags = 0,
                int* opened = nullptr);
    // The host path for a file that may not be there yet: found, or its last component
    // as given in the folder found.
    int ResolveForWriting(const std::string& dosName, std::string* path);
    void Note(const std::string& note);
    void Failed(const std::string& dosName, const std::string& path, const std::string& what);
    // The folder relative paths start from, for a drive.
    std::string CurrentFolder(char drive);

    std::map<char, std::string> drives_;
    // Current folder, as a host path, of each drive that is not the current one.
    std::map<char, std::string> otherCurrent_;
    char current_ = 'C';
    // The process's working directory, the current drive's folder: only this class moves it.
    std::string workingDirectory_;
    struct Opened {
        std::string dosName, path;
    };
    std::map<int, Opened> handles_;
    // The last open or read that failed after the name was found: "could not open PATH:
    // REASON", for the name it was asked for.
    std::string failedName_, failure_;
    std::function<void(const std::string&)> logWriter_;
    BoundedOutput* log_ = nullptr;
    std::string program_;
};

}  // namespace pc::host
