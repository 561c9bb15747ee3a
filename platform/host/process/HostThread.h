// How the host starts a thread of its own (a line's I/O, the key reader): with every
// signal blocked but the faults, so the process's signals reach the door's thread, where
// the exit path runs, and a crash on the new thread still reaches the crash handler.
#pragma once

#include <functional>
#include <thread>

namespace pc::host {

std::thread StartHostThread(std::function<void()> body);

}  // namespace pc::host
