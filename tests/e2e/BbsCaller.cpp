// The caller's connection as a BBS holds and passes it.
#include "tests/e2e/BbsCaller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/host/codec/Cp437.h"
#include "tests/support/Clock.h"

namespace e2e {

namespace {

constexpr uint8_t kIac = 0xFF, kSb = 0xFA, kSe = 0xF0;

void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// A loopback TCP connection: the client's end and the end the server accepted.
void Connect(int* client, int* accepted) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) Fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("listen");
    *client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*client < 0 || connect(*client, reinterpret_cast<sockaddr*>(&address), length) != 0)
        Fail("connect");
    *accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (*accepted < 0) Fail("accept");
    close(listener);
}

}  // namespace

BbsCaller::BbsCaller(Kind kind) : kind_(kind), screen_(25, 80) {
    switch (kind) {
        case Kind::kTelnetSocket:
            Connect(&caller_, &bbsSocket_);
            doorIn_ = doorOut_ = bbsSocket_;
            break;
        case Kind::kRawSocket: {
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) Fail("socketpair");
            caller_ = pair[0];
            bbsSocket_ = doorIn_ = doorOut_ = pair[1];
            break;
        }
        case Kind::kPty: {
            caller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (caller_ < 0 || grantpt(caller_) != 0 || unlockpt(caller_) != 0) Fail("pty");
            doorIn_ = doorOut_ = open(ptsname(caller_), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (doorIn_ < 0) Fail("pty slave");
            break;
        }
        case Kind::kPipes: {
            int keys[2], output[2];
            if (pipe2(keys, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) Fail("pipe");
            doorIn_ = keys[0];
            callerWrite_ = keys[1];
            caller_ = output[0];
            doorOut_ = output[1];
            break;
        }
    }
    fcntl(caller_, F_SETFL, fcntl(caller_, F_GETFL) | O_NONBLOCK);
}

BbsCaller::~BbsCaller() {
    if (doorIn_ != bbsSocket_) CloseFd(doorIn_);
    if (doorOut_ != bbsSocket_ && doorOut_ != doorIn_) CloseFd(doorOut_);
    CloseFd(bbsSocket_);
    CloseFd(caller_);
    CloseFd(callerWrite_);
}

void BbsCaller::HandTo(testsupport::ChildOptions& options, int handle, int stderrFd) {
    if (handle == 0) {
        options.stdinFd = doorIn_;
        options.stdoutFd = doorOut_;
        if (kind_ == Kind::kPty) {
            options.controllingTerminal = doorIn_;
            options.sessionLeader = true;
        }
    } else {
        options.fds.emplace_back(handle, doorIn_);
    }
    options.stderrFd = stderrFd >= 0 ? stderrFd : doorOut_;
}

void BbsCaller::DoorStarted() {
    if (kind_ == Kind::kPty || kind_ == Kind::kPipes) {
        CloseFd(doorIn_);
        CloseFd(doorOut_);
    }
}

void BbsCaller::Drain() {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(caller_, buffer, sizeof buffer);
        if (n > 0) {
            Take(std::string_view(buffer, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // nothing more now, the end, or EIO
    }
}

bool BbsCaller::WaitForText(std::string_view utf8, int timeoutMs, int exitFd) {
    int64_t deadline = testsupport::NowMs() + timeoutMs;
    for (;;) {
        Drain();
        if (screen_.Contains(utf8)) return true;
        int64_t left = deadline - testsupport::NowMs();
        if (left <= 0) return false;
        pollfd waits[2] = {{caller_, POLLIN, 0}, {exitFd, POLLIN, 0}};
        poll(waits, exitFd >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left, 100)));
        if (exitFd >= 0 && (waits[1].revents & POLLIN)) {
            Drain();
            return screen_.Contains(utf8);
        }
    }
}

bool BbsCaller::WaitForExit(int timeoutMs, int exitFd) {
    int64_t deadline = testsupport::NowMs() + timeoutMs;
    for (;;) {
        Drain();
        int64_t left = deadline - testsupport::NowMs();
        if (left <= 0) return false;
        pollfd waits[2] = {{caller_, POLLIN, 0}, {exitFd, POLLIN, 0}};
        poll(waits, 2, static_cast<int>(std::min<int64_t>(left, 100)));
        if (waits[1].revents & POLLIN) {
            Drain();
            return true;
        }
    }
}

void BbsCaller::Send(std::string_view bytes) {
    int fd = callerWrite_ >= 0 ? callerWrite_ : caller_;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

void BbsCaller::HangUp() {
    if (callerWrite_ >= 0) {
        CloseFd(callerWrite_);
        return;
    }
    Drain();
    CloseFd(caller_);
}

// A telnet client takes its commands out; the rest is the screen's.
void BbsCaller::Take(std::string_view bytes) {
    received_.append(bytes);
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        if (kind_ != Kind::kTelnetSocket) {
            TakeData(c);
            continue;
        }
        if (command_.empty()) {
            if (b == kIac) {
                command_ += c;
            } else {
                TakeData(c);
            }
            continue;
        }
        command_ += c;
        auto second = static_cast<uint8_t>(command_[1]);
        bool done = false;
        if (command_.size() == 2) {
            if (b == kIac) {
                TakeData(c);  // a doubled 0xFF
                command_.clear();
                continue;
            }
            done = b < 0xFB && b != kSb;  // a two-byte command
        } else if (second == kSb) {
            done = command_.size() >= 4 && b == kSe &&
                   static_cast<uint8_t>(command_[command_.size() - 2]) == kIac;
        } else {
            done = true;  // WILL, WONT, DO or DONT and the option
        }
        if (done) {
            commands_.push_back(command_);
            command_.clear();
        }
    }
}

void BbsCaller::TakeData(char c) {
    std::string out;
    if (c == '\f') {
        out = "\x1b[2J\x1b[H";
    } else if (static_cast<uint8_t>(c) < 0x80) {
        out = c;
    } else {
        pc::host::AppendUtf8(out, pc::host::Cp437ToUnicode(static_cast<uint8_t>(c)));
    }
    screen_.Feed(out);
}

}  // namespace e2e
