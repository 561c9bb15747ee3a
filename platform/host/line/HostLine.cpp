// Serving a host line: on the door's thread where it waits, or on a helper thread while
// the door's cannot. Either asks the wire for bytes only while the UART's receive FIFO has
// room, so a door that is slow to read leaves them in the kernel instead of losing them,
// and writes the transmit queue out as the host takes it. Nothing here runs on a timer
// while idle, except the slow modem-line poll of a device with modem wires and, on a
// helper, the short re-check while the FIFO is full and the program has not read it yet.
#include "platform/host/line/HostLine.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/Backends.h"
#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/Idle.h"
#include "platform/TextScreen.h"
#include "platform/host/console/BoundedOutput.h"
#include "platform/host/process/HostThread.h"
#include "platform/host/sys/Restarting.h"

namespace pc::host {

namespace {

// While the FIFO is full nothing tells this thread that the program read it; look again
// after this long, and less often the longer it stays full (a closed port is never read).
constexpr int kRoomRecheckMillis = 10;
constexpr int kRoomRecheckLongestMillis = 500;
// DCD and CTS of a real serial port are sampled this often (TIOCMIWAIT would need a thread
// of its own that cannot be woken for release).
constexpr int kModemPollMillis = 200;
// Protocol answers owed to a peer that does not read are capped by not reading from it.
constexpr size_t kWireBacklogLimit = 64 * 1024;
// Without a private non-blocking descriptor, a write after POLLOUT stays this small.
constexpr size_t kBlockingWriteChunk = 256;
constexpr size_t kWireChunk = 256;

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

CallerCharsetSetting charsetForLines = CallerCharsetSetting::kCp437;
std::string charsetErrorForLines;
EventLoop* loopForLines = nullptr;
std::atomic<bool> anyOpened{false};

}  // namespace

void HostLine::UseCallerCharsetForLines(CallerCharsetSetting setting, std::string error) {
    charsetForLines = setting;
    charsetErrorForLines = std::move(error);
}

const std::string& HostLine::CallerCharsetErrorForLines() {
    return charsetErrorForLines;
}

void HostLine::ServeLinesIn(EventLoop* loop) {
    loopForLines = loop;
}

bool HostLine::AnyOpened() {
    return anyOpened.load(std::memory_order_acquire);
}

HostLine::HostLine(std::string setting) : setting_(std::move(setting)), loop_(loopForLines) {
    charset_.Charset().Use(charsetForLines);
}

HostLine::~HostLine() {
    StopThread();
}

void HostLine::UseDescriptors(const LineDescriptor& in, const LineDescriptor& out) {
    in_ = in;
    out_ = out;
}

void HostLine::Open() {
    if (opened_ || released_) return;
    for (int i = 0; i < 4; ++i) {
        if (pc::AttachedLine(i) == this) port_ = i;
    }
    // A line is only of use with the character set its caller's terminal takes.
    if (!charsetErrorForLines.empty()) HaltLineUnusable(port_, setting_, charsetErrorForLines);
    std::string error;
    if (!OpenHost(&error)) HaltLineUnusable(port_, setting_, error);
    if (charset_.Charset().Translates()) stages_.Add(&charset_);

    ModemLines lines;
    hasModemLines_ = ReadModemLines(&lines);
    if (hasModemLines_) {
        cts_ = lines.cts;
        dsr_ = lines.dsr;
        dcd_ = lines.dcd;
        ri_ = lines.ri;
    }
    opened_ = true;
    anyOpened.store(true, std::memory_order_release);
    if (loop_ != nullptr) {
        loop_->Add(this, EventLoop::Served::kInEveryWait);
        inLoop_ = true;
    }
    // The UART learns the modem lines as they were found at open.
    pc::UartLineChanged(port_);
    if (loop_ == nullptr) helperForGood_ = true;
    // A protocol's negotiation goes out as soon as the line is up.
    // No other thread serves the line yet, so the lock is free; taken without waiting, as
    // the door's thread may hold the interrupt flag here (ComOpen raises DTR with
    // interrupts off).
    bool backlog = false;
    {
        std::unique_lock<std::mutex> service(serviceMutex_, std::try_to_lock);
        stages_.Start(StageWire());
        if (!helperForGood_) backlog = WriteNow();
    }
    if (backlog || helperForGood_) StartHelper();
}

bool HostLine::TransmitRoom() {
    return TransmitSpace() > 0;
}

size_t HostLine::TransmitSpace() {
    // Transmit drops what there is no room for once nobody is there to hold it up.
    if (outputEnded_.load(std::memory_order_acquire)) return kAnySpace;
    if (abandoned_.load(std::memory_order_acquire)) return kAnySpace;
    return queue_.Space();
}

void HostLine::Transmit(uint8_t byte) {
    TransmitBytes(&byte, 1);
}

// The first burst after the door waited goes straight to the wire, so an answer starts at
// once; what follows it is queued until the program waits again (Flush, or its sleep) and
// goes out in one write. A full queue holds the UART's transmitter, and the door waits for
// room, which serves the line.
void HostLine::TransmitBytes(const uint8_t* bytes, size_t count) {
    // The caller is gone: what the door still says goes nowhere, at once.
    if (outputEnded_.load(std::memory_order_acquire)) return;
    bool first = queue_.Put(bytes, count);
    if (first && !answering_ && OnDoorThread()) WriteAtOnce();
}

// Under the port bus's transmit lock, perhaps with interrupts off: a write that the wire
// takes or refuses at once, nothing that waits or starts a thread (what stays is sent
// when the door waits).
void HostLine::WriteAtOnce() {
    answering_ = true;
    if (!opened_ || released_ || loop_ == nullptr || out_.blocking) return;
    if (helperRunning_.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> service(serviceMutex_, std::try_to_lock);
    if (!service.owns_lock() || helperRunning_.load(std::memory_order_acquire)) return;
    if (!outputEnded_.load(std::memory_order_acquire)) WriteWire(false);
}

// The program waits: what it sent goes on the wire now, as far as the wire takes it; what
// the wire would not take is the helper's to send.
void HostLine::Flush() {
    if (!opened_ || released_) return;
    if (helperRunning_.load(std::memory_order_acquire)) {
        // A helper that waits for the wire sends this too when the wire takes it; waking
        // it at every tick of a door waiting for room would double the door's wake-ups.
        if (queue_.Count() > 0 && !helperWaitsForWire_.load()) Wake();
        return;
    }
    if (loop_ == nullptr) return;
    assert(OnDoorThread() && "the program waits on the door's thread");
    bool backlog;
    {
        std::unique_lock<std::mutex> service(serviceMutex_, std::try_to_lock);
        // A helper handing the line back holds it a moment; the door's sleep comes next.
        if (!service.owns_lock() || helperRunning_.load(std::memory_order_acquire)) return;
        backlog = ServeNow(nullptr);
    }
    if (backlog) StartHelper();
}

int HostLine::Descriptors(pollfd* fds, int room) {
    doorWaitMillis_ = -1;
    assert(OnDoorThread() && "the door's loop asks on its own thread");
    if (!opened_ || released_ || room < 1) return 0;
    if (helperRunning_.load(std::memory_order_acquire)) return 0;
    std::unique_lock<std::mutex> service(serviceMutex_, std::try_to_lock);
    if (!service.owns_lock() || helperRunning_.load(std::memory_order_acquire)) {
        // A helper handing the line back: look again in a moment.
        doorWaitMillis_ = 1;
        return 0;
    }
    Wants wants;
    bool backlog = ServeNow(&wants);
    if (backlog) {
        service.unlock();
        StartHelper();
        if (helperRunning_.load(std::memory_order_acquire)) return 0;
        // No thread to be had: the door's own sleep waits for the wire to take the rest.
    }
    doorWaitMillis_ = wants.millis;
    // Two descriptors of their own, but room for one: the backlog waits for the next tick.
    if (in_.fd != out_.fd && room < 2) backlog = false;
    if (backlog) return PollFor(fds, wants, true);
    if (!wants.read && !wants.hangUp) return 0;
    fds[0] = {in_.fd, InputEvents(wants), 0};
    return 1;
}

// What the input's entry asks for: its bytes, or, while the UART holds back, only a hang-up
// (POLLHUP and POLLERR come unasked; a socket's peer closing shows as POLLRDHUP). Input the
// line will not take is never asked for, so it cannot keep a wait from waiting.
short HostLine::InputEvents(const Wants& wants) const {
    if (wants.read) return POLLIN;
    return wants.hangUp && in_.socket ? POLLRDHUP : 0;
}

// One entry when input and output share a descriptor, else input then output; one not
// waited for is -1, which poll passes over.
int HostLine::PollFor(pollfd* fds, const Wants& wants, bool write) const {
    bool input = wants.read || wants.hangUp;
    if (in_.fd == out_.fd) {
        short events = static_cast<short>(InputEvents(wants) | (write ? POLLOUT : 0));
        fds[0] = {input || write ? in_.fd : -1, events, 0};
        return 1;
    }
    fds[0] = {input ? in_.fd : -1, InputEvents(wants), 0};
    fds[1] = {write ? out_.fd : -1, POLLOUT, 0};
    return 2;
}

// What the wait found on the input's entry (asked is what the entry asked for): bytes to
// read, or, where none were asked for, a hang-up. While the UART holds back, what is left on
// the wire may never be read, so the door learns of the hang-up at once, as the loss of
// carrier; otherwise reading goes on, and the end of input comes after what was sent
// before it. Service lock held.
void HostLine::TakeInputEvents(short asked, short found) {
    constexpr short kInputEvents = POLLIN | POLLHUP | POLLERR | POLLNVAL;
    constexpr short kHangUpEvents = POLLHUP | POLLRDHUP | POLLERR | POLLNVAL;
    if (asked & POLLIN) {
        if (found & kInputEvents) ReadWire();
    } else if ((found & kHangUpEvents) && !inputEnded_ && pc::UartReceiveHeld(port_)) {
        EndInput();
    }
}

// What the door's thread does without waiting: held bytes into the UART, what came while
// the door was busy (a protocol's answers to it go out before the door's output, as they
// would have had the door been waiting), then the door's output as far as the wire takes
// it. True when some output had to stay. Service lock held.
bool HostLine::ServeNow(Wants* wantsOut) {
    answering_ = false;
    Wants wants = Prepare(false);
    if (wants.read && (!in_.blocking || Readable(in_.fd))) {
        ReadWire();
        wants = Prepare(false);
    }
    if (wantsOut != nullptr) *wantsOut = wants;
    return WriteNow();
}

int HostLine::MillisToWait() {
    return doorWaitMillis_;
}

void HostLine::Serve(const pollfd* fds, int count) {
    assert(OnDoorThread() && "the door's loop serves on its own thread");
    if (count < 1) return;
    bool backlog;
    {
        std::unique_lock<std::mutex> service(serviceMutex_, std::try_to_lock);
        if (!service.owns_lock() || helperRunning_.load(std::memory_order_acquire)) return;
        if (fds[0].fd == in_.fd) TakeInputEvents(fds[0].events, fds[0].revents);
        // Answers the protocol owes the caller go at once; so does what the wire now takes.
        backlog = WriteNow();
    }
    if (backlog) StartHelper();
}

bool HostLine::OnDoorThread() const {
    return loop_ != nullptr && loop_->OnLoopThread();
}

// Held bytes into the UART, the character-set probe and the modem lines, none of which
// waits; then what the wait is for. Service lock held.
HostLine::Wants HostLine::Prepare(bool helper) {
    if (!held_.empty()) Deliver(nullptr, 0);
    DeliverStagesHeld();
    TickStages();
    uint64_t now = NowMillis();
    Wants wants;
    auto limit = [&wants](int64_t millis) {
        if (millis < 0) return;
        wants.millis =
            SoonerMillis(wants.millis, static_cast<int>(std::min<int64_t>(millis, INT32_MAX)));
    };
    if (hasModemLines_) {
        if (now >= nextModemPollMillis_) {
            PollModemLines();
            nextModemPollMillis_ = now + kModemPollMillis;
        }
        limit(static_cast<int64_t>(nextModemPollMillis_ - now));
    }
    limit(stages_.MillisToWait(now));
    size_t room = inputEnded_ ? 0 : pc::UartReceiveRoom(port_);
    wants.read = !inputEnded_ && room > 0 && held_.empty() && stages_.TakeInput() &&
                 wireOut_.size() - wireOutSent_ < kWireBacklogLimit;
    // Input the UART holds back may stay on the wire for good: only then is a hang-up
    // watched for without reading. Else what was sent before it comes first, up to the end.
    wants.hangUp = !inputEnded_ && !wants.read && room == 0 && pc::UartReceiveHeld(port_);
    wants.write = !outputEnded_.load(std::memory_order_acquire) && OutputPending();
    // Nothing tells a helper that the program read a full FIFO: it looks again after a
    // while, less often the longer it stays full (a closed port is never read). The
    // door's thread finds the room anew at each of its sleeps.
    if (helper && !inputEnded_ && room == 0) {
        roomRecheckMillis_ = roomRecheckMillis_ == 0
                                 ? kRoomRecheckMillis
                                 : std::min(roomRecheckMillis_ * 2, kRoomRecheckLongestMillis);
        limit(roomRecheckMillis_);
    } else {
        roomRecheckMillis_ = 0;
    }
    return wants;
}

// After the wait: what the wire gave, and what it now takes. Service lock held.
void HostLine::AfterWait(const pollfd& input, bool writable) {
    TakeInputEvents(input.events, input.revents);
    if (!outputEnded_.load(std::memory_order_acquire)) WriteWire(writable);
}

// Without a private non-blocking description, the wire is written only when poll says it
// takes a little. Service lock held.
bool HostLine::WriteNow() {
    if (outputEnded_.load(std::memory_order_acquire) || !OutputPending()) return false;
    if (!out_.blocking) {
        WriteWire(false);
    } else {
        for (int pass = 0; pass < 64 && OutputPending(); ++pass) {
            pollfd p{out_.fd, POLLOUT, 0};
            if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLOUT | POLLHUP | POLLERR))) break;
            WriteWire(true);
        }
    }
    return Backlogged();
}

