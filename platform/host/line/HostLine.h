// A caller's line on the host, what every kind shares: the door's own thread serves it
// wherever it waits (the line is a wait source of the door's event loop, in which both the
// idle sleep and the shell's wait wait): it moves received bytes into the UART only while
// its FIFO has room (the rest wait in the kernel), so the interrupt handler runs inline on
// it as a PC's CPU takes an interrupt while it waits; and it writes the transmit queue out
// when the door waits, as far as the wire takes it. A helper thread serves the line only
// while the door's thread cannot: output the wire would not take (a caller who stopped
// reading) until it is gone, or for good under a program without the door's loop (the fuzz
// targets). One lock, the service lock, goes with serving, so only one thread at a time
// does it. Between the wire and the UART sit the line's stages (a wire protocol, the
// caller's character set). The kinds of line (a terminal device, standard I/O, a socket)
// supply opening, closing and their wire protocol.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Line.h"
#include "platform/host/clock/EventLoop.h"
#include "platform/host/clock/MonotonicClock.h"
#include "platform/host/clock/WaitSource.h"
#include "platform/host/clock/WakeEvent.h"
#include "platform/host/line/CallerCharset.h"
#include "platform/host/line/CharsetStage.h"
#include "platform/host/line/LineDescriptor.h"
#include "platform/host/line/LineStage.h"
#include "platform/host/line/LineStages.h"
#include "platform/host/line/TransmitQueue.h"

namespace pc::host {

class HostLine : public pc::Line, public WaitSource, private LineStage::Surroundings {
  public:
    static constexpr size_t kAnySpace = static_cast<size_t>(-1);
    // How long Release lets queued output reach the caller.
    static constexpr int kReleaseMillis = 2000;
    // How long a helper thread stays once the wire took everything, so a caller who reads
    // in fits and starts does not get a new thread for every screen.
    static constexpr int kHelperLingerMillis = 200;
    // After no helper thread could be started, how long the door's thread serves a backlog
    // alone before it asks for one again.
    static constexpr int kHelperRetryMillis = 1000;

    // setting is the DOORLIB_COMn value the line was built from, for messages.
    explicit HostLine(std::string setting);
    ~HostLine() override;

    void Open() override;
    // A character set of the caller's that is not understood first, then the host side's.
    bool WouldOpen(std::string* error) override {
        if (!CallerCharsetErrorForLines().empty()) {
            *error = CallerCharsetErrorForLines();
            return false;
        }
        return HostWouldOpen(error);
    }
    bool TransmitRoom() override;
    void Transmit(uint8_t byte) override;
    size_t TransmitSpace() override;
    void TransmitBytes(const uint8_t* bytes, size_t count) override;
    void Flush() override;
    ModemLines Modem() override;
    void Release() override;
    void Abandon() override;
    void FindCharset() override;
    bool CharsetKnown() override;
    const char* CharsetName() override;

    // The door's thread, in each wait of its loop (its sleeps and the shell's wait):
    // Descriptors first does what needs no waiting (bytes held for the UART, the door's
    // output, the character-set probe, the modem lines), then asks for the line's input;
    // Serve reads it into the UART. Both leave the line to the helper while one serves it.
    int Descriptors(pollfd* fds, int room) override;
    int MillisToWait() override;
    void Serve(const pollfd* fds, int count) override;

    // A helper thread serves the line now.
    bool HelperServing() const { return helperRunning_.load(std::memory_order_acquire); }

    // The caller's character set of every line built from now on (-CHARSET, else
    // DOORLIB_CALLER_CHARSET); with an error, such a line cannot be opened and says why.
    static void UseCallerCharsetForLines(CallerCharsetSetting setting, std::string error);
    // That error: empty when a line can be opened for the caller's character set.
    static const std::string& CallerCharsetErrorForLines();
    // The loop whose waits serve every line built from now on (the door's); without one, a
    // helper thread serves a line for good.
    static void ServeLinesIn(EventLoop* loop);
    // Some caller's line has been opened: from then on the caller may read standard error
    // too. Thread-safe.
    static bool AnyOpened();
    // This line's caller's character set; before Open.
    void UseCallerCharset(CallerCharsetSetting setting) { charset_.Charset().Use(setting); }

    const std::string& Spec() const { return setting_; }

  protected:
    // Connects the host side and hands over its descriptors with UseDescriptors, and its
    // wire protocol, if any, with AddStage; false, with *error saying why, when it cannot.
    virtual bool OpenHost(std::string* error) = 0;
    // Whether OpenHost would take what the line was given, found without taking or
    // changing it; false with *error as OpenHost would give it.
    virtual bool HostWouldOpen(std::string* error) const {
        (void)error;
        return true;
    }
    // Gives back what OpenHost took and changed; runs once, after serving has ended.
    virtual void CloseHost() = 0;
    // The modem status of a device with modem wires; false for a line without them.
    // Runs on the thread serving the line (and once in Open).
    virtual bool ReadModemLines(ModemLines* lines) {
        (void)lines;
        return false;
    }
    // Queued output has been written (or the time is up): let the other end know the
    // line is done, waiting at most until deadline (CLOCK_MONOTONIC nanoseconds).
    virtual void FinishOutput(uint64_t deadlineNanos) { (void)deadlineNanos; }

