// Minimal programs the door's figures are set against.
#include "bench/Baselines.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace bench {

namespace {

int OpenRawTerminal(const std::string& path, int flags) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | flags);
    if (fd < 0) return -1;
    termios mode{};
    tcgetattr(fd, &mode);
    cfmakeraw(&mode);
    tcsetattr(fd, TCSANOW, &mode);
    return fd;
}

// Accepts one caller on 127.0.0.1:port, with Nagle off as the door's listener has it.
int AcceptOne(int port) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 1) != 0)
        return -1;
    int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (caller >= 0) setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return caller;
}

}  // namespace

int EchoMain(const std::string& line) {
    const std::string listen = "listen:127.0.0.1:";
    int fd = line.rfind(listen, 0) == 0 ? AcceptOne(std::stoi(line.substr(listen.size())))
                                        : OpenRawTerminal(line, 0);
    if (fd < 0) return 2;
    char ready = kBaselineReady;
    if (write(fd, &ready, 1) != 1) return 2;
    char byte;
    for (;;) {
        ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        if (write(fd, &byte, 1) != 1) return 0;
    }
}

int ReplayMain(const std::string& path, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int fd = OpenRawTerminal(path, 0);
    if (fd < 0) return 2;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return 2;
        done += static_cast<size_t>(put);
    }
    return 0;
}

int BusyMain(const std::string& path) {
    int fd = OpenRawTerminal(path, O_NONBLOCK);
    if (fd < 0) return 2;
    char ready = kBaselineReady;
    if (write(fd, &ready, 1) != 1) return 2;
    // As a DOS door's key wait: is a byte there, what time is it, again.
    for (;;) {
        char byte;
        if (read(fd, &byte, 1) == 1) return 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
    }
}

}  // namespace bench
