// The options BBS packages pass to doors after the configuration file's name, in the names
// door kits share, so one BBS entry serves every node with the BBS's own substitutions:
//   -D PATH, -DROPFILE PATH    the drop file, or the folder that holds it
//   -N NUMBER, -NODE NUMBER    the node
//   -S HANDLE, -SOCKET HANDLE  the caller's socket, inherited
// in any case and order. Parameter 2 keeps its meaning ("/L" or an IRQ); anything else is
// passed over, as parameters after the second always were.
#pragma once

#include <cstdint>

#include "platform/Text.h"

struct DoorOptions {
    bool hasDropFile = false;
    Text dropFile;
    bool hasNode = false;
    int16_t node = 0;
    bool hasSocket = false;
    int32_t socket = 0;
};

// Reads the options from parameter 2 on. An option without its value (or with a node or
// handle that is no whole number from 0 up) halts with a message naming the option.
DoorOptions ReadDoorOptions();
