// beckon: the page-status door on the Linux host.
#include <cstdio>
#include <cstring>

#include "door/Beckon.h"
#include "doorlib/Door.h"

namespace {

const char kUsage[] =
    "Usage: beckon CONFIGFILE [/L | IRQ] [-D DROPFILE] [-N NODE] [-S SOCKET]\n"
    "              [-CHARSET NAME] [-LOG TARGET]\n"
    "       beckon -h | --help | -? | --version\n"
    "\n"
    "A BBS door: the BBS starts it while a caller is on line, and it shows the caller\n"
    "whether the sysop is available for chat (SFNODE.DAT in the current folder), waits\n"
    "for a key and returns.\n"
    "\n"
    "  CONFIGFILE  the door's configuration file: BBS type, drop-file folder, two free\n"
    "              texts, locked port rate (a name that starts with -- as ./--NAME)\n"
    "  /L          local logon: the sysop types a name, no drop file is read\n"
    "  IRQ         a non-standard IRQ, 1-15, for the COM port\n"
    "  -D, -DROPFILE PATH  the drop file, or its folder (in place of the file's line 2)\n"
    "  -N, -NODE NUMBER    the node (and DORINFOn.DEF for type RBBS)\n"
    "  -S, -SOCKET HANDLE  the caller's socket, inherited from the BBS\n"
    "  -CHARSET NAME       the caller's terminal: cp437, utf-8 or auto (as below)\n"
    "  -LOG TARGET         the session log (as DOORLIB_LOG below)\n"
    "\n"
    "Settings from the environment:\n"
    "  DOORLIB_COM1..DOORLIB_COM4  the line behind each COM port (default /dev/ttyS0..3):\n"
    "                              a device path, stdio, fd:N, fd:IN,OUT (two pipes) or\n"
    "                              listen:HOST:PORT; fd:N and listen: may end in ,telnet\n"
    "  DOORLIB_CALLER_CHARSET      the caller's terminal: cp437 (default), utf-8, or auto\n"
    "                              (asked before the first screen)\n"
    "  DOORLIB_CONSOLE             the sysop's screen: a terminal device, or none\n"
    "  DOORLIB_CONSOLE_TERM        its terminal type (else TERM when known, else xterm)\n"
    "  DOORLIB_DRIVE_A..Z          the host folder of a DOS drive (C: is / unless set)\n"
    "  DOORLIB_WATCH_DIR           the folder of the node's socket for doorwatch, or none\n"
    "  DOORLIB_LOG                 the session log: syslog (default; journalctl -t beckon),\n"
    "                              syslog:FACILITY, none, or the absolute path of a file\n"
    "  COMSPEC                     the shell the sysop's ALT+D runs\n"
    "\n"
    "The sysop guide: " BECKON_GUIDE
    "\n"
    "(docs/SYSOP-GUIDE.md in the source tree); man beckon.\n";

// Only the first argument asks: anything after it belongs to the door's command line.
bool AnswersInfoRequest(int argc, char** argv) {
    if (argc < 2) return false;
    const char* first = argv[1];
    if (std::strcmp(first, "-h") == 0 || std::strcmp(first, "--help") == 0 ||
        std::strcmp(first, "-?") == 0) {
        std::fputs(kUsage, stdout);
        return true;
    }
    if (std::strcmp(first, "--version") == 0) {
        std::puts("beckon " BECKON_VERSION);
        return true;
    }
    return false;
}

// A long option the door does not know is a mistake on the command line, not the name of
// a configuration file (./--name is one).
bool RefusesUnknownOption(int argc, char** argv) {
    if (argc < 2 || std::strncmp(argv[1], "--", 2) != 0) return false;
    std::fputs("unknown option; see beckon --help\n", stderr);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswersInfoRequest(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
    // The exit code of the door's own halts, such as a configuration file that is missing.
    if (RefusesUnknownOption(argc, argv)) return 0;
    // The kit's one start call: the host, the command line, the drop file and the line.
    doorlib::Start(argc, argv, "beckon");
    BeckonSession();
}
