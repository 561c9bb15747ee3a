// nodestatus: shows and sets the sysop's availability in a node status file, the byte
// the door reads, so that a sysop or a BBS's menu can flip it without a hex editor.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/nodestatus/NodeFile.h"

namespace {

const char kUsage[] =
    "Usage: nodestatus FILE [available | unavailable]\n"
    "       nodestatus -h | --help | -? | --version\n"
    "\n"
    "Shows (\"Available\" or \"Not Available\") or sets whether the sysop is available\n"
    "for chat, as the door reads it from a node status file (SFNODE.DAT): byte 7 of its\n"
    "first 512-byte record, 1 for available. Setting keeps every other byte and creates\n"
    "a file of one record where there is none. The file is replaced in one step with its\n"
    "mode and owner, so a door reading it meanwhile sees the old or the new state.\n"
    "Refused, and left as it was: a symbolic link as the file or its folder (one earlier\n"
    "in the path only when it is not root's or yours), what is not a regular file, more\n"
    "than 1048576 bytes (2048 records), and, to set, a file with a second hard link.\n"
    "\n"
    "Exit status: 0 done, 1 the file could not be read or set, 2 a wrong command line.\n";

int Usage() {
    std::fputs(
        "Usage: nodestatus FILE [available | unavailable]\n"
        "       nodestatus --help\n",
        stderr);
    return 2;
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "nodestatus: %s\n", error.c_str());
    return 1;
}

int Show(bool available) {
    std::puts(available ? "Available" : "Not Available");
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2) {
        const char* first = argv[1];
        if (std::strcmp(first, "-h") == 0 || std::strcmp(first, "--help") == 0 ||
            std::strcmp(first, "-?") == 0) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(first, "--version") == 0) {
            std::puts("nodestatus " BECKON_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    if (argc < 2 || argc > 3 || argv[1][0] == '\0') return Usage();
    const std::string path = argv[1];
    std::string error;
    if (argc == 2) {
        bool available = false;
        if (!nodestatus::ReadAvailable(path, &available, &error)) return Fail(error);
        return Show(available);
    }
    bool available;
    if (strcasecmp(argv[2], "available") == 0) {
        available = true;
    } else if (strcasecmp(argv[2], "unavailable") == 0) {
        available = false;
    } else {
        std::fprintf(stderr, "nodestatus: '%s' is neither available nor unavailable\n", argv[2]);
        return Usage();
    }
    if (!nodestatus::WriteAvailable(path, available, &error)) return Fail(error);
    return Show(available);
}
