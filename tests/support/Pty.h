// A pseudo-terminal pair for end-to-end tests: the slave is what a program runs on, the
// master is the test's side of the wire.
//
//   PtyPair pty(25, 80);
//   ChildOptions o; o.controllingTerminal = pty.Slave(); ...   // see ChildProcess.h
//   pty.CloseSlave();            // once the child holds it, so its end is seen as EIO
//   termios before = pty.Mode(); ... EXPECT_TRUE(SameTerminalMode(before, pty.Mode()));
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

namespace testsupport {

class PtyPair {
  public:
    // Opens a pair in the ordinary cooked mode of a login terminal, sized rows x columns.
    explicit PtyPair(int rows = 25, int columns = 80);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int Master() const { return master_; }
    int Slave() const { return slave_; }  // -1 once closed
    const std::string& SlavePath() const { return slavePath_; }
    void CloseSlave();
    // The test's side goes, as when a terminal window is closed: the slave is hung up.
    void CloseMaster();

    // The terminal's current mode (read through the master, so it works after CloseSlave).
    termios Mode() const;
    void Resize(int rows, int columns);

    // Writes all bytes to the master (what a user types). False when the pty is gone.
    bool Write(std::string_view bytes);

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// The parts of two modes a program changes (flags and control characters).
bool SameTerminalMode(const termios& a, const termios& b);
// The flags of a mode, for failure messages.
std::string DescribeTerminalMode(const termios& mode);

}  // namespace testsupport
