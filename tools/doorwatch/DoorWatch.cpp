// doorwatch: the sysop's view of the doors running now. Without an argument it lists
// them; `doorwatch NODE` attaches to one: its whole local screen on this terminal, and
// this terminal's keys as its local keys (F10 chat, F9 quit, ALT+D shell, ...);
// `doorwatch --web [HOST:]PORT` serves the list and the nodes to a web browser.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/watch/WatchFolder.h"
#include "tools/doorwatch/AttachSession.h"
#include "tools/doorwatch/NodeList.h"
#include "tools/doorwatch/OtherUsersDoors.h"
#include "tools/doorwatch/web/WebAccess.h"
#include "tools/doorwatch/web/WebServer.h"

namespace {

// Reads the command line, settles which folders to search, then either prints the running doors or
// attaches to one. Listing and attaching by name both go through FindNodes over the same folders,
// giving the doors this many milliseconds together to answer; a socket path skips that search. The
// exit status is 2 for a usage error and 1 when a name fits no door or several; otherwise an
// attach returns the status of AttachTo.
constexpr int kQueryMs = 1000;

const char kUsage[] =
    "Usage: doorwatch [-d FOLDER] [NODE]\n"
    "       doorwatch [-d FOLDER] --web [HOST:]PORT [--origin ORIGIN]...\n"
    "       doorwatch -h | --help | -? | --version\n"
    "\n"
    "Without NODE, lists the doors running now: node, the door's user, caller, door,\n"
    "minutes on, and the sysop who has the keys. With NODE, attaches to that node's door:\n"
    "its whole local screen on this terminal, and this terminal's keys as the door's local\n"
    "keys (F6, F7, F9, F10, HOME, ALT+D). Ctrl-] detaches and leaves the door running. The\n"
    "first watcher has the keys; another one watches and is told who has them.\n"
    "\n"
    "NODE is a node number, a name the list shows (1.12345, for a second door on a node),\n"
    "or the path of a door's socket.\n"
    "\n"
    "Only a folder of mode 0700 that belongs to the user its place names is used, and only\n"
    "a door that runs as that user or root; anything else is listed as refused, and never\n"
    "attached to or removed.\n"
    "\n"
    "  -d FOLDER   look for the doors' sockets in FOLDER and the doors' own folders in it\n"
    "              (default: DOORLIB_WATCH_DIR, else $XDG_RUNTIME_DIR/beckon, /run/beckon\n"
    "              for root, /tmp/beckon-UID); FOLDER must be yours or root's, unless you\n"
    "              are root\n"
    "\n"
    "  --web [HOST:]PORT\n"
    "              serve the list and each node's screen and keys (not ALT+D) to a web\n"
    "              browser on PORT of HOST (default 127.0.0.1; [::1]:PORT for IPv6; port 0\n"
    "              picks a free one); prints the address with the token every request needs\n"
    "  --origin ORIGIN\n"
    "              a page from ORIGIN (https://bbs.example.org, a reverse proxy's) may\n"
    "              attach too; the view's own address always may\n";

std::string FoldersText(const std::vector<pc::host::WatchPlace>& places) {
    std::string text;
    for (const pc::host::WatchPlace& p : places) text += (text.empty() ? "" : ", ") + p.folder;
    return text.empty() ? "no folder: DOORLIB_WATCH_DIR is none" : text;
}

int List(const std::vector<pc::host::WatchPlace>& places) {
    doorwatch::Survey survey = doorwatch::FindNodes(places, geteuid(), kQueryMs);
    if (survey.nodes.empty()) {
        // Root reaches every user's folder; anyone else may miss doors that run as others.
        std::vector<uid_t> others;
        if (geteuid() != 0) others = doorwatch::OtherUsersRunningDoors(geteuid());
        std::printf("No door %sis running (looked in %s).\n%s", others.empty() ? "" : "of yours ",
                    FoldersText(places).c_str(), doorwatch::OtherUsersText(others).c_str());
    } else {
        std::fputs(doorwatch::NodeTable(survey.nodes).c_str(), stdout);
    }
    if (!survey.refused.empty()) {
        std::printf("\n%s", doorwatch::RefusalText(survey.refused).c_str());
    }
    return 0;
}

// What was refused of a node named on the command line, for the message that it was not
// found.
std::string RefusedOf(const std::vector<doorwatch::Refusal>& refused, const std::string& name) {
    std::string text;
    for (const doorwatch::Refusal& r : refused) {
        if (r.Concerns(name)) text += "doorwatch: refused, never attached: " + r.Line() + "\n";
    }
    return text;
}

// A socket named by its path: its folder is checked as the place it is.
int AttachToPath(const std::vector<pc::host::WatchPlace>& places, const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    std::string name = path.substr(slash + 1);
    pc::host::WatchPlace place = pc::host::PlaceOfFolder(folder, places);
    doorwatch::FolderCheck check = doorwatch::CheckFolder(place, geteuid());
    if (check.folder == nullptr) {
        std::string reason = check.missing ? "no such folder" : check.reason;
        std::fprintf(stderr, "doorwatch: %s: refused, not attached: %s %s\n", path.c_str(),
                     folder.c_str(), reason.c_str());
        return 1;
    }
    return doorwatch::AttachTo(*check.folder, name, path);
}

int Attach(const std::vector<pc::host::WatchPlace>& places, const std::string& name) {
    if (name.find('/') != std::string::npos) return AttachToPath(places, name);
    doorwatch::Survey survey = doorwatch::FindNodes(places, geteuid(), kQueryMs);
    std::vector<doorwatch::NodeEntry> matches, exact;
    for (const doorwatch::NodeEntry& n : survey.nodes) {
        if (n.Name() == name || std::to_string(n.node) == name) matches.push_back(n);
        if (n.Name() == name) exact.push_back(n);
    }
    // nodeN.sock is the node's own; nodeN.PID.sock the doors beside it.
    if (exact.size() == 1) return doorwatch::AttachTo(*exact[0].folder, exact[0].socketName, name);
    if (matches.size() > 1) {
        std::string sockets;
        for (const doorwatch::NodeEntry& n : matches) {
            sockets += "  doorwatch " + n.Path() + "   (user " +
                       (n.doorUserKnown ? doorwatch::UserName(n.doorUser) : "?") + ")\n";
        }
        std::fprintf(stderr,
                     "doorwatch: %zu doors run on node %s; name one of them:\n%s"
                     "or by its socket:\n%s",
                     matches.size(), name.c_str(), doorwatch::NodeTable(matches).c_str(),
                     sockets.c_str());
        return 1;
    }
    if (matches.empty()) {
        std::vector<uid_t> others;
        if (geteuid() != 0) others = doorwatch::OtherUsersRunningDoors(geteuid());
        std::fprintf(stderr, "doorwatch: no door %sis running on node %s (looked in %s)\n%s%s",
                     others.empty() ? "" : "of yours ", name.c_str(), FoldersText(places).c_str(),
                     RefusedOf(survey.refused, name).c_str(),
                     doorwatch::OtherUsersText(others).c_str());
        return 1;
    }
    return doorwatch::AttachTo(*matches[0].folder, matches[0].socketName, matches[0].Name());
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    std::string node;
    std::string web;
    doorwatch::web::WebOptions webOptions;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help" || arg == "-?") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("doorwatch " BECKON_VERSION);
            return 0;
        }
        if (arg == "-d" && i + 1 < argc) {
            folder = argv[++i];
        } else if (arg == "--web" && i + 1 < argc) {
            web = argv[++i];
            std::string error;
            if (!doorwatch::web::ParseWebAddress(web, &webOptions.address, &error)) {
                std::fprintf(stderr, "doorwatch: --web %s\n\n%s", error.c_str(), kUsage);
                return 2;
            }
        } else if (arg == "--origin" && i + 1 < argc) {
            std::string origin = argv[++i];
            if (doorwatch::web::NormalOrigin(origin).empty()) {
                std::fprintf(stderr,
                             "doorwatch: --origin '%s': an origin is http:// or https:// and a "
                             "host, as https://bbs.example.org\n",
                             origin.c_str());
                return 2;
            }
            webOptions.origins.push_back(origin);
        } else if ((arg == "--web" || arg == "--origin") && i + 1 == argc) {
            std::fprintf(stderr, "doorwatch: %s needs %s\n\n%s", arg.c_str(),
                         arg == "--web" ? "[HOST:]PORT" : "an ORIGIN", kUsage);
            return 2;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "doorwatch: unknown option '%s'\n\n%s", arg.c_str(), kUsage);
            return 2;
        } else if (node.empty()) {
            node = arg;
        } else {
            std::fprintf(stderr, "doorwatch: one node at a time\n\n%s", kUsage);
            return 2;
        }
    }
    if (web.empty() && !webOptions.origins.empty()) {
        std::fprintf(stderr, "doorwatch: --origin goes with --web\n\n%s", kUsage);
        return 2;
    }
    if (!web.empty() && !node.empty()) {
        std::fprintf(stderr, "doorwatch: --web serves every node; name none\n\n%s", kUsage);
        return 2;
    }
    const char* watchDir = std::getenv("DOORLIB_WATCH_DIR");
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    pc::host::WatchSetting setting = pc::host::ChooseWatchFolder(
        !folder.empty() ? folder : (watchDir != nullptr ? watchDir : ""),
        runtimeDir != nullptr ? runtimeDir : "", geteuid());
    std::vector<pc::host::WatchPlace> places = pc::host::WatchPlacesToSearch(setting, geteuid());
    if (!web.empty()) return doorwatch::web::ServeWeb(places, webOptions);
    return node.empty() ? List(places) : Attach(places, node);
}
