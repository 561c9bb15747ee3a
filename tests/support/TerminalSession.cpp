// Pseudo-terminal plus virtual terminal, read with time-outs.
#include "tests/support/TerminalSession.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/Clock.h"

namespace testsupport {

TerminalSession::TerminalSession(int rows, int columns)
    : pty_(rows, columns), screen_(rows, columns) {
    screen_.SetAnswerSink([this](std::string_view answer) { pty_.Write(answer); });
}

bool TerminalSession::Pump(int timeoutMs) {
    if (closed_) return false;
    pollfd fds[2] = {{pty_.Master(), POLLIN, 0}, {alsoWatch_, POLLIN, 0}};
    int r = poll(fds, 2, timeoutMs);
    if (r <= 0) return true;
    bool readSome = false;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(pty_.Master(), buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<size_t>(n));
            screen_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
            readSome = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        // EIO: every slave descriptor is closed.
        if (!readSome) closed_ = true;
        break;
    }
    return !closed_;
}

bool TerminalSession::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        if (!Pump(static_cast<int>(left))) return condition();
        // A watched descriptor that is readable (a child ended) would make poll return at
        // once; look at the condition and read what is left, but do not spin on it.
        if (alsoWatch_ >= 0) {
            pollfd p{alsoWatch_, POLLIN, 0};
            if (poll(&p, 1, 0) > 0) {
                Pump(50);
                return condition();
            }
        }
    }
}

bool TerminalSession::WaitForText(std::string_view utf8, int timeoutMs) {
    return WaitFor([&] { return screen_.Contains(utf8); }, timeoutMs);
}

bool TerminalSession::WaitForOutput(std::string_view bytes, int timeoutMs) {
    return WaitFor([&] { return output_.find(bytes) != std::string::npos; }, timeoutMs);
}

void TerminalSession::Settle(int quietMs, int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    while (NowMs() < deadline) {
        size_t before = output_.size();
        if (!Pump(quietMs)) return;
        if (output_.size() == before) return;
    }
}

void TerminalSession::Resize(int rows, int columns) {
    Pump(0);  // what was drawn at the old size lands at the old size
    screen_.Resize(rows, columns);
    pty_.Resize(rows, columns);
}

void TerminalSession::Send(std::string_view bytes) {
    pty_.Write(bytes);
}

}  // namespace testsupport
