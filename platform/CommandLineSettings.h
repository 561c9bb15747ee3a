// What the door's command line tells its back ends, as the library reads it
// (CommandLineSettingsOf in doorlib/session/DoorOptions.h): a program's main hands it to its
// host before the library starts, since the host needs some of it first (the session log
// opens before anything else). The host knows no option's name, only these values.
#pragma once

#include <string>

namespace pc {

// An option that takes a value, as the command line gives it; the last one counts.
struct OptionValue {
    bool given = false;     // the option is on the command line
    std::string name;       // as typed ("-charset"), for the host's messages
    bool hasValue = false;  // false: it was the last word, without its value
    std::string value;      // as typed, whatever its length
};

struct CommandLineSettings {
    // Parameter 2 is "/L": the sysop's own local logon on the terminal the program runs on.
    bool localLogon = false;
    // Parameter 2 names a non-standard IRQ 1-15 for the COM port (the modelled ports are
    // jumpered to it); 0 for the standard ones.
    int irq = 0;
    // The node -N or -NODE names, 0-32767; -1 for none (or one that is no node number).
    int node = -1;
    OptionValue callerCharset;  // -CHARSET NAME
    OptionValue log;            // -LOG TARGET
};

}  // namespace pc
