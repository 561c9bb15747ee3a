// One run of the door (or of the wait probe, or a baseline) on a caller's line: its own
// copy of the example node, the line, and what it has sent so far.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Child.h"

namespace bench {

// How the program gets its caller's line (the value DOORLIB_COM1 and %LINE% take):
//   kPty           a pseudo-terminal slave it opens by its path
//   kSocket        one TCP caller it accepts on a loopback port (listen:)
//   kForkedPty     a pseudo-terminal slave as its standard input, output and controlling
//                  terminal, as a BBS forks a native door (stdio)
//   kPassedSocket  a connected TCP socket it inherits, as a BBS passes its caller (fd:3)
enum class Wire { kPty, kSocket, kForkedPty, kPassedSocket };

struct Programs {
    std::string beckon;
    std::string probe;
    std::string floor;  // the C floor (bench/floor/line_floor.c)
    std::string doorwatch;
    std::string example;  // folder of the node the door runs in
};

class Session {
  public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Gives the next Start a sysop screen on a pseudo-terminal of its own (80 by 25).
    void WithSysopScreen() { wantScreen_ = true; }
    // Standard error on the caller's pseudo-terminal (kForkedPty), as a BBS that forks the
    // door leaves it, instead of a log file.
    void WithStandardErrorOnLine() { stderrOnLine_ = true; }
    // An environment setting for the next Start, on top of the line's.
    void WithEnv(const std::string& name, const std::string& value) { env_[name] = value; }
    // Every program started from here on runs on this CPU (-1: any).
    static void PinPrograms(int cpu) { programCpu_ = cpu; }
    // Starts argv with the example's files, the line on COM1 and no sysop screen; true
    // once ready appeared on the line. "%LINE%" in argv stands for the line's setting.
    bool Start(const Programs& programs, std::vector<std::string> argv, Wire wire,
               const std::string& ready, double seconds = 10);
    // Seconds from just before the program was started to ready on the line.
    double SecondsToReady() const { return secondsToReady_; }

    int Fd() const;
    // The sysop's terminal (-1 without a screen); its output is the harness's to drain.
    int SysopFd() const { return screen_ ? screen_->Master() : -1; }
    pid_t Pid() const { return pid_; }
    std::string& Seen() { return seen_; }
    const std::string& LinePath() const;
    // Waits for the program to end by itself; false (and stopped) when it does not.
    bool Finish(double seconds);
    void Stop();

  private:
    pid_t pid_ = -1;
    std::unique_ptr<Pty> pty_;
    std::unique_ptr<Pty> screen_;
    bool wantScreen_ = false;
    bool stderrOnLine_ = false;
    std::map<std::string, std::string> env_;
    int socket_ = -1;
    std::string folder_;
    std::string seen_;
    double secondsToReady_ = 0;
    static int programCpu_;
};

}  // namespace bench
