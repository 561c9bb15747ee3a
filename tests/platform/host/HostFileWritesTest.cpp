// Writing files of the door's own on the host: where a created file lands, a rename over a
// file that is there, and a lock another open of the file holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Dos.h"
#include "platform/host/files/HostFiles.h"
#include "platform/sim/Sim.h"

namespace {

using pc::host::HostFiles;
namespace err = pc::dos_error;

std::string Cwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

std::string HostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "missing";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Text Name(const std::string& name) {
    return Text(std::string_view(name));
}

// Creates the DOS name with the bytes; the error of the create, or of the write.
int CreateWith(HostFiles& files, const std::string& name, const std::string& bytes) {
    pc::DosHandle h = -1;
    int error = files.Create(Name(name), &h);
    if (error != err::kNone) return error;
    uint16_t written = 0;
    error = files.Write(h, reinterpret_cast<const uint8_t*>(bytes.data()),
                        static_cast<uint16_t>(bytes.size()), &written);
    if (error == err::kNone && written != bytes.size()) error = -1;
    if (error == err::kNone) error = files.Commit(h);
    files.Close(h);
    return error;
}

TEST(HostFileWrites, CreateFindsTheFoldersAndTakesTheNameAsGiven) {
    const struct {
        const char* name;
        int error;
        const char* hostPath;  // under drive C's folder, where the bytes land
    } cases[] = {
        {"NEW.TXT", err::kNone, "/NEW.TXT"},
        {"sub\\new.txt", err::kNone, "/Sub/new.txt"},  // the folder as it is on disk
        {"SUB\\OLD.TXT", err::kNone, "/Sub/old.txt"},  // a file there is emptied and written
        {"MISSING\\NEW.TXT", err::kPathNotFound, nullptr},
        {"SUB", err::kAccessDenied, nullptr},  // a folder
    };
    sim::Setup setup;
    setup.files["Sub/old.txt"] = "a much longer old text";
    sim::Result r = sim::Run(setup, [&] {
        const std::string root = Cwd();
        HostFiles files({{'C', root}});
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(CreateWith(files, c.name, "fresh"), c.error);
            if (c.hostPath != nullptr) {
                EXPECT_EQ(HostFile(root + c.hostPath), "fresh");
            }
        }
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

TEST(HostFileWrites, RenameReplacesTheFileThere) {
    sim::Setup setup;
    setup.files["WALL.TXT"] = "old";
    setup.files["WALL.NEW"] = "new";
    sim::Result r = sim::Run(setup, [&] {
        const std::string root = Cwd();
        HostFiles files({{'C', root}});
        EXPECT_EQ(files.Rename(Name("wall.new"), Name("wall.txt")), err::kNone);
        EXPECT_EQ(HostFile(root + "/WALL.TXT"), "new");
        EXPECT_EQ(HostFile(root + "/WALL.NEW"), "missing");
        EXPECT_EQ(files.Rename(Name("GONE.NEW"), Name("WALL.TXT")), err::kFileNotFound);
        EXPECT_EQ(files.Rename(Name("WALL.TXT"), Name("NO\\WALL.TXT")), err::kPathNotFound);
        EXPECT_EQ(HostFile(root + "/WALL.TXT"), "new");
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

// Two opens of one file stand for two nodes: the second is refused at once while the first
// holds the region, and has it once the first lets go or closes.
TEST(HostFileWrites, ALockIsHeldAgainstEveryOtherOpen) {
    sim::Setup setup;
    setup.files["WALL.LCK"] = "";
    sim::Result r = sim::Run(setup, [&] {
        HostFiles files({{'C', Cwd()}});
        pc::DosHandle first = -1, second = -1;
        ASSERT_EQ(files.Open(Name("WALL.LCK"), pc::DosOpenMode::kReadWrite, &first), err::kNone);
        ASSERT_EQ(files.Open(Name("WALL.LCK"), pc::DosOpenMode::kReadWrite, &second), err::kNone);
        EXPECT_EQ(files.Lock(first, 0, 1, true), err::kNone);
        EXPECT_EQ(files.Lock(second, 0, 1, true), err::kLockViolation);
        EXPECT_EQ(files.Lock(second, 1, 1, true), err::kNone) << "another region";
        EXPECT_EQ(files.Lock(first, 0, 1, false), err::kNone);
        EXPECT_EQ(files.Lock(second, 0, 1, true), err::kNone);
        EXPECT_EQ(files.Lock(first, 0, 1, true), err::kLockViolation);
        files.Close(second);
        EXPECT_EQ(files.Lock(first, 0, 1, true), err::kNone) << "a close lets go";
        files.Close(first);
        EXPECT_EQ(files.Lock(first, 0, 1, true), err::kInvalidHandle);
        uint16_t written = 0;
        EXPECT_EQ(files.Write(first, reinterpret_cast<const uint8_t*>("x"), 1, &written),
                  err::kInvalidHandle);
    });
    EXPECT_TRUE(r.returned) << r.failure;
}

}  // namespace
