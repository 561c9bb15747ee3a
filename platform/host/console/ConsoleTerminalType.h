// The terminal type of the sysop's screen. Under a BBS, TERM describes the caller's
// terminal (often a name the terminfo database does not have), not the sysop's, so the
// screen's type comes first from its own setting:
//
//   DOORLIB_CONSOLE_TERM   the sysop screen's terminal type, e.g. xterm-256color
//
// then from TERM when the database knows it, else xterm, with a warning.
#pragma once

#include <functional>
#include <string>

namespace pc::host {

constexpr const char* kDefaultConsoleTerminalType = "xterm";

struct TerminalTypeChoice {
    std::string type;
    std::string warning;  // empty when the choice is what the settings asked for
};

// The rule, on the values of DOORLIB_CONSOLE_TERM and TERM (empty when unset) and on the
// database's answer for a name.
TerminalTypeChoice ChooseConsoleTerminalType(const std::string& setting, const std::string& term,
                                             const std::function<bool(const std::string&)>& known);

// The terminfo database has an entry for name.
bool TerminfoKnows(const std::string& name);

}  // namespace pc::host
