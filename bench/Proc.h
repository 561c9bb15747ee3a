// What a running process costs, read from /proc: CPU time and voluntary context switches
// summed over its threads, and its peak resident size.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Usage {
    double cpuSeconds = 0;
    uint64_t wakeups = 0;  // voluntary context switches: each is a sleep the thread left
    int threads = 0;
};

// Summed over the live threads of pid (nanosecond CPU clock from schedstat).
Usage SampleUsage(pid_t pid);
Usage SampleUsage(const std::vector<pid_t>& pids);
// VmHWM in kB; 0 when it cannot be read.
long PeakResidentKb(pid_t pid);
// One field ("VmRSS", "RssAnon", ...) of /proc/pid/status in kB.
long StatusKb(pid_t pid, const char* field);

// Resident kB of each mapped file (by file name; "[anonymous]", "[heap]", "[stack]" for
// the others), largest first.
std::vector<std::pair<std::string, long>> ResidentByMapping(pid_t pid);

// CLOCK_MONOTONIC in seconds.
double Now();

}  // namespace bench