// Output the wire has not taken yet. Service lock held.
bool HostLine::Backlogged() {
    return !outputEnded_.load(std::memory_order_acquire) && OutputPending();
}

// The door's thread only.
void HostLine::StartHelper() {
    if (helperRunning_.load(std::memory_order_acquire) || released_) return;
    if (!helperForGood_ && helperRetryMillis_ != 0 && NowMillis() < helperRetryMillis_) return;
    // One that ended by itself is joined first; it has nothing left to do.
    if (helper_.joinable()) helper_.join();
    // Only a helper waits on it: a line its door's thread serves needs none.
    wake_.Open();
    helperStop_.store(false, std::memory_order_release);
    helperRunning_.store(true, std::memory_order_release);
    try {
        helper_ = StartHostThread([this] { HelperRun(); });
    } catch (const std::system_error&) {
        // Out of threads (a process limit, or memory for a stack): the session goes on with
        // the door's thread serving the backlog in its sleeps, which is slower only while a
        // caller does not read. Without the host's sleeps nothing else would serve the line.
        helperRunning_.store(false, std::memory_order_release);
        if (helperForGood_) throw;
        helperRetryMillis_ = NowMillis() + kHelperRetryMillis;
    }
}

// The door's thread only.
void HostLine::StopHelper() {
    if (!helper_.joinable()) return;
    helperStop_.store(true, std::memory_order_release);
    Wake();
    helper_.join();
}

