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

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/Child.h"
#include "bench/Proc.h"
#include "bench/Session.h"

namespace bench {

namespace {

const std::string kPrompt = "< ENTER >";

struct Run {
    const char* what;
    Wire wire;
    bool sysopScreen;
};

// Under valgrind the door is slow to reach its sleep after the prompt; a key that comes
// before would be read without the wait the answer is cut at. Idle: no CPU time for a
// quarter of a second.
void WaitUntilIdle(pid_t pid) {
    double last = -1;
    for (int round = 0; round < 240; ++round) {
        double cpu = SampleUsage(pid).cpuSeconds;
        if (cpu == last) return;
        last = cpu;
        usleep(250000);
    }
}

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
    WaitUntilIdle(door.Pid());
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

// A symbol of the program, from nm.
struct Symbol {
    uint64_t address = 0;
    uint64_t size = 0;
    std::string name;
};

// The program's data symbols (sorted by address) and the addresses of the functions the
// memory trace is cut at.
bool ReadSymbols(const std::string& program, std::vector<Symbol>* data,
                 std::map<std::string, uint64_t>* functions) {
    FILE* nm = popen(("nm -S --defined-only '" + program + "' 2>/dev/null").c_str(), "r");
    if (nm == nullptr) return false;
    char line[4096];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        char address[32], second[32], third[4096], fourth[4096];
        int n = std::sscanf(line, "%31s %31s %4095s %4095s", address, second, third, fourth);
        if (n == 3) {  // no size: "ADDRESS TYPE NAME"
            functions->emplace(third, std::strtoull(address, nullptr, 16));
        } else if (n == 4) {
            functions->emplace(fourth, std::strtoull(address, nullptr, 16));
            if (std::strchr("bBdDrRvV", third[0]) != nullptr && third[1] == '\0')
                data->push_back({std::strtoull(address, nullptr, 16),
                                 std::strtoull(second, nullptr, 16), fourth});
        }
    }
    pclose(nm);
    std::sort(data->begin(), data->end(),
              [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
    return !data->empty();
}

// The door's data the answer touches: a session under lackey's memory trace, cut from the
// door's last sleep (the one the key ends) to its first write after it.
bool AnswerData(const Programs& programs, const std::string& valgrind, const Run& run,
                std::vector<std::string>* names) {
    std::vector<Symbol> data;
    std::map<std::string, uint64_t> functions;
    if (!ReadSymbols(programs.beckon, &data, &functions)) return false;
    for (const char* needed : {"_start", "__ppoll", "__libc_send", "__libc_write"}) {
        if (functions.count(needed) == 0) return false;
    }
    const std::string trace = "/tmp/beckon-link-order-trace-" + std::to_string(getpid());
    Session door;
    std::vector<std::string> argv = {valgrind, "--tool=lackey", "--trace-mem=yes",
                                     "--log-file=" + trace, programs.beckon, "BECKON.CFG"};
    bool ran = door.Start(programs, argv, run.wire, kPrompt, 120);
    if (ran) WaitUntilIdle(door.Pid());
    ran = ran && WriteAll(door.Fd(), "\r");
    if (ran && run.wire == Wire::kPassedSocket) shutdown(door.Fd(), SHUT_WR);
    ran = ran && door.Finish(120);

    std::ifstream in(trace);
    std::string line;
    uint64_t base = 0;
    bool based = false, inAnswer = false;
    std::set<std::string> touched, answer;
    while (ran && std::getline(in, line)) {
        // "I  ADDRESS,SIZE" an instruction; " L", " S", " M" a load, store or both.
        if (line.size() < 4 || line.find(',') == std::string::npos) continue;
        bool instruction = line[0] == 'I';
        if (!instruction && line[0] != ' ') continue;
        uint64_t address = std::strtoull(line.c_str() + 3, nullptr, 16);
        if (instruction) {
            if (!based) {
                base = address - functions["_start"];
                based = true;
            }
            uint64_t offset = address - base;
            if (offset == functions["__ppoll"]) {
                touched.clear();
                inAnswer = true;
            } else if (inAnswer && (offset == functions["__libc_send"] ||
                                    offset == functions["__libc_write"])) {
                answer = touched;
                inAnswer = false;
            }
            continue;
        }
        if (!inAnswer || address < base) continue;
        uint64_t offset = address - base;
        auto after = std::upper_bound(
            data.begin(), data.end(), offset,
            [](uint64_t value, const Symbol& symbol) { return value < symbol.address; });
        if (after == data.begin()) continue;
        const Symbol& symbol = *(after - 1);
        if (offset < symbol.address + std::max<uint64_t>(symbol.size, 1))
            touched.insert(symbol.name);
    }
    unlink(trace.c_str());
    names->assign(answer.begin(), answer.end());
    return ran && !answer.empty();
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
    std::vector<std::string> answer, order, ranInOrder;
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
        ranInOrder.insert(ranInOrder.end(), ran.begin(), ran.end());
    }
    // What one run's answer needs is the answer's, though an earlier run ran it elsewhere.
    for (const std::string& name : ranInOrder) {
        if (names.insert(name).second) order.push_back(name);
    }
    order.insert(order.begin(), answer.begin(), answer.end());
    // The answer's data lies together too (each output section keeps its own order).
    size_t dataNames = 0;
    for (const Run& run : runs) {
        if (run.sysopScreen) continue;
        std::printf("link_order: the answer's data, %s\n", run.what);
        std::vector<std::string> data;
        if (!AnswerData(programs, valgrind, run, &data)) {
            std::fprintf(stderr, "link_order: no trace of the answer's data (%s)\n", run.what);
            continue;
        }
        for (const std::string& name : data) {
            if (!names.insert(name).second) continue;
            order.insert(order.begin() + static_cast<long>(dataNames), name);
            ++dataNames;
        }
    }
    // One name a line and nothing else, as the linker reads it.
    std::ofstream file(out);
    for (const std::string& name : order) file << name << "\n";
    std::printf("link_order: %zu names in %s: first the answer's %zu data and %zu functions\n",
                order.size(), out.c_str(), dataNames, answer.size());
    return 0;
}

}  // namespace bench

int main(int argc, char** argv) {
    return bench::LinkOrderMain(argc, argv);
}
