// Minimal programs the door's figures are set against.
#include "bench/Baselines.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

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
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0)
        return -1;
    int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (caller >= 0) setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return caller;
}

int OpenLine(const std::string& line) {
    const std::string listen = "listen:127.0.0.1:";
    return line.rfind(listen, 0) == 0 ? AcceptOne(std::stoi(line.substr(listen.size())))
                                      : OpenRawTerminal(line, 0);
}

void Signal(int eventFd) {
    uint64_t one = 1;
    ssize_t ignored = write(eventFd, &one, sizeof one);
    (void)ignored;
}

void Consume(int eventFd) {
    uint64_t count;
    ssize_t ignored = read(eventFd, &count, sizeof count);
    (void)ignored;
}

}  // namespace

int EchoMain(const std::string& line) {
    int fd = OpenLine(line);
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

int RelayMain(const std::string& line) {
    int fd = OpenLine(line);
    int toMain = eventfd(0, EFD_CLOEXEC);
    int toLine = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0 || toMain < 0 || toLine < 0) return 2;
    std::mutex lock;
    std::string received, toSend;
    char ready = kBaselineReady;
    if (write(fd, &ready, 1) != 1) return 2;
    std::thread lineThread([&] {
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {toLine, POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR) std::_Exit(0);
            if (p[0].revents != 0) {
                char chunk[256];
                ssize_t got = read(fd, chunk, sizeof chunk);
                if (got <= 0) std::_Exit(0);
                std::lock_guard<std::mutex> hold(lock);
                received.append(chunk, static_cast<size_t>(got));
                Signal(toMain);
            }
            if (p[1].revents != 0) {
                Consume(toLine);
                std::string out;
                {
                    std::lock_guard<std::mutex> hold(lock);
                    out.swap(toSend);
                }
                if (!out.empty() && write(fd, out.data(), out.size()) <= 0) std::_Exit(0);
            }
        }
    });
    for (;;) {
        Consume(toMain);
        std::lock_guard<std::mutex> hold(lock);
        toSend += received;
        received.clear();
        Signal(toLine);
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
