// The sysop's keyboard on a terminal: a thread reads the terminal, decodes its bytes into
// PC keys and puts them into the keyboard buffer (which wakes the idle wait). The end of
// the terminal's input ends the keyboard. Paused while another program owns the terminal.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/host/clock/WakeEvent.h"
#include "platform/host/codec/KeyDecoder.h"

namespace pc::host {

class TerminalKeys {
  public:
    explicit TerminalKeys(int fd);
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    void Start();
    // Returns once the reader no longer reads the terminal (and has dropped a half key).
    void Pause();
    void Resume();

  private:
    void Run();
    bool WaitWhilePaused();  // false when the reader must end
    void Push(std::vector<PcKey>& keys);

    int fd_;
    WakeEvent wake_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pauseRequested_ = false;
    bool paused_ = false;
    bool stopping_ = false;
    bool ended_ = false;
    KeyDecoder decoder_;
};

}  // namespace pc::host
