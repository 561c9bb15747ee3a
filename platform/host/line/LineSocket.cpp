// A socket (or an inherited terminal) as a caller's line.
#include "platform/host/line/LineSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Backends.h"
#include "platform/PortBus.h"
#include "platform/TextScreen.h"
#include "platform/host/clock/MonotonicClock.h"
#include "platform/host/line/LineTermios.h"
#include "platform/host/process/Signals.h"
#include "platform/host/sys/Restarting.h"

namespace pc::host {

namespace {

// After our side is shut, how long a caller gets to close theirs before we close.
constexpr int kCloseGraceMillis = 200;

std::string AddressText(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = "?";
    unsigned port = 0;
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

// Waits for one caller on listener (which it closes). A hang-up, terminate or interrupt
// signal ends the program from here through the exit chain, as at any poll. The door
// raises DTR, and so opens the line, with interrupts off; they are let on for the wait:
// the port is not yet taking interrupts, so no handler can see it half set up.
int WaitForCaller(int listener, std::string* error) {
    bool interruptsWereOff = !pc::InterruptsEnabled();
    if (interruptsWereOff) pc::EnableInterrupts();
    int caller = -1;
    // The pipe is made before the first look at the flag: a signal noted before it was
    // made put nothing in it, and one noted after the look wakes the poll.
    const int signalPipe = SignalPipeFd();
    while (caller < 0) {
        HaltIfSignalled();
        pollfd waits[3] = {
            {listener, POLLIN, 0}, {signalPipe, POLLIN, 0}, {SignalSetFd(), POLLIN, 0}};
        int ready = poll(waits, 3, -1);
        if (waits[2].revents & POLLIN) TakeSignalSet();
        HaltIfSignalled();
        if (waits[1].revents & POLLIN) {
            // Noted and not acted on (the program is ending already): do not spin on it.
            char drained[64];
            while (read(waits[1].fd, drained, sizeof drained) > 0) {
            }
        }
        if (ready <= 0 || !(waits[0].revents & POLLIN)) continue;
        caller = Restarting(
            [&] { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); });
        if (caller < 0 && errno != EAGAIN && errno != ECONNABORTED) {
            *error = std::strerror(errno);
            break;
        }
    }
    // One caller only: later ones are refused rather than left waiting.
    close(listener);
    if (interruptsWereOff) pc::DisableInterrupts();
    return caller;
}

// A handle the drop file names is used only as what it says it is, never as whatever
// other file happens to have that number.
bool IsRequiredKind(int fd, LineSocket::Required required, std::string* error) {
    if (required == LineSocket::Required::kAny) return true;
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        *error = std::strerror(fd < 0 ? EBADF : errno);
        return false;
    }
    if (required == LineSocket::Required::kSocket && !S_ISSOCK(st.st_mode)) {
        *error = "not a socket";
        return false;
    }
    if (required == LineSocket::Required::kTerminal && !isatty(fd)) {
        *error = "not a serial device or terminal";
        return false;
    }
    return true;
}

}  // namespace

LineSocket::LineSocket(std::string setting, bool telnet) : HostLine(std::move(setting)) {
    if (telnet) telnet_ = std::make_unique<TelnetStage>(TelnetFilter::Role::kServer);
}

std::unique_ptr<LineSocket> LineSocket::Inherited(std::string setting, int fd, bool telnet,
                                                  Required required) {
    std::unique_ptr<LineSocket> line(new LineSocket(std::move(setting), telnet));
    line->inheritedFd_ = fd;
    line->required_ = required;
    return line;
}

std::unique_ptr<LineSocket> LineSocket::Listening(std::string setting, std::string host,
                                                  std::string port, bool telnet) {
    std::unique_ptr<LineSocket> line(new LineSocket(std::move(setting), telnet));
    line->listen_ = true;
    line->host_ = std::move(host);
    line->port_ = std::move(port);
    return line;
}

LineSocket::~LineSocket() {
    StopThread();
    CloseHost();
}

std::string LineSocket::ListeningAt() {
    std::lock_guard<std::mutex> lock(listeningMutex_);
    return listeningAt_;
}

