// /proc readings for the whole-process figures.
#include "bench/Proc.h"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace bench {

namespace {

// Whole-second CPU times of /proc/pid/stat are too coarse for an idle process; the
// scheduler's own count is in nanoseconds.
double TaskCpuSeconds(const std::string& task) {
    std::ifstream in(task + "/schedstat");
    unsigned long long runNanos = 0;
    in >> runNanos;
    return static_cast<double>(runNanos) / 1e9;
}

uint64_t TaskWakeups(const std::string& task) {
    std::ifstream in(task + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stoull(line.substr(std::strlen("voluntary_ctxt_switches:")));
        }
    }
    return 0;
}

}  // namespace

Usage SampleUsage(pid_t pid) {
    Usage u;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return u;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string task = tasks + "/" + entry->d_name;
        u.cpuSeconds += TaskCpuSeconds(task);
        u.wakeups += TaskWakeups(task);
        ++u.threads;
    }
    closedir(dir);
    return u;
}

Usage SampleUsage(const std::vector<pid_t>& pids) {
    Usage total;
    for (pid_t pid : pids) {
        Usage u = SampleUsage(pid);
        total.cpuSeconds += u.cpuSeconds;
        total.wakeups += u.wakeups;
        total.threads += u.threads;
    }
    return total;
}

long StatusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return 0;
}

std::vector<std::pair<std::string, long>> ResidentByMapping(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> byName;
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // A mapping's header starts with its address range; its fields with a capital.
        if (!std::isupper(static_cast<unsigned char>(line[0]))) {
            std::istringstream header(line);
            std::string range, perms, offset, device, inode, path;
            header >> range >> perms >> offset >> device >> inode >> path;
            name = path.empty() ? "[anonymous]" : path.substr(path.rfind('/') + 1);
            continue;
        }
        if (line.rfind("Rss:", 0) == 0) byName[name] += std::stol(line.substr(4));
    }
    std::vector<std::pair<std::string, long>> sorted(byName.begin(), byName.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

long PeakResidentKb(pid_t pid) {
    return StatusKb(pid, "VmHWM");
}

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace bench
