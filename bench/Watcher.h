// doorwatch attached to a running door, on a pseudo-terminal of 26 rows that the harness
// reads all the time, as a sysop's terminal would.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "bench/Child.h"

namespace bench {

class Watcher {
  public:
    Watcher() = default;
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Attaches doorwatch to the node's door in folder; true once it has drawn the screen.
    bool Attach(const std::string& doorwatch, const std::string& folder, const std::string& node,
                double seconds = 10);
    pid_t Pid() const { return pid_; }
    void Stop();

  private:
    void DrainLoop();

    std::unique_ptr<Pty> pty_;
    pid_t pid_ = -1;
    std::thread drainer_;
    std::atomic<bool> stop_{false};
};

}  // namespace bench