bool LineSocket::OpenHost(std::string* error) {
    return listen_ ? AcceptCaller(error) : OpenInherited(error);
}

bool LineSocket::HostWouldOpen(std::string* error) const {
    if (listen_) return true;
    return IsRequiredKind(inheritedFd_, required_, error) &&
           InheritedDescriptorUsable(inheritedFd_, O_RDWR, error);
}

bool LineSocket::OpenInherited(std::string* error) {
    if (!HostWouldOpen(error)) return false;
    LineDescriptor line;
    if (!CopyInheritedDescriptor(inheritedFd_, O_RDWR, &line, error)) return false;
    if (line.socket && !telnet_)
        telnet_ = std::make_unique<TelnetStage>(TelnetFilter::Role::kPassed);
    // A terminal handed over this way is treated as stdio treats one.
    if (!line.socket && isatty(line.fd)) mode_.MakeRaw(line.fd);
    // A caller types one key at a time; each answer goes out at once (fails harmlessly on
    // a socket that is not TCP).
    int on = 1;
    if (line.socket) setsockopt(line.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    UseDescriptors(line, line);
    if (telnet_) AddStage(telnet_.get());
    return true;
}

bool LineSocket::AcceptCaller(std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // No host named: loopback only, so trying the door does not open it to the network.
    int status =
        getaddrinfo(host_.empty() ? "127.0.0.1" : host_.c_str(), port_.c_str(), &hints, &found);
    if (status != 0) {
        *error = gai_strerror(status);
        return false;
    }
    int listener = -1;
    int lastError = 0;
    for (addrinfo* candidate = found; candidate != nullptr; candidate = candidate->ai_next) {
        listener = socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, 0);
        if (listener < 0) {
            lastError = errno;
            continue;
        }
        int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listener, candidate->ai_addr, candidate->ai_addrlen) == 0 &&
            listen(listener, 1) == 0)
            break;
        lastError = errno;
        close(listener);
        listener = -1;
    }
    freeaddrinfo(found);
    if (listener < 0) {
        *error = std::strerror(lastError);
        return false;
    }

    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    std::string where = AddressText(bound);
    {
        std::lock_guard<std::mutex> lock(listeningMutex_);
        listeningAt_ = where;
    }
    pc::ConsoleWriteLn(Text(std::string_view("Waiting for a caller on " + where + " ...")));
    if (pc::Display* display = pc::InstalledBackends().display) display->Refresh();

    int caller = WaitForCaller(listener, error);
    if (caller < 0) return false;
    int on = 1;
    setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    owned_ = true;
    LineDescriptor line;
    line.fd = caller;
    line.socket = true;
    UseDescriptors(line, line);
    if (telnet_) AddStage(telnet_.get());
    return true;
}

void LineSocket::CloseHost() {
    mode_.Restore();
    LineDescriptor& line = InputDescriptor();
    CloseDescriptor(line);
    OutputDescriptor().fd = -1;
}

void LineSocket::FinishOutput(uint64_t deadlineNanos) {
    LineDescriptor& line = InputDescriptor();
    if (line.fd < 0) return;
    if (mode_.Active()) WaitTerminalOutputSent(line.fd, deadlineNanos);
    if (!owned_) return;
    // Closing with unread input would reset the connection and could cost the caller the
    // last thing the door said; end our side first and let the caller close theirs.
    shutdown(line.fd, SHUT_WR);
    for (;;) {
        uint64_t now = MonotonicNanos();
        if (now >= deadlineNanos) return;
        int wait = static_cast<int>(
            std::min<uint64_t>((deadlineNanos - now) / 1000000, kCloseGraceMillis));
        pollfd input{line.fd, POLLIN, 0};
        if (poll(&input, 1, wait) <= 0) return;
        uint8_t discard[512];
        ssize_t got =
            Restarting([&] { return recv(line.fd, discard, sizeof discard, MSG_DONTWAIT); });
        if (got == 0 || (got < 0 && errno != EAGAIN)) return;
    }
}

}  // namespace pc::host
