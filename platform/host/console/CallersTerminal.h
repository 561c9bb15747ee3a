// Whether the terminal the program runs on is a caller's. A BBS that runs a door on a
// pseudo-terminal (forkpty) makes the door the session leader of that terminal, on its
// standard input and output, with the caller at the other end. A program started from a
// shell never leads its session (the shell does), so this tells a BBS's door from the
// sysop's.
#pragma once

namespace pc::host {

// This process leads the session whose controlling terminal is its standard input and
// output.
bool LeadsSessionOfItsTerminal();

}  // namespace pc::host
