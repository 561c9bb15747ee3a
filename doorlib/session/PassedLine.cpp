// The connection the BBS passed for its caller, and the remote session it makes.
#include "doorlib/session/PassedLine.h"

#include "doorlib/session/SessionInfo.h"

namespace {

bool noted = false;
pc::PassedLine passed;

// COM1 to COM4 open a port; any other number is no port, a local session.
int PortIndexOfSession() {
    return SessionInfo.ComPort >= 1 && SessionInfo.ComPort <= 4 ? SessionInfo.ComPort - 1 : -1;
}

void RemoteOn(int portIndex) {
    SessionInfo.ComPort = static_cast<int16_t>(portIndex + 1);
    if (SessionInfo.BaudRate == 0) SessionInfo.BaudRate = kPassedLineRate;
}

}  // namespace

void NotePassedLine(pc::PassedLineKind kind, int32_t handle) {
    noted = true;
    passed.kind = kind;
    passed.handle = handle;
}

void TakeCallerLine() {
    if (noted && pc::WirePassedLine(0, passed)) {
        RemoteOn(0);
        return;
    }
    int port = PortIndexOfSession();
    bool local = port < 0 || SessionInfo.BaudRate == 0;
    if (!local) return;
    if (port < 0) port = 0;
    if (pc::LineReachesCaller(port) || pc::WireCallersTerminal(port)) RemoteOn(port);
}
