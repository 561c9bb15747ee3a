// The session leader of the terminal on standard input and output.
#include "platform/host/console/CallersTerminal.h"

#include <termios.h>
#include <unistd.h>

#include "platform/host/console/ConsoleChoice.h"

namespace pc::host {

bool LeadsSessionOfItsTerminal() {
    const pid_t self = getpid();
    if (getsid(0) != self) return false;
    // Answers only for the controlling terminal of this process's session.
    if (tcgetsid(STDIN_FILENO) != self) return false;
    FileIdentity in = IdentityOfDescriptor(STDIN_FILENO);
    return in.charDevice && in.SameAs(IdentityOfDescriptor(STDOUT_FILENO));
}

}  // namespace pc::host
