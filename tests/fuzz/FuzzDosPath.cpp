// Fuzz target: DOS names to host paths (the host file system behind the door's drives).
// Drives C and D are folders of a small tree made once per process; the input is a script
// of DOS names, each looked up, opened, or made the current folder, and of drive changes.
//
// Checked: every answer is a DOS error the door knows for that call; a path found is a
// real entry inside its drive's folder, reached through real names only (never above the
// drive, whatever ".." asks); the same name in other letter cases or with "/" for "\"
// finds the same entry; only plain files open (a FIFO or a folder is refused at once,
// never waited on), each open file reads its true bytes, and none stays open; and the
// current folder of a drive is always one of its folders, named back as a DOS path that
// leads to it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "platform/Dos.h"
#include "platform/host/files/HostFiles.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

namespace err = pc::dos_error;

struct Tree {
    std::string root;
    std::string c, d;
    std::map<std::string, std::string> contents;  // host path -> bytes of each plain file
};

void MakeFile(Tree& t, const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    t.contents[path] = bytes;
}

// No two entries of a folder differ only in case, so case never changes an answer.
const Tree& TheTree() {
    static Tree t = [] {
        Tree tree;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/beckon-fuzz-paths-XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "a folder for the tree");
        char real[PATH_MAX];
        tree.root = realpath(pattern.c_str(), real) != nullptr ? real : pattern;
        tree.c = tree.root + "/c";
        tree.d = tree.root + "/d";
        for (const char* folder :
             {"/c", "/c/BBS", "/c/BBS/Node1", "/c/BBS/Node1/deep", "/c/doors", "/c/doors/beckon",
              "/c/with space", "/d", "/d/Files", "/d/Files/sub.dir"}) {
            mkdir((tree.root + folder).c_str(), 0755);
        }
        MakeFile(tree, tree.c + "/BBS/Node1/DOOR.SYS", "COM1:\r\n38400\r\n");
        MakeFile(tree, tree.c + "/BBS/Node1/dorinfo1.def", "BBS\r\n");
        MakeFile(tree, tree.c + "/BBS/Node1/deep/Users", std::string(400, 'u'));
        MakeFile(tree, tree.c + "/doors/beckon/BECKON.CFG", "GAP\r\n");
        MakeFile(tree, tree.c + "/doors/beckon/SFNODE.DAT", std::string(512, '\0'));
        MakeFile(tree, tree.c + "/with space/a.b.c", "dots");
        MakeFile(tree, tree.c + "/README", "");
        MakeFile(tree, tree.d + "/Files/x", "x");
        MakeFile(tree, tree.d + "/Files/sub.dir/Chain.Txt", "chain");
        mkfifo((tree.c + "/BBS/Node1/pipe").c_str(), 0600);
        // Removed at exit, after the tree's strings are gone.
        static char command[PATH_MAX + 16];
        snprintf(command, sizeof command, "rm -rf '%s'", tree.root.c_str());
        std::atexit([] {
            int ignored = std::system(command);
            (void)ignored;
        });
        return tree;
    }();
    return t;
}

const std::string& DriveFolder(char letter) {
    return letter == 'D' ? TheTree().d : TheTree().c;
}

bool Inside(const std::string& folder, const std::string& path) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The drive a name is on: its letter when it names one, else the current drive. A DOS
// name ends at its first NUL.
char DriveOf(const std::string& name, char current) {
    std::string dos = name.substr(0, name.find('\0'));
    return dos.size() >= 2 && dos[1] == ':' ? Upper(dos[0]) : current;
}

// A path found must be a real entry of the drive, reached by real names.
void CheckFound(const std::string& path, char drive) {
    FUZZ_CHECK(drive == 'C' || drive == 'D', "only drives C and D exist");
    FUZZ_CHECK(Inside(DriveFolder(drive), path), "the path stays inside its drive");
    std::string rest = path.substr(DriveFolder(drive).size());
    FUZZ_CHECK(rest.find("/./") == std::string::npos && rest.find("/../") == std::string::npos &&
                   rest.find("//") == std::string::npos &&
                   (rest.size() < 3 || rest.compare(rest.size() - 3, 3, "/..") != 0) &&
                   (rest.size() < 2 || rest.compare(rest.size() - 2, 2, "/.") != 0),
               "the path is made of real names");
    struct stat st {};
    FUZZ_CHECK(lstat(path.c_str(), &st) == 0, "the path exists");
}