void HostLine::StopThread() {
    StopHelper();
    if (inLoop_) {
        loop_->Remove(this);
        inLoop_ = false;
    }
}

void HostLine::Release() {
    if (released_) return;
    released_ = true;
    if (!opened_) return;
    uint64_t deadline = MonotonicNanos() + static_cast<uint64_t>(kReleaseMillis) * 1000000ull;
    StopThread();
    DrainForRelease(deadline);
    if (!outputEnded_.load()) FinishOutput(deadline);
    CloseHost();
}

// The door's last words reach the wire, as long as it takes them within the time.
void HostLine::DrainForRelease(uint64_t deadlineNanos) {
    std::lock_guard<std::mutex> service(serviceMutex_);
    bool writable = false;
    for (;;) {
        if (outputEnded_.load(std::memory_order_acquire)) return;
        if (!out_.blocking || writable) WriteWire(writable);
        if (!OutputPending()) return;
        uint64_t now = MonotonicNanos();
        if (now >= deadlineNanos) return;
        pollfd p{out_.fd, POLLOUT, 0};
        int millis = static_cast<int>((deadlineNanos - now) / 1000000 + 1);
        int ready = poll(&p, 1, millis);
        if (ready < 0 && errno != EINTR) return;
        writable = ready > 0 && (p.revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL));
    }
}