    // in and out may be the same descriptor. The line closes them in CloseHost.
    void UseDescriptors(const LineDescriptor& in, const LineDescriptor& out);
    LineDescriptor& InputDescriptor() { return in_; }
    LineDescriptor& OutputDescriptor() { return out_; }
    // The next stage between the wire and the UART, from the wire inward; in OpenHost. The
    // caller's character set comes after the ones added there. The line does not own it.
    void AddStage(LineStage* stage) { stages_.Add(stage); }
    // Stops the helper thread if it runs and leaves the door's loop; derived destructors
    // call it before their members go.
    void StopThread();

  private:
    // What one round of serving waits for, worked out with the service lock held.
    struct Wants {
        bool read = false;
        bool hangUp = false;  // not read while the UART holds back, but watched for a hang-up
        bool write = false;   // only a helper waits for the wire to take output
        int millis = -1;
    };

    Wants Prepare(bool helper);
    short InputEvents(const Wants& wants) const;
    int PollFor(pollfd* fds, const Wants& wants, bool write) const;
    void TakeInputEvents(short asked, short found);
    bool ServeNow(Wants* wants);
    void WriteAtOnce();
    void AfterWait(const pollfd& input, bool writable);
    // The door's output as far as the wire takes it now; true when some had to stay.
    bool WriteNow();
    bool Backlogged();
    bool OnDoorThread() const;
    void StartHelper();
    void StopHelper();
    void HelperRun();
    void DrainForRelease(uint64_t deadlineNanos);

    void ReadWire();
    void Deliver(const uint8_t* data, size_t count);
    void DeliverStagesHeld();
    void TickStages();
    void FromStages(const LineStages::Passed& passed);
    LineStages::Wire StageWire();
    // Returns false when the wire refused bytes it was offered (they stay queued).
    bool WriteWire(bool writable);
    size_t TakeQueued(uint8_t* chunk, size_t size);
    void PollModemLines();
    void EndInput();
    void EndOutput();
    void LoseCarrier();
    bool OutputPending();
    void Wake();
    // What the stages ask after.
    uint64_t NowMillis() override;
    bool OutputWaiting() override;
    bool WireHoldsMore() override;

    std::string setting_;
    int port_ = -1;
    bool opened_ = false;
    bool released_ = false;
    bool hasModemLines_ = false;
    LineDescriptor in_;
    LineDescriptor out_;
    // The loop whose waits serve the line (none: the helper serves it for good), and
    // whether the line is among its sources.
    EventLoop* loop_ = nullptr;
    bool inLoop_ = false;

    // The helper thread: started by the door's thread alone, which alone joins it; it
    // ends by itself once nothing holds it, clearing helperRunning_ under the service lock.
    WakeEvent wake_;
    std::thread helper_;
    std::atomic<bool> helperRunning_{false};
    std::atomic<bool> helperStop_{false};
    // The helper's poll includes the wire's room for output (sequentially consistent with
    // the queue's count, which Flush reads against it).
    std::atomic<bool> helperWaitsForWire_{false};
    bool helperForGood_ = false;
    uint64_t helperRetryMillis_ = 0;

    // Modem status as the UART reads it; carrierGone_ is a hang-up seen on the wire.
    std::atomic<bool> cts_{true};
    std::atomic<bool> dsr_{true};
    std::atomic<bool> dcd_{true};
    std::atomic<bool> ri_{false};
    std::atomic<bool> carrierGone_{false};
    std::atomic<bool> outputEnded_{false};
    std::atomic<bool> abandoned_{false};

    // Filled by the UART side, drained by whoever serves the line.
    TransmitQueue queue_;

    // The service lock, and everything below it is the serving thread's: taken by the
    // door's thread with try_lock only (it may hold the interrupt flag, which a helper
    // holding this lock may be waiting for).
    std::mutex serviceMutex_;
    int doorWaitMillis_ = -1;
    // The door's thread only: the first burst since it last waited has gone straight out.
    bool answering_ = false;
    uint64_t nextModemPollMillis_ = 0;
    int roomRecheckMillis_ = 0;
    bool inputEnded_ = false;
    std::vector<uint8_t> wireOut_;
    size_t wireOutSent_ = 0;
    std::vector<uint8_t> held_;
    // Between the wire and the UART, the wire's protocol first.
    LineStages stages_;
    CharsetStage charset_;
};

// Reports a line that cannot be used, on the console and for the log, and halts with exit
// code 0 through the exit chain. For Line::Open.
[[noreturn]] void HaltLineUnusable(int portIndex, const std::string& setting,
                                   const std::string& reason);

}  // namespace pc::host