void LookUp(pc::host::HostFiles& files, const std::string& name, char current) {
    std::string path;
    int error = files.HostPath(name, &path);
    FUZZ_CHECK(error == err::kNone || error == err::kFileNotFound || error == err::kPathNotFound,
               "a look-up answers found, file not found or path not found");
    if (error == err::kNone) CheckFound(path, DriveOf(name, current));

    std::string upper = name, lower = name, slashed = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    for (const std::string* other : {&upper, &lower, &slashed}) {
        std::string otherPath;
        int otherError = files.HostPath(*other, &otherPath);
        FUZZ_CHECK(otherError == error, "case and separators do not change the answer");
        if (error == err::kNone) FUZZ_CHECK(otherPath == path, "nor the entry found");
    }
}

void Open(pc::host::HostFiles& files, const std::string& name) {
    pc::DosHandle handle = -1;
    int error = files.Open(Text(std::string_view(name)), pc::DosOpenMode::kRead, &handle);
    FUZZ_CHECK(error == err::kNone || error == err::kFileNotFound || error == err::kPathNotFound ||
                   error == err::kAccessDenied,
               "an open answers found, not found or access denied");
    std::string path;
    int found = files.HostPath(name, &path);
    if (error != err::kNone) {
        FUZZ_CHECK(handle == -1, "no handle without a file");
        struct stat st {};
        if (found == err::kNone && stat(path.c_str(), &st) == 0) {
            FUZZ_CHECK(!S_ISREG(st.st_mode), "a plain file that is there opens");
        }
        return;
    }
    FUZZ_CHECK(found == err::kNone, "what opens is found");
    auto known = TheTree().contents.find(path);
    FUZZ_CHECK(known != TheTree().contents.end(), "only plain files of the tree open");
    std::string bytes;
    uint8_t buffer[128];
    uint16_t got = 0;
    do {
        FUZZ_CHECK(files.Read(handle, buffer, sizeof buffer, &got) == err::kNone, "it reads");
        bytes.append(reinterpret_cast<char*>(buffer), got);
    } while (got > 0);
    FUZZ_CHECK(bytes == known->second, "a file reads its true bytes");
    FUZZ_CHECK(files.Close(handle) == err::kNone, "it closes");
    FUZZ_CHECK(files.Close(handle) == err::kInvalidHandle, "once");
}

// The current folder of the drive, named back, leads to a folder of that drive.
void CheckCurrent(pc::host::HostFiles& files, char drive) {
    Text dosPath;
    FUZZ_CHECK(files.GetCurrentDir(static_cast<uint8_t>(drive - 'A' + 1), &dosPath) == err::kNone,
               "the drive has a current folder");
    std::string named = std::string(1, drive) + ":\\" + dosPath.Str();
    if (dosPath.Str().empty()) return;  // the drive's own folder
    std::string path;
    FUZZ_CHECK(files.HostPath(named, &path) == err::kNone, "its DOS name leads back to it");
    CheckFound(path, drive);
    struct stat st {};
    FUZZ_CHECK(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode), "and it is a folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fuzzer's own folders may be relative: each input ends where it began.
    static const std::string kStartFolder = [] {
        char here[PATH_MAX];
        return std::string(getcwd(here, sizeof here) != nullptr ? here : "/");
    }();
    const Tree& tree = TheTree();
    FUZZ_CHECK(chdir(tree.c.c_str()) == 0, "into drive C");
    pc::host::HostFiles files({{'C', tree.c}, {'D', tree.d}});
    char current = 'C';

    size_t i = 0;
    while (i < size) {
        uint8_t command = data[i++];
        size_t n = std::min<size_t>(command >> 2, size - i);
        std::string name(reinterpret_cast<const char*>(data + i), n);
        i += n;
        switch (command & 3) {
            case 0: LookUp(files, name, current); break;
            case 1: Open(files, name); break;
            case 2: {
                int error = files.ChangeDir(Text(std::string_view(name)));
                FUZZ_CHECK(error == err::kNone || error == err::kPathNotFound,
                           "a folder change answers done or path not found");
                char drive = DriveOf(name, current);
                if (error == err::kNone) CheckCurrent(files, drive);
                break;
            }
            default: {
                uint8_t drive = n > 0 ? static_cast<uint8_t>(name[0]) % 27 : 3;
                files.SetDrive(drive);
                current = static_cast<char>('A' + files.GetDrive());
                FUZZ_CHECK(current == 'C' || current == 'D', "the current drive is one of ours");
                CheckCurrent(files, current);
                break;
            }
        }
    }
    CheckCurrent(files, 'C');
    CheckCurrent(files, 'D');
    FUZZ_CHECK(chdir(kStartFolder.c_str()) == 0, "back where it began");
    return 0;
}
