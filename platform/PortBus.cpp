// The port bus: routes I/O to the UARTs, the two 8259s and the CGA ports, keeps the
// interrupt flag and the vector table, and delivers IRQs.
//
// Locks, always taken in this order: the interrupt flag (a mutex one thread holds while
// interrupts are disabled for it or a handler runs), the transmit lock (serialises calls
// to the lines from port accesses), the bus lock (device state). Nothing calls out to a
// line or a handler with the bus lock held, and Line::Open runs with no lock of ours
// held by the bus at all. An access the line has no part in takes the bus lock alone, and
// a status read that would change nothing answers from what the UART last published and
// the line's space or modem lines, asked without the transmit lock (both are atomic reads).
#include "platform/PortBus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Idle.h"
#include "platform/Line.h"
#include "platform/Pic8259.h"
#include "platform/PowerOn.h"
#include "platform/Uart16550.h"

namespace pc {

namespace {

constexpr int kPorts = 4;
constexpr uint16_t kMasterCommand = pic::kMasterBase + pic::kCommand;
constexpr uint16_t kMasterData = pic::kMasterBase + pic::kData;
constexpr uint16_t kSlaveCommand = pic::kSlaveBase + pic::kCommand;
constexpr uint16_t kSlaveData = pic::kSlaveBase + pic::kData;
constexpr uint16_t kCgaStatus = 0x3DA;
constexpr uint16_t kCgaModeControl = 0x3D8;
constexpr int kCascadeLine = 2;

std::mutex busMutex;
std::mutex transmitMutex;
std::mutex ifMutex;
std::atomic<std::thread::id> ifOwner{};
// Threads waiting to deliver an IRQ; the main line lets them go first.
std::atomic<int> deliveriesWaiting{0};
thread_local int handlerDepth = 0;

Uart16550 uarts[kPorts];
// The master controller has a request for the processor; kept with the bus lock held, so
// a port access finds nothing to deliver without taking it.
std::atomic<bool> requestPending{false};
// The IRQ levels last fed to the controllers, one bit a line.
uint16_t routedLevels = 0;
std::atomic<Line*> lines[kPorts] = {};
int irqLine[kPorts] = {kComStandardIrq[0], kComStandardIrq[1], kComStandardIrq[2],
                       kComStandardIrq[3]};
Pic8259 master;
Pic8259 slave;
InterruptHandler vectors[256];
bool retrace = false;
uint8_t cgaModeControl = 0;
std::atomic<PortTraceHook> traceHook{nullptr};

// What a status read of each UART answers while it would change nothing there, kept with
// the bus lock held after every change to the part: such a read needs neither lock.
constexpr uint32_t kLsrQuiet = 1u << 16;
constexpr uint32_t kMsrQuiet = 1u << 17;
std::atomic<uint32_t> quietStatus[kPorts] = {};

void PublishStatus(int index) {
    const Uart16550& u = uarts[index];
    uint32_t status = 0;
    if (u.LsrReadQuiet()) status |= kLsrQuiet | u.QuietLsr();
    if (u.MsrReadQuiet()) status |= kMsrQuiet | static_cast<uint32_t>(u.Msr()) << 8;
    quietStatus[index].store(status, std::memory_order_release);
}

bool HoldsInterruptFlag() {
    return ifOwner.load() == std::this_thread::get_id();
}

// Which UART a port belongs to, and the register offset; -1 when none.
int UartAt(uint16_t port, int* offset) {
    for (int i = 0; i < kPorts; ++i) {
        if (port >= kComPortBase[i] && port < kComPortBase[i] + 8) {
            *offset = port - kComPortBase[i];
            return i;
        }
    }
    return -1;
}

// Feeds the UARTs' IRQ outputs into the controllers: only the lines whose level moved, as
// an unchanged level changes nothing in a controller. Bus lock held.
void RouteIrqs() {
    uint16_t level = 0;
    for (int i = 0; i < kPorts; ++i) {
        if (uarts[i].IrqAsserted() && irqLine[i] >= 0 && irqLine[i] < 16)
            level = static_cast<uint16_t>(level | (1u << irqLine[i]));
    }
    uint16_t moved = static_cast<uint16_t>(level ^ routedLevels);
    routedLevels = level;
    for (int n = 0; moved != 0 && n < 16; ++n) {
        if (n == kCascadeLine || !(moved & (1u << n))) continue;
        bool high = (level & (1u << n)) != 0;
        if (n >= 8) {
            slave.SetInput(n - 8, high);
        } else {
            master.SetInput(n, high);
        }
    }
    master.SetInput(kCascadeLine, (level & (1u << kCascadeLine)) != 0 || slave.Output());
    requestPending.store(master.NextRequest() >= 0, std::memory_order_release);
}

// The vector the processor takes next, acknowledging it in the controllers; -1 when
// nothing can be delivered now. Bus lock held.
int AcknowledgeNext() {
    int line = master.NextRequest();
    if (line < 0) return -1;
    if (line == kCascadeLine) {
        int slaveLine = slave.NextRequest();
        if (slaveLine >= 0) {
            master.Acknowledge(kCascadeLine);
            slave.Acknowledge(slaveLine);
            RouteIrqs();
            return slave.VectorBase() + slaveLine;
        }
    }
    master.Acknowledge(line);
    RouteIrqs();
    return master.VectorBase() + line;
}

// What an access asked of the line, done with the bus lock released.
struct LineEffects {
    Line* line = nullptr;
    bool open = false;
    bool modemControl = false;
    bool dtr = false, rts = false;
    bool speed = false;
    uint32_t bitsPerSecond = 0;
    uint8_t lineControl = 0;
};

void TakeEffects(Uart16550& u, LineEffects* fx) {
    fx->open = u.TakeOpen();
    fx->modemControl = u.TakeModemControl(&fx->dtr, &fx->rts);
    fx->speed = u.TakeSpeed(&fx->bitsPerSecond, &fx->lineControl);
}

// A UART with no line behind it has no cable: every modem input reads off.
uint8_t ModemBits(Line* line) {
    if (line == nullptr) return 0;
    ModemLines m = line->Modem();
    return static_cast<uint8_t>((m.cts ? uart::MSR_CTS : 0) | (m.dsr ? uart::MSR_DSR : 0) |
                                (m.ri ? uart::MSR_RI : 0) | (m.dcd ? uart::MSR_DCD : 0));
}

// A read of a register that neither asks the line anything nor tells it anything (all but
// LSR, IIR and MSR): the bus lock alone, as no bytes move and no line effect comes of it.
uint8_t UartQuietRead(int index, int offset) {
    std::lock_guard<std::mutex> bus(busMutex);
    Uart16550& u = uarts[index];
    bool irqWas = u.IrqAsserted();
    uint8_t result = u.Read(offset);
    if (u.IrqAsserted() != irqWas) RouteIrqs();
    PublishStatus(index);
    return result;
}

// A write the line has no part in (see WriteConcernsLine): the bus lock alone. False when
// it does, and nothing was written.
bool UartQuietWrite(int index, int offset, uint8_t value) {
    std::lock_guard<std::mutex> bus(busMutex);
    Uart16550& u = uarts[index];
    if (u.WriteConcernsLine(offset, value)) return false;
    bool irqWas = u.IrqAsserted();
    u.Write(offset, value);
    if (u.IrqAsserted() != irqWas) RouteIrqs();
    PublishStatus(index);
    return true;
}

// LSR or MSR answered from what the part last published, when the line's space or modem
// inputs show that the locked read would change nothing; false when it must be made.
bool QuietStatusRead(int index, int offset, uint8_t* value) {
    uint32_t status = quietStatus[index].load(std::memory_order_acquire);
    Line* line = lines[index].load();
    if (offset == uart::kLsr) {
        if (!(status & kLsrQuiet)) return false;
        if (line != nullptr && line->TransmitSpace() == 0) return false;
        *value = static_cast<uint8_t>(status);
        return true;
    }
    if (!(status & kMsrQuiet)) return false;
    uint8_t msr = static_cast<uint8_t>(status >> 8);
    if (ModemBits(line) != msr) return false;
    *value = msr;
    return true;
}

// One access, or a string of writes to one register (count bytes, at most a FIFO's
// worth), under one hold of the locks.
// One copy: the answer to a key both reads and writes through it, and a clone for the
// reads would be more code to fetch after a wait (GCC clones; clang has no such attribute).
#if defined(__clang__)
#define PORT_BUS_ONE_COPY
#else
#define PORT_BUS_ONE_COPY [[gnu::noclone]]
#endif
PORT_BUS_ONE_COPY uint8_t UartAccess(int index, int offset, bool write, const uint8_t* values,
                                     size_t count) {
    LineEffects fx;
    uint8_t result = 0xFF;
    // At most a FIFO's worth moved on by new space and one string's worth written.
    uint8_t bytes[2 * uart::kFifoSize];
    size_t shifted = 0;
    {
        std::lock_guard<std::mutex> tx(transmitMutex);
        Line* line = lines[index].load();
        fx.line = line;
        // The line's transmit space matters to what the transmitter takes (THR) and shows
        // (LSR, and IIR and IER for the transmitter's interrupt); other accesses keep what
        // the UART last heard.
        bool needSpace = write ? offset == uart::kThr || offset == uart::kIer
                               : offset == uart::kLsr || offset == uart::kIir;
        size_t space =
            !needSpace || line == nullptr ? uart::kUnboundedSpace : line->TransmitSpace();
        bool needModem = !write && offset == uart::kMsr;
        uint8_t modem = needModem ? ModemBits(line) : 0;
        {
            std::lock_guard<std::mutex> bus(busMutex);
            Uart16550& u = uarts[index];
            bool irqWas = u.IrqAsserted();
            if (needSpace) u.SetTransmitSpace(space);
            if (needModem) u.SetModemInputs(modem);
            if (write && offset == uart::kThr) {
                u.WriteTransmit(values, count);
            } else if (write) {
                for (size_t i = 0; i < count; ++i) u.Write(offset, values[i]);
            } else {
                result = u.Read(offset);
            }
            if (u.HasLineEffects()) TakeEffects(u, &fx);
            // Every other change to the controllers' inputs is routed where it is made, so
            // an IRQ output that did not move changes nothing in them.
            if (u.IrqAsserted() != irqWas) RouteIrqs();
            if (u.HasTransmitted()) shifted = u.TakeTransmitted(bytes, sizeof bytes);
            PublishStatus(index);
        }
        // What the UART shifted out goes to the line as one burst, bus lock released.
        if (shifted > 0 && line != nullptr) line->TransmitBytes(bytes, shifted);
        if (line != nullptr) {
            if (fx.speed) line->SetSpeed(fx.bitsPerSecond, fx.lineControl);
            if (fx.modemControl && !fx.open) line->SetModemControl(fx.dtr, fx.rts);
        }
    }
    if (fx.open && fx.line != nullptr) {
        fx.line->Open();
        bool dtr, rts;
        {
            std::lock_guard<std::mutex> bus(busMutex);
            dtr = (uarts[index].Mcr() & uart::MCR_DTR) != 0;
            rts = (uarts[index].Mcr() & uart::MCR_RTS) != 0;
        }
        std::lock_guard<std::mutex> tx(transmitMutex);
        fx.line->SetModemControl(dtr, rts);
    }
    return result;
}

// The vector of the last default handler that ran; also keeps the handlers distinct.
std::atomic<int> lastDefaultVector{-1};

template <size_t N>
void DefaultHandler() {
    lastDefaultVector = static_cast<int>(N);
    // An IRQ nobody claimed is ended, as a BIOS does, so it blocks nothing below it.
    if constexpr (N >= 0x08 && N <= 0x0F) {
        PortOut(pic::kMasterBase + pic::kCommand, pic::OCW2_EOI);
    } else if constexpr (N >= 0x70 && N <= 0x77) {
        PortOut(pic::kSlaveBase + pic::kCommand, pic::OCW2_EOI);
        PortOut(pic::kMasterBase + pic::kCommand, pic::OCW2_EOI);
    }
}

template <size_t... I>
constexpr std::array<InterruptHandler, sizeof...(I)> DefaultTable(std::index_sequence<I...>) {
    return {&DefaultHandler<I>...};
}

const std::array<InterruptHandler, 256> kDefaultVectors =
    DefaultTable(std::make_index_sequence<256>());

}  // namespace

uint8_t PortIn(uint16_t port) {
    uint8_t value = 0xFF;
    int offset = 0;
    int index = UartAt(port, &offset);
    if (index >= 0) {
        bool status = offset == uart::kLsr || offset == uart::kMsr;
        if (!status && offset != uart::kIir) {
            value = UartQuietRead(index, offset);
        } else if (!status || !QuietStatusRead(index, offset, &value)) {
            value = UartAccess(index, offset, false, nullptr, 0);
        }
    } else {
        std::lock_guard<std::mutex> bus(busMutex);
        switch (port) {
            case kMasterCommand: value = master.Read(pic::kCommand); break;
            case kMasterData: value = master.Read(pic::kData); break;
            case kSlaveCommand: value = slave.Read(pic::kCommand); break;
            case kSlaveData: value = slave.Read(pic::kData); break;
            case kCgaStatus:
                retrace = !retrace;
                value = retrace ? 0x09 : 0x00;
                break;
            default: break;
        }
    }
    if (PortTraceHook hook = traceHook.load()) hook(false, port, value);
    if (index >= 0 && (offset == uart::kLsr || offset == uart::kMsr)) {
        IdlePoll(PollKind::kUartStatus);
    }
    DeliverPendingInterrupts();
    return value;
}

void PortOut(uint16_t port, uint8_t value) {
    if (PortTraceHook hook = traceHook.load()) hook(true, port, value);
    IdleActivity();
    int offset = 0;
    int index = UartAt(port, &offset);
    if (index >= 0) {
        if (!UartQuietWrite(index, offset, value)) UartAccess(index, offset, true, &value, 1);
    } else {
        std::lock_guard<std::mutex> bus(busMutex);
        switch (port) {
            case kMasterCommand: master.Write(pic::kCommand, value); break;
            case kMasterData: master.Write(pic::kData, value); break;
            case kSlaveCommand: slave.Write(pic::kCommand, value); break;
            case kSlaveData: slave.Write(pic::kData, value); break;
            case kCgaModeControl: cgaModeControl = value; break;
            default: break;
        }
        RouteIrqs();
    }
    DeliverPendingInterrupts();
}

void PortOutString(uint16_t port, const uint8_t* values, size_t count) {
    int offset = 0;
    int index = UartAt(port, &offset);
    if (index < 0) {
        for (size_t i = 0; i < count; ++i) PortOut(port, values[i]);
        return;
    }
    if (PortTraceHook hook = traceHook.load()) {
        for (size_t i = 0; i < count; ++i) hook(true, port, values[i]);
    }
    IdleActivity();
    for (size_t done = 0; done < count;) {
        size_t chunk = std::min(count - done, static_cast<size_t>(uart::kFifoSize));
        UartAccess(index, offset, true, values + done, chunk);
        done += chunk;
    }
    DeliverPendingInterrupts();
}

void DisableInterrupts() {
    if (handlerDepth > 0 || HoldsInterruptFlag()) return;
    // A tight disable/enable loop would otherwise keep a helper's IRQ waiting. The
    // spin lasts as long as one delivery takes, and yields meanwhile.
    while (deliveriesWaiting.load() > 0) std::this_thread::yield();
    ifMutex.lock();
    ifOwner = std::this_thread::get_id();
}

void EnableInterrupts() {
    if (handlerDepth > 0 || !HoldsInterruptFlag()) return;
    ifOwner = std::thread::id();
    ifMutex.unlock();
    DeliverPendingInterrupts();
}

bool InterruptsEnabled() {
    return !HoldsInterruptFlag();
}

InterruptHandler GetVector(uint8_t vector) {
    std::lock_guard<std::mutex> bus(busMutex);
    return vectors[vector];
}

void SetVector(uint8_t vector, InterruptHandler handler) {
    std::lock_guard<std::mutex> bus(busMutex);
    vectors[vector] = handler;
}

InterruptHandler DefaultVector(uint8_t vector) {
    return kDefaultVectors[vector];
}

void SetUartIrqLine(int portIndex, int irq) {
    if (portIndex < 0 || portIndex >= kPorts || irq < 0 || irq > 15) return;
    {
        std::lock_guard<std::mutex> bus(busMutex);
        irqLine[portIndex] = irq;
        RouteIrqs();
    }
    DeliverPendingInterrupts();
}

int UartIrqLine(int portIndex) {
    if (portIndex < 0 || portIndex >= kPorts) return -1;
    std::lock_guard<std::mutex> bus(busMutex);
    return irqLine[portIndex];
}

void DeliverPendingInterrupts() {
    if (handlerDepth > 0 || !requestPending.load(std::memory_order_acquire)) return;
    if (HoldsInterruptFlag()) return;
    {
        // Whoever raises a request later delivers it, so nothing pending means done.
        std::lock_guard<std::mutex> bus(busMutex);
        if (master.NextRequest() < 0) return;
    }
    ++deliveriesWaiting;
    ifMutex.lock();
    --deliveriesWaiting;
    ifOwner = std::this_thread::get_id();
    for (;;) {
        InterruptHandler handler = nullptr;
        {
            std::lock_guard<std::mutex> bus(busMutex);
            int vector = AcknowledgeNext();
            if (vector < 0) break;
            handler = vectors[vector];
        }
        ++handlerDepth;
        if (handler != nullptr) handler();
        --handlerDepth;
    }
    ifOwner = std::thread::id();
    ifMutex.unlock();
}

void SetPortTraceHook(PortTraceHook hook) {
    traceHook = hook;
}

uint8_t CgaModeControlWritten() {
    std::lock_guard<std::mutex> bus(busMutex);
    return cgaModeControl;
}

bool InInterruptHandler() {
    return handlerDepth > 0;
}

// --- the line side ---------------------------------------------------------------------

void AttachLine(int portIndex, Line* line) {
    if (portIndex < 0 || portIndex >= kPorts) return;
    lines[portIndex] = line;
    std::lock_guard<std::mutex> bus(busMutex);
    uarts[portIndex].AttachLine(line);
    PublishStatus(portIndex);
}

Line* AttachedLine(int portIndex) {
    if (portIndex < 0 || portIndex >= kPorts) return nullptr;
    return lines[portIndex].load();
}

Uart16550& Uart(int portIndex) {
    return uarts[portIndex & 3];
}

size_t UartReceiveRoom(int portIndex) {
    if (portIndex < 0 || portIndex >= kPorts) return 0;
    std::lock_guard<std::mutex> bus(busMutex);
    return uarts[portIndex].ReceiveRoom();
}

bool UartReceiveHeld(int portIndex) {
    if (portIndex < 0 || portIndex >= kPorts) return false;
    std::lock_guard<std::mutex> bus(busMutex);
    return uarts[portIndex].ReceiveHeld();
}

size_t UartReceive(int portIndex, const uint8_t* bytes, size_t count) {
    if (portIndex < 0 || portIndex >= kPorts) return 0;
    size_t taken;
    {
        std::lock_guard<std::mutex> bus(busMutex);
        taken = uarts[portIndex].Receive(bytes, count);
        RouteIrqs();
        PublishStatus(portIndex);
    }
    // The handler first: a waiter woken before it would only find the ring still empty,
    // or block on the interrupt flag the handler holds.
    DeliverPendingInterrupts();
    IdleWake();
    return taken;
}

void UartLineChanged(int portIndex) {
    if (portIndex < 0 || portIndex >= kPorts) return;
    Line* line = lines[portIndex].load();
    size_t space = line == nullptr ? uart::kUnboundedSpace : line->TransmitSpace();
    uint8_t modem = ModemBits(line);
    {
        std::lock_guard<std::mutex> bus(busMutex);
        Uart16550& u = uarts[portIndex];
        // Bytes waiting in the FIFO move out only at a port access, whose look at the
        // line's room is taken together with what it hands the line: one taken here could
        // be passed by what an access in flight is about to hand over.
        u.NoteTransmitSpace(space);
        u.SetModemInputs(modem);
        RouteIrqs();
        PublishStatus(portIndex);
    }
    DeliverPendingInterrupts();
    IdleWake();
}

void FlushAllLines() {
    for (int i = 0; i < kPorts; ++i) {
        if (Line* line = lines[i].load()) line->Flush();
    }
}

void ReleaseAllLines() {
    for (int i = 0; i < kPorts; ++i) {
        if (Line* line = lines[i].load()) line->Release();
    }
}

void AbandonAllLines() {
    for (int i = 0; i < kPorts; ++i) {
        if (Line* line = lines[i].load()) {
            line->Abandon();
            UartLineChanged(i);
        }
    }
}

void ResetPortBus() {
    std::lock_guard<std::mutex> bus(busMutex);
    for (int i = 0; i < kPorts; ++i) {
        uarts[i].Reset();
        irqLine[i] = kComStandardIrq[i];
        PublishStatus(i);
    }
    // The BIOS leaves the timer, keyboard, cascade and floppy unmasked.
    master.Reset(0xB8, 0x08);
    slave.Reset(0xFF, 0x70);
    for (int v = 0; v < 256; ++v) vectors[v] = kDefaultVectors[v];
    retrace = false;
    cgaModeControl = 0;
    requestPending.store(false, std::memory_order_release);
    routedLevels = 0;
}

}  // namespace pc
