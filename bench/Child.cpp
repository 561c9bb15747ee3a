// Processes, lines and timed reads for the whole-process figures.
#include "bench/Child.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "bench/Proc.h"

namespace bench {

namespace {

int PidFd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

void PauseMillis(int ms) {
    timespec pause{0, static_cast<long>(ms) * 1000000L};
    nanosleep(&pause, nullptr);
}

}  // namespace

pid_t StartChild(const ChildLaunch& launch) {
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (launch.env.find(name) == launch.env.end()) envText.push_back(entry);
    }
    for (const auto& [name, value] : launch.env) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = launch.argv;
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid != 0) return pid;
    // A program without a CPU of its own (doorwatch beside a door) may run on any, not on
    // the harness's, which it would otherwise inherit.
    if (launch.cpu >= 0) {
        PinToCpu(launch.cpu);
    } else {
        cpu_set_t all;
        CPU_ZERO(&all);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
        sched_setaffinity(0, sizeof all, &all);
    }
    // A session of its own: the program has no controlling terminal, as under a BBS.
    setsid();
    int null = open("/dev/null", O_RDWR);
    int log = launch.logPath.empty()
                  ? null
                  : open(launch.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Opened without O_NOCTTY in a new session: it becomes the controlling terminal.
    int tty = launch.terminal.empty() ? -1 : open(launch.terminal.c_str(), O_RDWR);
    dup2(tty >= 0 ? tty : null, STDIN_FILENO);
    dup2(tty >= 0 ? tty : null, STDOUT_FILENO);
    int err = log >= 0 ? log : null;
    if (launch.logPath.empty() && tty >= 0) err = tty;
    dup2(err, STDERR_FILENO);
    // Last, as the descriptor it lands on may be one of those just used.
    if (launch.passed >= 0) dup2(launch.passed, kPassedFd);
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

int WaitChild(pid_t pid, double seconds) {
    int fd = PidFd(pid);
    double deadline = Now() + seconds;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (fd >= 0) close(fd);
            return status;
        }
        double left = deadline - Now();
        if (done < 0 || left <= 0) break;
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left * 1000) + 1);
        } else {
            PauseMillis(2);
        }
    }
    if (fd >= 0) close(fd);
    return -1;
}

void StopChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (WaitChild(pid, 3.0) != -1) return;
    kill(pid, SIGKILL);
    WaitChild(pid, 3.0);
}

Pty::Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        close(master_);
        master_ = -1;
        return;
    }
    path_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

Pty::~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
        port = ntohs(a.sin_port);
    }
    close(s);
    return port;
}

int ConnectLoopback(int port, double seconds) {
    double deadline = Now() + seconds;
    while (Now() < deadline) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            int on = 1;
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return s;
        }
        close(s);
        PauseMillis(1);
    }
    return -1;
}

bool ConnectedPair(int* caller, int* door) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bool ok = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) == 0;
    *caller = ok ? ConnectLoopback(ntohs(a.sin_port), 5) : -1;
    *door = *caller >= 0 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (listener >= 0) close(listener);
    if (*door < 0) {
        if (*caller >= 0) close(*caller);
        *caller = -1;
        return false;
    }
    int on = 1;
    setsockopt(*door, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

bool PinToCpu(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

bool ReadUntil(int fd, const std::string& needle, double seconds, std::string* seen) {
    double deadline = Now() + seconds;
    while (seen->find(needle) == std::string::npos) {
        double left = deadline - Now();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char chunk[4096];
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        seen->append(chunk, static_cast<size_t>(got));
    }
    return true;
}

double WaitFirstByte(int fd, double seconds, std::string* seen) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(seconds * 1000));
    double at = Now();
    if (ready <= 0) return -1;
    char chunk[4096];
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return -1;
    if (seen != nullptr) seen->append(chunk, static_cast<size_t>(got));
    return at;
}

void Drain(int fd) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
        char chunk[4096];
        if (read(fd, chunk, sizeof chunk) <= 0) return;
    }
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

std::string CopyFolder(const std::string& source) {
    char name[] = "/tmp/beckon-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) return "";
    std::error_code error;
    std::filesystem::copy(source, name, std::filesystem::copy_options::recursive, error);
    return error ? "" : name;
}

void RemoveFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

}  // namespace bench
