// A clock sixty times fast for a door under test, so that minutes of watchdog pass in
// seconds. libfaketime is preloaded straight rather than through the faketime command:
// that one keeps a semaphore and shared memory in /dev/shm that stay behind when the
// test kills what it started, and a later run that gets the same PID then fails.
#pragma once

#include <map>
#include <string>

namespace e2e {

inline void AddFastClock(std::map<std::string, std::string>& env) {
    env["LD_PRELOAD"] = "/usr/$LIB/faketime/libfaketime.so.1";
    env["FAKETIME"] = "+0 x60";
}

}  // namespace e2e
