// Fuzz back ends: a clock that jumps to every deadline, a display without keyboard that
// records the console, files in memory, and a process whose end is a thrown Halt.
#include "tests/fuzz/FuzzPlatform.h"

#include <map>
#include <new>
#include <utility>

#include "doorlib/session/SessionInfo.h"
#include "doorlib/terminal/AnsiInterpret.h"
#include "platform/Backends.h"

namespace fuzz {

namespace {

struct Halt {
    int exitCode;
};

// Thrown when the program would wait for something no input can bring.
struct WaitedForever {};
// Thrown when the program runs past the time a target gave it.
struct RanTooLong {};

std::function<bool()> idleHook;

class FuzzClock : public pc::Clock {
  public:
    uint64_t MonotonicNanos() override { return now_; }
    pc::DosTime TimeOfDay() override {
        uint64_t centis = (now_ - kStart) / 10000000ULL + 10ULL * 3600 * 100;
        pc::DosTime t;
        t.hundredths = static_cast<uint8_t>(centis % 100);
        t.second = static_cast<uint8_t>(centis / 100 % 60);
        t.minute = static_cast<uint8_t>(centis / 6000 % 60);
        t.hour = static_cast<uint8_t>(centis / 360000 % 24);
        return t;
    }
    void SleepUntil(uint64_t deadlineNanos) override {
        // A scripted event ends the sleep as an interrupt or a key would.
        if (idleHook && idleHook()) return;
        if (deadlineNanos == kNoDeadline) throw WaitedForever{};
        if (deadlineNanos > now_) now_ = deadlineNanos;
        if (now_ > limit_) throw RanTooLong{};
    }
    void Wake() override {}
    void Reset() {
        now_ = kStart;
        limit_ = UINT64_MAX;
    }
    void Advance(uint64_t nanos) { now_ += nanos; }
    void Limit(uint64_t nanos) { limit_ = now_ + nanos; }

