// Which Linux line stands behind each COM port: the sysop's DOORLIB_COMn setting where
// there is one, else a connection the BBS passed or the caller's terminal the program runs
// on, else the default device; and whether the sysop's line is a caller's connection by its
// nature.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/Backends.h"

namespace pc::host {

class HostLineWiring final : public LineWiring {
  public:
    // Puts a line built from setting behind a port, in place of the one there.
    using Attach = std::function<void(int portIndex, Line* line, const std::string& setting)>;

    // settings: the DOORLIB_COMn values as the sysop set them (an empty one too);
    // inherited: the descriptors open when the program started, the only ones a BBS can
    // have passed; callersTerminal: the terminal on standard I/O is a caller's.
    HostLineWiring(const std::array<std::optional<std::string>, 4>& settings, Attach attach,
                   std::set<int> inherited, bool callersTerminal = false);

    // The line of the port's setting as the program starts: CreateLine's, or the stand-in
    // that says why it cannot be had. A descriptor the setting names that the program did
    // not inherit is refused, as a passed handle is: its number may be one of the program's
    // own (its log, its watch socket), never the caller's.
    Line* BuildLine(int portIndex);

    bool Wire(int portIndex, const PassedLine& line) override;
    bool ReachesCaller(int portIndex) override;
    bool WireCallersTerminal(int portIndex) override;

    // The setting the line behind the port was built from ("/dev/ttyS0", "stdio", ...).
    const std::string& Setting(int portIndex) const { return effective_[portIndex]; }
    // The line behind the port is one this process holds: not a passed handle that was
    // never passed (whose number may be one of the program's own descriptors).
    bool Held(int portIndex) const { return !refused_[portIndex]; }
    // Where that setting came from: "DOORLIB_COM1", "passed by the BBS", "the BBS's
    // terminal", "default".
    std::string Source(int portIndex) const;

    static std::string DefaultSetting(int portIndex);
    // The descriptors this process has open now.
    static std::set<int> OpenDescriptors();

  private:
    std::array<std::optional<std::string>, 4> sysop_;
    std::array<std::string, 4> effective_;
    std::array<bool, 4> passed_{};
    std::array<bool, 4> refused_{};
    std::array<bool, 4> onTerminal_{};
    Attach attach_;
    std::set<int> inherited_;
    bool callersTerminal_;
};

}  // namespace pc::host
