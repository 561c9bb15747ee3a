// Standard input and output as a caller's line, as a BBS runs a door on a pseudo-terminal
// or on pipes, or another pair of one-way descriptors the BBS passes (fd:IN,OUT): carrier
// is lost at the end of input or when the terminal hangs up. A terminal on either side
// runs raw and gets its mode back at release.
#pragma once

#include <string>

#include "platform/host/line/HostLine.h"
#include "platform/host/line/LineTerminalMode.h"

namespace pc::host {

class LineStdio final : public HostLine {
  public:
    explicit LineStdio(std::string setting, int input = 0, int output = 1);
    ~LineStdio() override;

  protected:
    // The descriptors, found without taking or changing them.
    bool HostWouldOpen(std::string* error) const override;
    bool OpenHost(std::string* error) override;
    void CloseHost() override;
    void FinishOutput(uint64_t deadlineNanos) override;

  private:
    // What the sysop hears a descriptor called in a reason.
    std::string Name(bool input) const;

    int input_;
    int output_;
    LineTerminalMode inputMode_;
    LineTerminalMode outputMode_;
    bool outputIsTerminal_ = false;
};

}  // namespace pc::host
