// The sysop screen's terminal type.
#include "platform/host/console/ConsoleTerminalType.h"

// Picks the sysop screen's terminal type from the setting, then TERM, then a default, with a
// warning when the setting or TERM could not be used; the lookup is passed in, so the choice
// itself needs no terminfo database.
#define NCURSES_WIDECHAR 1
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <unistd.h>

namespace pc::host {

TerminalTypeChoice ChooseConsoleTerminalType(const std::string& setting, const std::string& term,
                                             const std::function<bool(const std::string&)>& known) {
    TerminalTypeChoice choice;
    if (!setting.empty()) {
        if (known(setting)) {
            choice.type = setting;
            return choice;
        }
        choice.warning = "DOORLIB_CONSOLE_TERM '" + setting + "' is not a known terminal type";
    }
    if (!term.empty() && known(term)) {
        choice.type = term;
    } else {
        // A rejected setting keeps its own warning: with setting 'foo' and TERM empty, the text
        // names 'foo' and says nothing of TERM.
        if (choice.warning.empty()) {
            choice.warning = term.empty() ? std::string("TERM is not set")
                                          : "TERM '" + term + "' is not a known terminal type";
        }
        choice.type = kDefaultConsoleTerminalType;
    }
    if (!choice.warning.empty()) choice.warning += "; the sysop screen uses " + choice.type;
    return choice;
}

bool TerminfoKnows(const std::string& name) {
    if (name.empty()) return false;
    // A look in the database only: the entry is loaded and let go again, and whatever
    // terminal was current stays so.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    TERMINAL* current = cur_term;
    int error = 0;
    // Given an error pointer, setupterm returns ERR for an unknown name instead of ending the
    // process.
    bool found = setupterm(name.c_str(), null >= 0 ? null : STDERR_FILENO, &error) == OK;
    // After a success cur_term is the new entry, so the saved one is not freed.
    if (found) del_curterm(cur_term);
    set_curterm(current);
    if (null >= 0) close(null);
    return found;
}

}  // namespace pc::host
