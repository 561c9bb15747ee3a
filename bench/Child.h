// The harness's side of a door run: a program started with its own environment and
// folder, a pseudo-terminal or TCP connection as the caller's line, and reads that wait
// for a text with a time limit.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct ChildLaunch {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;  // added to the harness's own
    std::string folder;                      // working directory; empty keeps ours
    std::string logPath;                     // standard error; empty for /dev/null
    // A terminal that becomes the program's controlling terminal and standard input and
    // output (and standard error without a log), as a BBS forks a native door on a
    // pseudo-terminal; empty for none.
    std::string terminal;
    // A connected socket the program inherits as descriptor 3, as a BBS passes its caller.
    int passed = -1;
    // The CPU the program runs on; -1 for any (not only the harness's).
    int cpu = -1;
};

// The descriptor number a passed socket has in the program.
constexpr int kPassedFd = 3;

// Starts the program; -1 when it cannot be started.
pid_t StartChild(const ChildLaunch& launch);
// Waits up to seconds for the child to end; its exit status, or -1 when it still runs.
int WaitChild(pid_t pid, double seconds);
// Ends the child (terminate, then kill after a grace) and reaps it.
void StopChild(pid_t pid);

// A pseudo-terminal pair: the slave is the caller's line the program opens by path; the
// harness keeps the slave open too, so the line never hangs up between programs.
class Pty {
  public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    bool Ok() const { return master_ >= 0 && slave_ >= 0; }
    int Master() const { return master_; }
    const std::string& SlavePath() const { return path_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// A free TCP port on 127.0.0.1 (it may be taken again before use; callers retry).
int FreePort();
// Connects to 127.0.0.1:port, retrying while nothing listens yet; -1 after seconds.
int ConnectLoopback(int port, double seconds);
// A connected loopback TCP pair with Nagle off on both ends; false when none could be had.
bool ConnectedPair(int* caller, int* door);
// Keeps the calling thread on one CPU; false when it cannot.
bool PinToCpu(int cpu);

// Reads fd into *seen until it holds needle; false at end of input or after seconds.
bool ReadUntil(int fd, const std::string& needle, double seconds, std::string* seen);
// Waits for the next byte on fd; the time it arrived (Now()), or -1 after seconds.
double WaitFirstByte(int fd, double seconds, std::string* seen);
// Reads whatever is there without waiting.
void Drain(int fd);
bool WriteAll(int fd, const std::string& bytes);

// A fresh folder holding a copy of every file of source; removed by RemoveFolder.
std::string CopyFolder(const std::string& source);
void RemoveFolder(const std::string& folder);

}  // namespace bench
