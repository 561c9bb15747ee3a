// What output costs inside the process: a byte through the UART driver, a character
// through the local ANSI interpreter, a text to both sides, and a whole repaint, each
// beside the bare modelled-PC operation underneath it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/MedianReport.h"
#include "bench/NullHost.h"
#include "doorlib/serial/ComDriver.h"
#include "doorlib/supervision/ScreenSave.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/PortBus.h"
#include "platform/TextScreen.h"
#include "platform/host/codec/Utf8Codec.h"

namespace {

constexpr uint16_t kCom1Thr = 0x3F8;
// A row of text that fills the window's width less one, so each write wraps the same way.
const Text kRow("The sysop is in and will take your page shortly; press ENTER now.   ....", 72);

void CountUnits(benchmark::State& state, int64_t unitsPerIteration, uint64_t sentBefore) {
    state.counters["units"] = static_cast<double>(unitsPerIteration);
    state.counters["caller_bytes"] = benchmark::Counter(
        static_cast<double>(bench::CallerBytes() - sentBefore), benchmark::Counter::kAvgIterations);
    state.counters["idle_sleeps"] = static_cast<double>(bench::IdleSleeps());
}

// Baseline: the bare port write of the modelled UART's transmit register.
void PortWriteThr(benchmark::State& state) {
    bench::SetRemote(true);
    uint64_t before = bench::CallerBytes();
    uint8_t b = 0;
    for (auto _ : state) pc::PortOut(kCom1Thr, b++);
    CountUnits(state, 1, before);
}

void ComSendByteCost(benchmark::State& state) {
    bench::SetRemote(true);
    uint64_t before = bench::CallerBytes();
    uint8_t b = 0;
    for (auto _ : state) ComSendByte(b++);
    CountUnits(state, 1, before);
}

// To the caller alone, a row at a time.
void RemoteWriteRow(benchmark::State& state) {
    bench::SetRemote(true);
    uint64_t before = bench::CallerBytes();
    for (auto _ : state) RemoteWrite(kRow);
    CountUnits(state, kRow.Length(), before);
}

// Baseline: the console's teletype write, with no interpreter in front.
void ConsoleWriteCharCost(benchmark::State& state) {
    bench::SetRemote(false);
    uint64_t before = bench::CallerBytes();
    for (auto _ : state) {
        for (int i = 0; i < kRow.Length(); ++i) pc::ConsoleWriteChar(kRow[i]);
    }
    CountUnits(state, kRow.Length(), before);
}

// Local session: the interpreter onto the console only.
void DoorWriteLocal(benchmark::State& state) {
    bench::SetRemote(false);
    uint64_t before = bench::CallerBytes();
    for (auto _ : state) DoorWrite(kRow);
    CountUnits(state, kRow.Length(), before);
}

// Remote session: every character to both sides.
void DoorWriteRemote(benchmark::State& state) {
    bench::SetRemote(true);
    uint64_t before = bench::CallerBytes();
    for (auto _ : state) DoorWrite(kRow);
    CountUnits(state, kRow.Length(), before);
}

// A screen as the door leaves it: text in runs of a few colours, so a repaint sends a
// colour string at each change, as it would for a box drawn in colour.
std::vector<uint8_t> ColourfulScreen() {
    std::vector<uint8_t> screen(4000);
    static const uint8_t kAttrs[] = {0x07, 0x0E, 0x09, 0x0F, 0x0A};
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            int cell = (row * 80 + column) * 2;
            screen[cell] = static_cast<uint8_t>('A' + (row + column) % 26);
            screen[cell + 1] = kAttrs[(column / 16 + row) % 5];
        }
    }
    return screen;
}

// Baseline: putting a whole saved screen back into video memory.
void RestoreScreenCost(benchmark::State& state) {
    bench::SetRemote(true);
    std::vector<uint8_t> screen = ColourfulScreen();
    uint64_t before = bench::CallerBytes();
    for (auto _ : state) RestoreScreen(1, 1, 80, 25, screen.data());
    CountUnits(state, 1, before);
}

void RepaintScreenCost(benchmark::State& state) {
    bench::SetRemote(true);
    std::vector<uint8_t> screen = ColourfulScreen();
    uint64_t before = bench::CallerBytes();
    for (auto _ : state) RepaintScreen(screen.data(), 7, 0, 1, 1);
    CountUnits(state, 1, before);
}