ModemLines HostLine::Modem() {
    ModemLines lines;
    lines.cts = cts_.load(std::memory_order_acquire);
    lines.dsr = dsr_.load(std::memory_order_acquire);
    lines.dcd = dcd_.load(std::memory_order_acquire) &&
                !carrierGone_.load(std::memory_order_acquire) &&
                !abandoned_.load(std::memory_order_acquire);
    lines.ri = ri_.load(std::memory_order_acquire);
    return lines;
}

void HostLine::Abandon() {
    abandoned_.store(true, std::memory_order_release);
}

void HostLine::FindCharset() {
    charset_.Charset().Want();
    // The door's next sleep starts the probe; a helper is told.
    if (helperRunning_.load(std::memory_order_acquire)) Wake();
}

bool HostLine::CharsetKnown() {
    return !opened_ || charset_.Charset().Known();
}

const char* HostLine::CharsetName() {
    return charset_.Charset().Name();
}

void HostLine::Wake() {
    wake_.Signal();
}

// Serves the line while the door's thread cannot, and hands it back once the wire has
// taken everything (and a little longer); under a program whose sleeps are not the host
// clock's, until the line is released.
void HostLine::HelperRun() {
    uint64_t clearSince = 0;
    std::unique_lock<std::mutex> service(serviceMutex_);
    while (!helperStop_.load(std::memory_order_acquire)) {
        // Cleared before the look at the queue, set after: output queued in between is
        // either seen here or wakes this thread (Flush).
        helperWaitsForWire_.store(false);
        Wants wants = Prepare(true);
        helperWaitsForWire_.store(wants.write);
        if (!helperForGood_) {
            uint64_t now = NowMillis();
            if (wants.write) {
                clearSince = 0;
            } else {
                if (clearSince == 0) clearSince = now;
                int64_t left = static_cast<int64_t>(clearSince + kHelperLingerMillis) -
                               static_cast<int64_t>(now);
                if (left <= 0) break;
                wants.millis = SoonerMillis(wants.millis, static_cast<int>(left));
            }
        }
        pollfd fds[3] = {};
        fds[0] = {wake_.Fd(), POLLIN, 0};
        auto count = static_cast<nfds_t>(1 + PollFor(fds + 1, wants, wants.write));
        const pollfd* inPoll = &fds[1];
        const pollfd* outPoll = count == 2 ? &fds[1] : &fds[2];
        service.unlock();
        int ready = poll(fds, count, wants.millis);
        service.lock();
        if (ready < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) wake_.Drain();
        if (helperStop_.load(std::memory_order_acquire)) break;

        constexpr short kOutputEvents = POLLOUT | POLLHUP | POLLERR | POLLNVAL;
        AfterWait(*inPoll, wants.write && (outPoll->revents & kOutputEvents));
    }
    helperRunning_.store(false, std::memory_order_release);
    service.unlock();
    // The door's thread may be asleep without the line's descriptors: it takes them again.
    pc::IdleWake();
}

