// Why the program ends, as the library knows it at its halts. The modelled PC keeps no
// log; a back end may (the host's session log says how each session ended, the simulation
// reports it to the test).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/Text.h"

namespace pc {

enum class Ending : uint8_t {
    kNone,         // nothing said: a run-time failure, or a halt nobody explained
    kKey,          // the door program's own end after a key
    kCarrierLost,  // the caller hung up
    kInactivity,   // minutes without a key
    kTimeUsedUp,   // the caller's time limit
    kSysopKey,     // the sysop ended the door (F9)
    kSignal,       // the host was asked to end the program from outside
    kHalt,         // a message on the local console says why
};

// A few words for the ending ("carrier lost"), or "" for kNone.
const char* EndingWords(Ending ending);

// Says why the program is about to halt; the first ending said in a run stands, as the
// halt it leads to may be cut short by another (a signal during the last message).
void NoteEnding(Ending ending);
// A halt with a message: one line of it, as the console shows it (code page 437, without
// the bells). A message of several lines gives one call each, in order.
void NoteHaltMessage(std::initializer_list<Text> pieces);

}  // namespace pc
