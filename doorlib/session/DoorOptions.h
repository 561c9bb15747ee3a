// The door's command line after the configuration file's name, read in one place: the
// options BBS packages pass to doors in the names door kits share, so one BBS entry serves
// every node with the BBS's own substitutions, and the door's own:
//   -D PATH, -DROPFILE PATH    the drop file, or the folder that holds it
//   -N NUMBER, -NODE NUMBER    the node
//   -S HANDLE, -SOCKET HANDLE  the caller's socket, inherited
//   -CHARSET NAME              the caller's character set (the host's: cp437, utf-8, auto)
//   -LOG TARGET                the session log (the host's: syslog, a file, none)
// in any case and order; an option takes the word after it as its value, whatever that is.
// Parameter 2 keeps its meaning ("/L" or an IRQ); anything else is passed over, as
// parameters after the second always were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CommandLineSettings.h"
#include "platform/Text.h"

struct DoorOptions {
    // Parameter 2.
    bool localLogon = false;  // "/L", any case
    bool hasIrq = false;      // there is a parameter 2
    int32_t irq = 0;          // its whole number, 0 when it is none ("/L", "-D")
    bool hasDropFile = false;
    Text dropFile;
    bool hasNode = false;
    int16_t node = 0;
    bool hasSocket = false;
    int32_t socket = 0;
    // What the back ends take from the command line (-CHARSET and -LOG among them).
    pc::CommandLineSettings backEnds;
    // The first option without its value, or with a node or handle that is no whole number
    // from 0 up: its name as typed; empty when there is none.
    Text badOption;
    enum class Needs : uint8_t { kNothing, kDropFile, kNode, kSocket } needs = Needs::kNothing;
};

// Reads an argument vector ([0] the program, [1] the configuration file) without halting:
// a program's main reads its own before the back ends are up.
DoorOptions ReadCommandLine(const std::vector<std::string>& args);
// The program's command line as DOS gives it, read without halting.
DoorOptions ReadCommandLine();
// The program's command line; the first option without its value (or with a node or
// handle that is no whole number from 0 up) halts with a message naming the option.
DoorOptions ReadDoorOptions();
// What a program's main hands its host (HostOptions::commandLine): the back ends' part of
// its command line.
pc::CommandLineSettings CommandLineSettingsOf(int argc, char** argv);
