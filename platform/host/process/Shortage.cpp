// Ends for want of descriptors or memory, with messages that name them.
#include "platform/host/process/Shortage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#include "platform/Backends.h"
#include "platform/Dos.h"
#include "platform/host/console/BoundedOutput.h"
#include "platform/host/log/HostLog.h"
#include "platform/host/process/Signals.h"

namespace pc::host {

namespace {

// A session's own descriptors at their most (screen, keys, line, signals, clock, the
// files it reads one at a time, the shell's pipes, a few watchers), with room to spare.
constexpr int kDescriptorsNeeded = 32;

const char* programName = "beckon";
// Written when the door ends for a shortage; no memory is needed to say so.
char words[512];
char message[sizeof words + 128];
std::atomic<bool> messageSet{false};
std::atomic<bool> ending{false};
std::atomic<int> outsideExitChain{0};
std::atomic<bool (*)()> messageGate{nullptr};

bool IsShortage(const std::error_code& code) {
    if (code.category() != std::generic_category() && code.category() != std::system_category()) {
        return false;
    }
    int e = code.value();
    return e == EAGAIN || e == ENOMEM || e == EMFILE || e == ENFILE;
}

[[noreturn]] void OnUncaught() {
    int exitCode = 0;
    const char* detail = nullptr;
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            exitCode = kExitInsufficientMemory;
        } catch (const std::system_error& s) {
            if (IsShortage(s.code())) {
                int v = s.code().value();
                exitCode =
                    v == EMFILE || v == ENFILE ? kExitTooManyOpenFiles : kExitInsufficientMemory;
                // What a thread that cannot be had reports (its stack is memory, too).
                detail = v == EAGAIN ? "no thread could be started" : s.what();
            }
        } catch (...) {
        }
    }
    if (exitCode != 0) EndForShortage(exitCode, detail);
    // Anything else is a fault of the program's own: the crash path gives the terminal back.
    std::abort();
}

}  // namespace

void SetShortageProgramName(const char* program) {
    if (program != nullptr && *program != '\0') programName = program;
}

void SetShortageMessageGate(bool (*mayWrite)()) {
    messageGate = mayWrite;
}

void EndOnShortage() {
    std::set_terminate(OnUncaught);
}

void CheckDescriptorsAtStart(const std::set<int>& open, int openedSince) {
    // Numbers below the limit that nothing holds are the ones an open can still have.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    long free = static_cast<long>(limit.rlim_cur) - openedSince;
    for (int fd : open) free -= fd >= 0 && static_cast<rlim_t>(fd) < limit.rlim_cur ? 1 : 0;
    if (free >= kDescriptorsNeeded) return;
    char detail[160];
    std::snprintf(detail, sizeof detail,
                  "%ld descriptors free of the %d a session needs; raise ulimit -n",
                  free < 0 ? 0 : free, kDescriptorsNeeded);
    EndForShortage(kExitTooManyOpenFiles, detail);
}

void EndForShortage(int exitCode, const char* detail) {
    if (!ending.exchange(true)) {
        const char* what =
            exitCode == kExitTooManyOpenFiles ? "too many open files" : "out of memory";
        std::snprintf(words, sizeof words, "%s%s%s", what, detail != nullptr ? ": " : "",
                      detail != nullptr ? detail : "");
        std::snprintf(message, sizeof message, "%s: %s\n", programName, words);
        messageSet = true;
        // The door's own way out when it can take it: the caller's reset, the line let go,
        // the screen given back; the message comes after, below the screen.
        if (OnMainThread() && InstalledBackends().process != nullptr && !Terminating() &&
            outsideExitChain.load() == 0) {
            // Short of memory, the way out may itself fail to get some: then straight out.
            try {
                pc::DosHalt(exitCode);
            } catch (...) {
            }
        }
    }
    // The terminals first, so the message comes below the door's screen.
    RestoreTerminalsNow();
    try {
        LogEnd(exitCode, ShortageWords());
    } catch (...) {
    }
    if (const char* said = ShortageMessage()) StandardError().Write(said);
    _exit(exitCode);
}

const char* ShortageMessage() {
    bool (*gate)() = messageGate.load();
    if (gate != nullptr && !gate()) return nullptr;
    return messageSet.load() ? message : nullptr;
}

const char* ShortageWords() {
    return messageSet.load() ? words : nullptr;
}

ShortageOutsideExitChain::ShortageOutsideExitChain() {
    outsideExitChain.fetch_add(1);
}

ShortageOutsideExitChain::~ShortageOutsideExitChain() {
    outsideExitChain.fetch_sub(1);
}

}  // namespace pc::host
