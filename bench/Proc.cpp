// /proc readings for the whole-process figures.
#include "bench/Proc.h"

#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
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

long PeakResidentKb(pid_t pid) { return StatusKb(pid, "VmHWM"); }

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace bench