// The same repaint per byte it sends, to set against ComSendByte's cost per byte.
void RepaintScreenPerByte(benchmark::State& state) {
    bench::SetRemote(true);
    std::vector<uint8_t> screen = ColourfulScreen();
    uint64_t before = bench::CallerBytes();
    RepaintScreen(screen.data(), 7, 0, 1, 1);
    int64_t bytesPerRepaint = static_cast<int64_t>(bench::CallerBytes() - before);
    before = bench::CallerBytes();
    for (auto _ : state) RepaintScreen(screen.data(), 7, 0, 1, 1);
    CountUnits(state, bytesPerRepaint, before);
}

// A row of the box as the line gets it from the UART: frame and text.
std::vector<uint8_t> BoxRow() {
    std::string row =
        "\xBA" + std::string(38, '\xCD') + "\xB9 Your Sysop Is Available For Chat! \xDB\r\n";
    return std::vector<uint8_t>(row.begin(), row.end());
}

// Baseline: what the line does with the door's bytes under cp437, a copy onto the wire.
void LineCopyCp437(benchmark::State& state) {
    std::vector<uint8_t> row = BoxRow();
    std::vector<uint8_t> wire;
    for (auto _ : state) {
        wire.clear();
        wire.insert(wire.end(), row.begin(), row.end());
        benchmark::DoNotOptimize(wire.data());
    }
    state.counters["units"] = static_cast<double>(row.size());
}

void LineEncodeUtf8(benchmark::State& state) {
    std::vector<uint8_t> row = BoxRow();
    std::vector<uint8_t> wire;
    for (auto _ : state) {
        wire.clear();
        pc::host::EncodeCp437AsUtf8(row.data(), row.size(), wire);
        benchmark::DoNotOptimize(wire.data());
    }
    state.counters["units"] = static_cast<double>(row.size());
}

// What a UTF-8 caller's typing costs to read, per byte of it.
void LineDecodeUtf8(benchmark::State& state) {
    std::vector<uint8_t> row = BoxRow();
    std::vector<uint8_t> typed;
    pc::host::EncodeCp437AsUtf8(row.data(), row.size(), typed);
    std::vector<uint8_t> out(pc::host::Utf8ToCp437::Room(typed.size()));
    pc::host::Utf8ToCp437 decoder;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.Decode(typed.data(), typed.size(), out.data()));
    }
    state.counters["units"] = static_cast<double>(typed.size());
}

}  // namespace

BENCHMARK(PortWriteThr)->Unit(benchmark::kNanosecond);
BENCHMARK(ComSendByteCost)->Name("ComSendByte")->Unit(benchmark::kNanosecond);
BENCHMARK(RemoteWriteRow)->Name("RemoteWrite")->Unit(benchmark::kNanosecond);
BENCHMARK(ConsoleWriteCharCost)->Name("ConsoleWriteChar")->Unit(benchmark::kNanosecond);
BENCHMARK(DoorWriteLocal)->Unit(benchmark::kNanosecond);
BENCHMARK(DoorWriteRemote)->Unit(benchmark::kNanosecond);
BENCHMARK(RestoreScreenCost)->Name("RestoreScreen")->Unit(benchmark::kMicrosecond);
BENCHMARK(RepaintScreenCost)->Name("RepaintScreen")->Unit(benchmark::kMicrosecond);
BENCHMARK(RepaintScreenPerByte)->Unit(benchmark::kMicrosecond);
BENCHMARK(LineCopyCp437)->Unit(benchmark::kNanosecond);
BENCHMARK(LineEncodeUtf8)->Unit(benchmark::kNanosecond);
BENCHMARK(LineDecodeUtf8)->Unit(benchmark::kNanosecond);

// Repeated runs with medians unless the command line says otherwise.
int main(int argc, char** argv) {
    std::vector<std::string> defaults = {"--benchmark_repetitions=9",
                                         "--benchmark_report_aggregates_only=true",
                                         "--benchmark_min_time=0.1"};
    std::vector<char*> args(argv, argv + argc);
    for (std::string& d : defaults) args.insert(args.begin() + 1, d.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    bench::StartNullSession();
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary({
        {"ComSendByte", "PortWriteThr", "per byte"},
        {"RemoteWrite", "PortWriteThr", "per byte to the caller"},
        {"DoorWriteLocal", "ConsoleWriteChar", "per character, local"},
        {"DoorWriteRemote", "ConsoleWriteChar", "per character, both sides"},
        {"RepaintScreen", "RestoreScreen", "per full screen"},
        {"RepaintScreenPerByte", "ComSendByte", "per byte it sends"},
        {"LineEncodeUtf8", "LineCopyCp437", "per door byte, a box row"},
        {"LineEncodeUtf8", "ComSendByte", "per door byte, beside sending it"},
        {"LineDecodeUtf8", "ComSendByte", "per byte the caller types"},
    });
    benchmark::Shutdown();
    return 0;
}
