// link_order: writes the list of functions a door session runs, for the linker to lay them
// out next to each other (cmake/beckon.order). The kernel maps a program's file pages
// 64 kB around each page it touches, so functions that run together on few pages keep the
// door's resident size near what it runs, and its first answer touches few pages.
//
// It runs the door under callgrind as a BBS would, on each line a BBS gives it and with
// and without a sysop screen: start, the box, the wait, the caller's key, the end; and
// keeps every function that ran (the mangled names the linker knows). The functions from
// the caller's key to the first byte of the answer come first: after a wait each page
// they touch costs a walk of cold page tables, which is most of the answer's time.
//
//   link_order --beckon B --example DIR --out FILE [--valgrind PATH]
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/Child.h"
#include "bench/Session.h"

namespace bench {

namespace {

const std::string kPrompt = "< ENTER >";

struct Run {
    const char* what;
    Wire wire;
    bool sysopScreen;
};

// The profile callgrind wrote before the nth call that writes to the line, or at the end
// (0).
std::string ProfilePart(const std::string& profile, int n) {
    return n == 0 ? profile : profile + "." + std::to_string(n);
}

int CountParts(const std::string& profile) {
    int n = 0;
    while (access(ProfilePart(profile, n + 1).c_str(), F_OK) == 0) ++n;
    return n;
}

// One session under callgrind; false when the door did not reach its prompt or its end.
// *keyPart is the part from the caller's key to the door's first write after it.
bool RunOnce(const Programs& programs, const std::string& valgrind, const Run& run,
             const std::string& profile, int* keyPart) {
    *keyPart = 0;
    Session door;
    if (run.sysopScreen) door.WithSysopScreen();
    std::vector<std::string> argv = {valgrind,
                                     "--tool=callgrind",
                                     "--demangle=no",
                                     "--callgrind-out-file=" + profile,
                                     "--dump-before=send",
                                     "--dump-before=write",
                                     programs.beckon,
                                     "BECKON.CFG"};
    // Under callgrind the door starts some fifty times slower.
    if (!door.Start(programs, argv, run.wire, kPrompt, 120)) {
        std::fprintf(stderr, "link_order: no prompt; the line showed: %s\n", door.Seen().c_str());
        return false;
    }
    // What ran before the key is left out of the next part.
    const std::string control = valgrind.substr(0, valgrind.rfind('/') + 1) + "callgrind_control";
    const std::string zero =
        control + " -z " + std::to_string(door.Pid()) + " >/dev/null 2>&1";
    if (std::system(zero.c_str()) == 0) *keyPart = CountParts(profile) + 1;
    if (!WriteAll(door.Fd(), "\r")) return false;
    if (run.wire == Wire::kPassedSocket) shutdown(door.Fd(), SHUT_WR);
    if (door.Finish(120)) return true;
    std::fprintf(stderr, "link_order: the door did not end after its key\n");
    return false;
}

// The function names of a callgrind profile.
void CollectFunctions(const std::string& profile, std::set<std::string>* names) {
    std::ifstream in(profile);
    std::string line;
    while (std::getline(in, line)) {
        // "fn=(12) name" and "cfn=(12) name" name a function the first time its number
        // appears.
        if (line.rfind("fn=(", 0) != 0 && line.rfind("cfn=(", 0) != 0) continue;
        size_t close = line.find(") ");
        if (close == std::string::npos) continue;
        std::string name = line.substr(close + 2);
        // Addresses and names callgrind made up are not the linker's.
        if (name.empty() || name.rfind("0x", 0) == 0 || name.find(' ') != std::string::npos ||
            name.find('\'') != std::string::npos || name == "???")
            continue;
        names->insert(name);
    }
}

std::string FullPath(const std::string& path) {
    char full[PATH_MAX];
    return realpath(path.c_str(), full) != nullptr ? full : "";
}

}  // namespace

int LinkOrderMain(int argc, char** argv) {
    Programs programs;
    std::string out, valgrind = "/usr/bin/valgrind";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i], value = argv[i + 1];
        // The door runs in a folder of its own, so its paths are made whole.
        if (option == "--beckon") programs.beckon = FullPath(value);
        if (option == "--example") programs.example = FullPath(value);
        if (option == "--out") out = value;
        if (option == "--valgrind") valgrind = value;
    }
    if (programs.beckon.empty() || programs.example.empty() || out.empty()) {
        std::fprintf(stderr, "usage: link_order --beckon B --example DIR --out FILE\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const Run runs[] = {
        {"pty, headless", Wire::kForkedPty, false},
        {"socket, headless", Wire::kPassedSocket, false},
        {"pty, sysop screen", Wire::kForkedPty, true},
    };
    // The answer's functions of every run first, then each run's new functions after the
    // last run's, so the ones every headless door runs come next and lie together, then
    // what a socket adds, then what a sysop screen adds.
    std::set<std::string> names;
    std::vector<std::string> answer, order;
    std::string profile = "/tmp/beckon-link-order-" + std::to_string(getpid());
    for (const Run& run : runs) {
        std::printf("link_order: %s\n", run.what);
        int keyPart = 0;
        bool ok = RunOnce(programs, valgrind, run, profile, &keyPart);
        int parts = CountParts(profile);
        std::set<std::string> ran, answered;
        for (int part = 0; part <= parts; ++part) {
            CollectFunctions(ProfilePart(profile, part), &ran);
            if (part == keyPart && part > 0) CollectFunctions(ProfilePart(profile, part), &answered);
            unlink(ProfilePart(profile, part).c_str());
        }
        if (!ok) {
            std::fprintf(stderr, "link_order: the door did not run through (%s)\n", run.what);
            return 1;
        }
        if (keyPart == 0 || keyPart > parts)
            std::fprintf(stderr, "link_order: no answer to the key found (%s)\n", run.what);
        // And the writes themselves: each part ends as one is called.
        if (!answered.empty()) answered.insert({"send", "write"});
        for (const std::string& name : answered) {
            if (names.insert(name).second) answer.push_back(name);
        }
        for (const std::string& name : ran) {
            if (names.insert(name).second) order.push_back(name);
        }
    }
    order.insert(order.begin(), answer.begin(), answer.end());
    // One name a line and nothing else, as the linker reads it.
    std::ofstream file(out);
    for (const std::string& name : order) file << name << "\n";
    std::printf("link_order: %zu functions in %s, the first %zu the answer's\n", order.size(),
                out.c_str(), answer.size());
    return 0;
}

}  // namespace bench

int main(int argc, char** argv) {
    return bench::LinkOrderMain(argc, argv);
}