bool HostLine::OutputPending() {
    return wireOutSent_ < wireOut_.size() || (queue_.Count() > 0 && !stages_.HoldOutput());
}

void HostLine::ReadWire() {
    // A bounded number of reads per wake, so a fast sender cannot starve the writes.
    for (int pass = 0;
         pass < 64 && !inputEnded_ && held_.empty() && stages_.Holding(*this) == stages_.Count();
         ++pass) {
        size_t room = pc::UartReceiveRoom(port_);
        if (room == 0) return;
        uint8_t wire[kWireChunk];
        size_t want = std::min(room, sizeof wire);
        ssize_t got = Restarting([&] {
            return in_.socket ? recv(in_.fd, wire, want, MSG_DONTWAIT) : read(in_.fd, wire, want);
        });
        if (got > 0) {
            FromStages(stages_.Decode(0, wire, static_cast<size_t>(got), NowMillis(), StageWire()));
            // Less than asked for: the wire has nothing more now (a read more would only
            // say so).
            if (in_.blocking || static_cast<size_t>(got) < want) return;
            continue;
        }
        if (got < 0 && WouldBlock(errno)) return;
        // End of input, a closed socket, EIO from a terminal whose other side went away.
        EndInput();
        return;
    }
}

// Only as many bytes are read as the FIFO had room for, and no reading or decoding is
// done while held_ holds anything, so it holds at most one decoded buffer: what a UART
// took less of than it offered, what a protocol had kept for later, or what the caller
// sent while the character-set probe ran (at most CallerCharset::kMostHeld).
void HostLine::Deliver(const uint8_t* data, size_t count) {
    if (!held_.empty()) {
        size_t took = pc::UartReceive(port_, held_.data(), held_.size());
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(took));
        if (!held_.empty()) {
            held_.insert(held_.end(), data, data + count);
            return;
        }
    }
    size_t done = 0;
    while (done < count) {
        size_t took = pc::UartReceive(port_, data + done, count - done);
        if (took == 0) break;
        done += took;
    }
    if (done < count) held_.insert(held_.end(), data + done, data + count);
}