  private:
    static constexpr uint64_t kStart = 1000000000ULL;
    uint64_t now_ = kStart;
    uint64_t limit_ = UINT64_MAX;
};

class FuzzDisplay : public pc::Display {
  public:
    void Refresh() override {}
    void Teletype(uint8_t ch) override { console += static_cast<char>(ch); }
    bool HasKeyboard() override { return keyboard; }
    std::string console;
    bool keyboard = false;
};

std::string UpperBaseName(const Text& dosName) {
    std::string name = dosName.Str();
    size_t cut = name.find_last_of("\\:/");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

class FuzzFiles : public pc::FileSystem {
  public:
    int Open(const Text& dosName, pc::DosOpenMode, pc::DosHandle* handle) override {
        *handle = -1;
        auto found = files.find(UpperBaseName(dosName));
        if (found == files.end()) return pc::dos_error::kFileNotFound;
        for (size_t i = 0; i < open.size(); ++i) {
            if (open[i].file == nullptr) {
                open[i] = {&found->second, 0};
                *handle = static_cast<int>(i) + 5;
                return pc::dos_error::kNone;
            }
        }
        open.push_back({&found->second, 0});
        *handle = static_cast<int>(open.size()) + 4;
        return pc::dos_error::kNone;
    }
    int Read(pc::DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) override {
        *got = 0;
        OpenFile* f = Find(handle);
        if (f == nullptr) return pc::dos_error::kInvalidHandle;
        size_t size = f->file->size();
        size_t n = f->position < size ? size - f->position : 0;
        if (n > count) n = count;
        for (size_t i = 0; i < n; ++i)
            buffer[i] = static_cast<uint8_t>((*f->file)[f->position + i]);
        f->position += n;
        *got = static_cast<uint16_t>(n);
        return pc::dos_error::kNone;
    }
    int Seek(pc::DosHandle handle, int32_t position) override {
        OpenFile* f = Find(handle);
        if (f == nullptr) return pc::dos_error::kInvalidHandle;
        if (position < 0) return pc::dos_error::kSeekError;
        f->position = static_cast<size_t>(position);
        return pc::dos_error::kNone;
    }
    int Close(pc::DosHandle handle) override {
        OpenFile* f = Find(handle);
        if (f == nullptr) return pc::dos_error::kInvalidHandle;
        f->file = nullptr;
        return pc::dos_error::kNone;
    }
    uint8_t GetDrive() override { return 2; }
    void SetDrive(uint8_t) override {}
    int GetCurrentDir(uint8_t, Text* path) override {
        *path = Text();
        return pc::dos_error::kNone;
    }
    int ChangeDir(const Text&) override { return pc::dos_error::kPathNotFound; }

    int Handles() const {
        int n = 0;
        for (const OpenFile& f : open) n += f.file != nullptr;
        return n;
    }
    void Clear() {
        files.clear();
        open.clear();
    }

    std::map<std::string, std::string> files;

  private:
    struct OpenFile {
        std::string* file;
        size_t position;
    };
    OpenFile* Find(pc::DosHandle handle) {
        size_t i = static_cast<size_t>(handle - 5);
        if (handle < 5 || i >= open.size() || open[i].file == nullptr) return nullptr;
        return &open[i];
    }
    std::vector<OpenFile> open;
};

class FuzzProcess : public pc::Process {
  public:
    std::vector<std::string> Arguments() override { return arguments; }
    bool GetEnv(const char*, std::string*) override { return false; }
    int Exec(const Text&, const Text&) override { return pc::dos_error::kFileNotFound; }
    [[noreturn]] void Terminate(int exitCode) override { throw Halt{exitCode}; }
    std::vector<std::string> arguments;
};

FuzzClock clock;
FuzzDisplay display;
FuzzFiles files;
FuzzProcess process;
CallerLine caller;

}  // namespace

void Begin(const std::vector<std::string>& params) {
    pc::AttachLine(0, nullptr);
    idleHook = nullptr;
    clock.Reset();
    display.console.clear();
    display.keyboard = false;
    files.Clear();
    process.arguments = {"C:\\DOOR\\BECKON.EXE"};
    process.arguments.insert(process.arguments.end(), params.begin(), params.end());
    // The record holds an atomic, so it is built afresh rather than assigned.
    SessionInfo.~SessionRecord();
    new (&SessionInfo) SessionRecord();
    pc::InstallBackends(pc::Backends{&clock, &display, &files, &process});
}

void AddFile(const std::string& name, std::string bytes) {
    files.files[UpperBaseName(Text(std::string_view(name)))] = std::move(bytes);
}

bool RunUntilHalt(const std::function<void()>& body, int* exitCode) {
    try {
        body();
        return true;
    } catch (const Halt& halt) {
        if (exitCode != nullptr) *exitCode = halt.exitCode;
        return false;
    } catch (const WaitedForever&) {
        FUZZ_CHECK(false, "the program waits for ever");
    } catch (const RanTooLong&) {
        FUZZ_CHECK(false, "the program runs past its time");
    }
    return false;
}

void ResetAnsiInterpreter() {
    // "x" ends whatever sequence is open, then the saved cursor becomes 1,1.
    for (uint8_t ch : {'x', '\x1B', '[', 'H', '\x1B', '[', 's'}) AnsiInterpret(ch);
}

const std::string& Console() {
    return display.console;
}

int OpenHandles() {
    return files.Handles();
}

void SetIdleHook(std::function<bool()> hook) {
    idleHook = std::move(hook);
}

uint64_t Now() {
    return clock.MonotonicNanos();
}

void AdvanceClock(uint64_t nanos) {
    clock.Advance(nanos);
}

void SetTimeLimit(uint64_t nanos) {
    clock.Limit(nanos);
}

void SetKeyboard(bool present) {
    display.keyboard = present;
}

pc::ModemLines CallerLine::Modem() {
    pc::ModemLines lines;
    lines.dcd = carrier_;
    return lines;
}

void CallerLine::Send(const uint8_t* bytes, size_t count) {
    pending_.insert(pending_.end(), bytes, bytes + count);
}

bool CallerLine::Deliver() {
    bool any = false;
    while (!pending_.empty()) {
        uint8_t chunk[16];
        size_t n = 0;
        while (n < sizeof chunk && n < pending_.size()) {
            chunk[n] = pending_[n];
            ++n;
        }
        size_t taken = pc::UartReceive(0, chunk, n);
        if (taken == 0) break;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
        any = true;
    }
    return any;
}

void CallerLine::HangUp() {
    carrier_ = false;
    pc::UartLineChanged(0);
}

CallerLine& AttachCaller() {
    caller = CallerLine();
    pc::AttachLine(0, &caller);
    return caller;
}

bool IsHaltMessage(const std::string& console) {
    return console.size() >= 6 && console.compare(0, 4, "\a\a\xFE ") == 0 &&
           console.compare(console.size() - 2, 2, "\r\n") == 0;
}

}  // namespace fuzz
