// The seam between a modelled 16550 UART and the wire behind it (a host serial device, a
// socket, standard I/O, or the simulated caller). Small and two-way:
//
//   UART -> line: Transmit a byte when the line has room, set speed and framing, set
//                 DTR/RTS, and Open when the program first raises DTR.
//   line -> UART: UartReceive (bytes arrived, only as many as there is room for),
//                 UartLineChanged (modem lines or transmit room changed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

struct ModemLines {
    bool cts = true;
    bool dsr = true;
    bool dcd = true;
    bool ri = false;
};

class Line {
  public:
    virtual ~Line() = default;

    // Called (outside every platform lock) the first time the program raises DTR on this
    // port, as a modem would answer then. A line that cannot be opened reports it on the
    // console and standard error and halts the program (exit code 0) from here.
    virtual void Open() {}
    // Whether Open would take the line, found without opening it or touching what it
    // holds; false with *error the reason Open would halt with. What cannot be known
    // without opening (a device, a listener's address) is not tried.
    virtual bool WouldOpen(std::string* error) {
        (void)error;
        return true;
    }

    // Room for at least one more byte to send. Must be cheap and thread-safe.
    virtual bool TransmitRoom() = 0;
    // A byte the UART shifted out. Only called when TransmitRoom() was true.
    virtual void Transmit(uint8_t byte) = 0;
    // How many bytes it takes now (SIZE_MAX: any number); thread-safe. A line that says
    // only whether it has room takes any number when it has.
    virtual size_t TransmitSpace() { return TransmitRoom() ? static_cast<size_t>(-1) : 0; }
    // Bytes the UART shifted out in one burst, at most TransmitSpace() of them.
    virtual void TransmitBytes(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) Transmit(bytes[i]);
    }
    // The program waits (sleeps, delays, runs another program): what it sent goes on the
    // wire now rather than when more follows. Outside every platform lock.
    virtual void Flush() {}

    // Speed from the divisor latch (115200 / divisor; 0 when the divisor is 0) and the
    // line control register's framing bits.
    virtual void SetSpeed(uint32_t bitsPerSecond, uint8_t lineControl) {
        (void)bitsPerSecond;
        (void)lineControl;
    }
    virtual void SetModemControl(bool dtr, bool rts) {
        (void)dtr;
        (void)rts;
    }

    // The modem status inputs. A line without modem wires holds CTS and DSR on and
    // gives DCD as "the other end is still there". Thread-safe.
    virtual ModemLines Modem() = 0;

    // The program is ending: send what is queued (bounded in time) and let the line go,
    // putting back any terminal mode that was changed.
    virtual void Release() {}

    // A termination signal is ending the program: from now on the far end holds nothing
    // up (neither a full line nor its flow control), so the exit path cannot wait on it.
    // The carrier reads as gone and every byte is taken, dropped when there is no room.
    virtual void Abandon() {}

    // The caller's character set, for a line that translates the door's code page 437
    // (a host line for a caller on UTF-8). Thread-safe. FindCharset starts finding it out where the
    // line is to; CharsetKnown is true once it has (at once for a line that does not ask);
    // CharsetName is "" for a line that translates nothing, else what it found.
    virtual void FindCharset() {}
    virtual bool CharsetKnown() { return true; }
    virtual const char* CharsetName() { return ""; }
};

// Attach a line to COMn (portIndex 0-3); nullptr detaches. Done by main before the
// library starts.
void AttachLine(int portIndex, Line* line);
Line* AttachedLine(int portIndex);

// Line -> UART. How many received bytes the UART can take now (its FIFO room: 16 with
// FIFOs on, 1 with them off, less what is unread).
size_t UartReceiveRoom(int portIndex);
// No room, and none to come until the program reads: the receive FIFO is full and its
// interrupt off (the driver's own buffer is full, or the port is closed). Other times
// without room pass as soon as the interrupt has been served.
bool UartReceiveHeld(int portIndex);
// Puts up to UartReceiveRoom() bytes into the receive FIFO, raises the IRQ and delivers
// it; returns how many were taken. Thread-safe (the thread serving a host line calls it);
// the interrupt handler may run inside it, so the caller holds no lock of its own.
size_t UartReceive(int portIndex, const uint8_t* bytes, size_t count);
// Modem lines or transmit room changed: recompute MSR deltas and the IRQ, wake idle waits.
// Asks the line for Modem() and TransmitRoom(), so the caller holds no lock of the line.
void UartLineChanged(int portIndex);

// A connection the BBS passed to the program for its caller, named by the drop file or the
// command line instead of a COM port's cable: the program's standard input and output, an
// inherited terminal or serial device, or an inherited socket, by its handle.
enum class PassedLineKind : uint8_t { kStandardIo, kTerminal, kSocket };
struct PassedLine {
    PassedLineKind kind = PassedLineKind::kStandardIo;
    int32_t handle = 0;
};

// Puts the passed connection behind COMn (portIndex 0-3) unless the sysop chose that port's
// line, whose choice stands; true when it did. Before the port is opened.
bool WirePassedLine(int portIndex, const PassedLine& line);
// The line the sysop chose for COMn is a caller's connection by its nature (standard I/O,
// an inherited descriptor, a listener for one caller), not a device that may sit idle.
bool LineReachesCaller(int portIndex);
// The terminal the program runs on is a caller's (a BBS started the program as its session
// leader, as forkpty does): puts standard I/O behind COMn unless the sysop chose that
// port's line; true when it did. Before the port is opened.
bool WireCallersTerminal(int portIndex);

// Flushes every attached line (see Line::Flush).
void FlushAllLines();
// Releases every attached line (called once by the host's exit path).
void ReleaseAllLines();
// Abandons every attached line (see Line::Abandon), then tells each UART.
void AbandonAllLines();

}  // namespace pc
