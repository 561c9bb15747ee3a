// The door's display as the modelled PC sees it: its own screen (the ncurses terminal, or
// the headless copy) together with the watchers on its watch socket. Everything the
// library asks of a display goes to its own screen; the watchers get each refresh and the
// bell as well. Whether there is a sysop keyboard stays the own screen's answer: a
// watcher's keys arrive in the keyboard buffer like any other local key.
#pragma once

#include "platform/Backends.h"
#include "platform/host/watch/WatchService.h"

namespace pc::host {

class SysopConsoles : public Display {
  public:
    SysopConsoles(Display* own, WatchService* watchers) : own_(own), watchers_(watchers) {}

    void Refresh() override {
        own_->Refresh();
        watchers_->Refresh();
    }
    void Bell() override {
        own_->Bell();
        watchers_->Bell();
    }
    void Teletype(uint8_t ch) override { own_->Teletype(ch); }
    void TeletypeRun(const uint8_t* chars, size_t count) override {
        own_->TeletypeRun(chars, count);
    }
    void Suspend() override { own_->Suspend(); }
    void Resume() override { own_->Resume(); }
    bool HasKeyboard() override { return own_->HasKeyboard(); }

  private:
    Display* own_;
    WatchService* watchers_;
};

}  // namespace pc::host
