// A socket as a caller's line: one the BBS passes already connected (fd:N, which may also
// be a terminal), or one caller accepted on a TCP port (listen:HOST:PORT) for trying the
// door with a terminal program. Carrier is the connection.
//
// A socket a BBS passed gets the passed-socket side of telnet (TelnetFilter::Role::kPassed:
// no offers of its own; raw until the peer sends a whole telnet command, then answers,
// commands taken out, 0xFF doubled), which leaves a raw stream as it is. With ",telnet" the
// door is the telnet server and negotiates first: for a listener, or a socket nobody has
// spoken telnet on yet.
#pragma once

#include <memory>
#include <string>

#include "platform/host/line/HostLine.h"
#include "platform/host/line/LineTerminalMode.h"
#include "platform/host/line/TelnetStage.h"

namespace pc::host {

class LineSocket final : public HostLine {
  public:
    // What an inherited descriptor must be: anything two-way (fd:N), or the kind the drop
    // file said it is.
    enum class Required : uint8_t { kAny, kSocket, kTerminal };

    // The inherited descriptor fd, connected to the caller.
    static std::unique_ptr<LineSocket> Inherited(std::string setting, int fd, bool telnet,
                                                 Required required = Required::kAny);
    // A listener on host (empty: loopback) and port (0: any free one) that takes one caller.
    static std::unique_ptr<LineSocket> Listening(std::string setting, std::string host,
                                                 std::string port, bool telnet);
    ~LineSocket() override;

    // While listening: the address and port callers reach, e.g. "127.0.0.1:2323"; empty
    // before. Thread-safe (tests wait on it).
    std::string ListeningAt();

  protected:
    bool OpenHost(std::string* error) override;
    // The inherited descriptor, found without taking or changing it; a listener is not
    // tried.
    bool HostWouldOpen(std::string* error) const override;
    void CloseHost() override;
    void FinishOutput(uint64_t deadlineNanos) override;

  private:
    LineSocket(std::string setting, bool telnet);
    bool OpenInherited(std::string* error);
    bool AcceptCaller(std::string* error);

    int inheritedFd_ = -1;
    Required required_ = Required::kAny;
    bool listen_ = false;
    std::string host_;
    std::string port_;
    std::unique_ptr<TelnetStage> telnet_;
    LineTerminalMode mode_;
    // A connection this line accepted is its own to end; an inherited one stays the BBS's.
    bool owned_ = false;
    std::mutex listeningMutex_;
    std::string listeningAt_;
};

}  // namespace pc::host
