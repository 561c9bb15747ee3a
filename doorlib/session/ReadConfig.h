// The configuration file and command line, the local logon, and the helpers every
// reader of a set-up file shares.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/Text.h"
#include "platform/TextNumber.h"  // TextToNumber, which every reader of a set-up file uses

// Reads the configuration file named by parameter 1 and then the drop file of its BBS
// type, or performs the local logon with "/L". May halt.
void ReadConfig();

// The sysop types the caller's name at the local keyboard. Halts with a message when no
// key can ever come, rather than asking for ever.
void LocalLogon();

// Two BELs, the pieces, CR LF on the local console; then halt with exit code 0.
[[noreturn]] void HaltWithMessage(std::initializer_list<Text> pieces);
// The message alone, for a halt that has more to do before it ends. Either way the message
// is noted as the halt's (pc::NoteHaltMessage).
void WriteSetUpMessage(std::initializer_list<Text> pieces);

// True when the name is not empty and names a file (not a folder), readable or not.
bool FileExists(const Text& name);

// a-z to A-Z; every other byte unchanged.
Text UpperCase(Text s);

// Leading and trailing blanks (32 only) removed, in place.
void TrimBlanks(Text& s);
