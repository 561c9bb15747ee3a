// Standard input and output as a caller's line, as a BBS runs a door on a pseudo-terminal
// or on pipes: carrier is lost at the end of input or when the terminal hangs up. A
// terminal on either side runs raw and gets its mode back at release.
#pragma once

#include <string>

#include "platform/host/LineIoThread.h"
#include "platform/host/LineTerminalMode.h"

namespace pc::host {

class LineStdio final : public ThreadedLine {
  public:
    explicit LineStdio(std::string setting);
    ~LineStdio() override;

  protected:
    bool OpenHost(std::string* error) override;
    void CloseHost() override;
    void FinishOutput(uint64_t deadlineNanos) override;

  private:
    LineTerminalMode inputMode_;
    LineTerminalMode outputMode_;
    bool outputIsTerminal_ = false;
};

}  // namespace pc::host