// What a stage decoded earlier and kept, for as long as the UART takes it.
void HostLine::DeliverStagesHeld() {
    while (held_.empty()) {
        size_t holding = stages_.Holding(*this);
        if (holding == stages_.Count()) return;
        LineStages::Passed passed = stages_.Decode(holding, nullptr, 0, NowMillis(), StageWire());
        FromStages(passed);
        if (passed.given == 0) return;
    }
}

// What the stages do without a byte from the wire (the probe, its time-out).
void HostLine::TickStages() {
    for (size_t i = 0; i < stages_.Count(); ++i) FromStages(stages_.Tick(i, *this, StageWire()));
}

void HostLine::FromStages(const LineStages::Passed& passed) {
    if (passed.count > 0) Deliver(passed.bytes, passed.count);
    // The door may be waiting to draw its first screen.
    if (passed.events & LineStage::kSettled) pc::IdleWake();
}

// The stages' bytes for the wire join the line's, which the wire has taken up to
// wireOutSent_. Service lock held.
LineStages::Wire HostLine::StageWire() {
    return {&wireOut_, wireOutSent_, outputEnded_.load(std::memory_order_acquire)};
}

uint64_t HostLine::NowMillis() {
    return MonotonicNanos() / 1000000;
}

bool HostLine::OutputWaiting() {
    return queue_.Count() > 0;
}

bool HostLine::WireHoldsMore() {
    int count = 0;
    return ioctl(in_.fd, FIONREAD, &count) == 0 && count > 0;
}

bool HostLine::WriteWire(bool writable) {
    for (;;) {
        if (wireOutSent_ == wireOut_.size()) {
            wireOut_.clear();
            wireOutSent_ = 0;
            if (stages_.HoldOutput()) return true;
            uint8_t chunk[1024];
            size_t taken = TakeQueued(chunk, sizeof chunk);
            if (taken == 0) return true;
            stages_.Encode(chunk, taken, StageWire());
            continue;
        }
        if (out_.blocking && !writable) return false;
        const uint8_t* start = wireOut_.data() + wireOutSent_;
        size_t length = wireOut_.size() - wireOutSent_;
        if (out_.blocking) length = std::min(length, kBlockingWriteChunk);
        ssize_t put = Restarting([&] {
            return out_.socket ? send(out_.fd, start, length, MSG_DONTWAIT | MSG_NOSIGNAL)
                               : write(out_.fd, start, length);
        });
        if (put > 0) {
            wireOutSent_ += static_cast<size_t>(put);
            if (out_.blocking) writable = false;
            continue;
        }
        if (put < 0 && WouldBlock(errno)) return false;
        EndOutput();
        return true;
    }
}

size_t HostLine::TakeQueued(uint8_t* chunk, size_t size) {
    bool roomNews = false;
    size_t taken = queue_.Take(chunk, size, &roomNews);
    // Outside the queue's lock: the UART side may hold the interrupt lock while it queues.
    if (roomNews) pc::UartLineChanged(port_);
    return taken;
}

void HostLine::PollModemLines() {
    ModemLines lines;
    if (!ReadModemLines(&lines)) return;
    bool changed = cts_.exchange(lines.cts) != lines.cts;
    changed |= dsr_.exchange(lines.dsr) != lines.dsr;
    changed |= dcd_.exchange(lines.dcd) != lines.dcd;
    changed |= ri_.exchange(lines.ri) != lines.ri;
    if (changed) pc::UartLineChanged(port_);
}

void HostLine::EndInput() {
    inputEnded_ = true;
    LoseCarrier();
}

// A write that fails (the peer closed, the terminal hung up) is a hang-up too; what is
// queued and what the door still sends are dropped, so the door never waits on a line
// that is gone.
void HostLine::EndOutput() {
    outputEnded_.store(true, std::memory_order_release);
    queue_.Drop();
    wireOut_.clear();
    wireOutSent_ = 0;
    pc::UartLineChanged(port_);
    LoseCarrier();
}

void HostLine::LoseCarrier() {
    if (!carrierGone_.exchange(true)) pc::UartLineChanged(port_);
}

void HaltLineUnusable(int portIndex, const std::string& setting, const std::string& reason) {
    std::string message = "\xFE ERROR: Unable to open COM" + std::to_string(portIndex + 1) +
                          " line '" + setting + "': " + reason;
    const Text shown = Text(std::string_view(message));
    // The session log has the message from here; the console shows it.
    pc::NoteHaltMessage({shown});
    pc::ConsoleWriteChar(7);
    pc::ConsoleWriteChar(7);
    pc::ConsoleWriteLn(shown);
    pc::DosHalt(0);
}

}  // namespace pc::host
