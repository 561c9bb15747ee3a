// The part every host line shares: an I/O thread that owns the line's descriptors, moves
// received bytes into the UART only while its FIFO has room (the rest wait in the
// kernel), drains a bounded transmit queue to the host, and tells the UART when modem
// lines change or transmit room appears. The kinds of line (a terminal device, standard
// I/O, a socket) supply opening, closing and an optional wire protocol.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Line.h"
#include "platform/host/CallerCharset.h"
#include "platform/host/LineDescriptor.h"
#include "platform/host/MonotonicClock.h"
#include "platform/host/WakeEvent.h"

namespace pc::host {

class ThreadedLine : public pc::Line {
  public:
    static constexpr size_t kTransmitQueueSize = 4096;
    static constexpr size_t kAnySpace = static_cast<size_t>(-1);
    // How long Release lets queued output reach the caller.
    static constexpr int kReleaseMillis = 2000;

    // setting is the DOORLIB_COMn value the line was built from, for messages.
    explicit ThreadedLine(std::string setting);
    ~ThreadedLine() override;

    void Open() override;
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

    // The caller's character set of every line built from now on (-CHARSET, else
    // DOORLIB_CALLER_CHARSET); with an error, such a line cannot be opened and says why.
    static void UseCallerCharsetForLines(CallerCharsetSetting setting, std::string error);
    // This line's caller's character set; before Open.
    void UseCallerCharset(CallerCharsetSetting setting) { charset_.Use(setting); }

    const std::string& Spec() const { return setting_; }
    // The line is open: its caller is connected (main thread).
    bool IsOpen() const { return opened_; }
    // COMn index (0-3) the line is attached to, once open.
    int PortIndex() const { return port_; }

  protected:
    // Connects the host side and hands over its descriptors with UseDescriptors; false,
    // with *error saying why, when it cannot.
    virtual bool OpenHost(std::string* error) = 0;
    // Gives back what OpenHost took and changed; runs once, after the I/O thread ended.
    virtual void CloseHost() = 0;
    // Bytes to put on the wire as soon as the line is up (a protocol's negotiation).
    virtual void Greet(std::vector<uint8_t>& wire) { (void)wire; }
    // Turns bytes from the wire into at most capacity data bytes for the UART; answers
    // the protocol owes the other end go to reply. A protocol may keep decoded bytes a
    // call had no room for (DecodeHolding); a later call gives them, one with no wire
    // bytes if nothing more comes. Runs on the I/O thread.
    virtual size_t Decode(const uint8_t* wire, size_t count, uint8_t* data, size_t capacity,
                          std::vector<uint8_t>& reply);
    virtual bool DecodeHolding() { return false; }
    // Turns data bytes from the UART into wire bytes. Runs on the I/O thread.
    virtual void Encode(const uint8_t* data, size_t count, std::vector<uint8_t>& wire);
    // The modem status of a device with modem wires; false for a line without them.
    // Runs on the I/O thread (and once in Open).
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
    // Stops the I/O thread if it runs; derived destructors call it before their members go.
    void StopThread();

  private:
    void Run();
    void ReadWire();
    void Deliver(const uint8_t* data, size_t count);
    void DeliverDecodeHeld();
    void WriteWire(bool writable);
    size_t TakeQueued(uint8_t* chunk, size_t size);
    void PollModemLines();
    void EndInput();
    void EndOutput();
    void LoseCarrier();
    bool OutputPending();
    void StepCharset();
    void DeliverFromWire(const uint8_t* data, size_t count);
    void EncodeForWire(const uint8_t* data, size_t count);
    void FinishCharsetStep(bool knownBefore);
    void Wake();

    std::string setting_;
    int port_ = -1;
    bool opened_ = false;
    bool released_ = false;
    bool hasModemLines_ = false;
    LineDescriptor in_;
    LineDescriptor out_;
    WakeEvent wake_;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    // Modem status as the UART reads it; carrierGone_ is a hang-up seen on the wire.
    std::atomic<bool> cts_{true};
    std::atomic<bool> dsr_{true};
    std::atomic<bool> dcd_{true};
    std::atomic<bool> ri_{false};
    std::atomic<bool> carrierGone_{false};
    std::atomic<bool> outputEnded_{false};
    std::atomic<bool> abandoned_{false};

    // The transmit queue, filled by the UART side and drained by the I/O thread.
    std::mutex queueMutex_;
    std::condition_variable drained_;
    uint8_t queue_[kTransmitQueueSize] = {};
    size_t queueHead_ = 0;
    std::atomic<size_t> queueCount_{0};
    bool queueFullSeen_ = false;
    bool wireIdle_ = true;
    // A Flush has woken the I/O thread, which has not yet looked at the queue.
    std::atomic<bool> flushPending_{false};
    // The I/O thread waits for the wire to take bytes it has already taken from the queue.
    std::atomic<bool> wireBacklog_{false};

    // I/O thread only.
    bool inputEnded_ = false;
    std::vector<uint8_t> wireOut_;
    size_t wireOutSent_ = 0;
    std::vector<uint8_t> held_;
    // Between the wire protocol and the UART.
    CallerCharset charset_;
    std::vector<uint8_t> charsetIn_;
    std::vector<uint8_t> charsetOut_;
    std::vector<uint8_t> charsetSend_;
};

// Reports a line that cannot be used, on the console and for the log, and halts with exit
// code 0 through the exit chain. For Line::Open.
[[noreturn]] void HaltLineUnusable(int portIndex, const std::string& setting,
                                   const std::string& reason);

}  // namespace pc::host
