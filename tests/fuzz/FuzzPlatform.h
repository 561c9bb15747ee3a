// The modelled PC for fuzz targets: back ends that keep every input inside the process.
// A halt becomes a thrown fuzz::Halt caught by the target (the library itself neither
// throws nor catches; the exception only passes through it), files live in memory, and
// every input starts from power-on with a fresh SessionInfo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace fuzz {

// An invariant the input broke: report it and abort, which the fuzzer records as a crash.
#define FUZZ_CHECK(condition, what)                                                     \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", __FILE__,       \
                         __LINE__, what, #condition);                                   \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

// Power-on with these command-line parameters (without the program name), no files, no
// keyboard, an empty console record and SessionInfo at its start values.
void Begin(const std::vector<std::string>& params = {});

// A file every DOS path whose last component is name (any case, any folder) opens.
void AddFile(const std::string& name, std::string bytes);

// Runs body to its end or to its halt. True when it returned; false when it halted, with
// the exit code in *exitCode.
bool RunUntilHalt(const std::function<void()>& body, int* exitCode = nullptr);

// Every byte the console's teletype wrote since Begin.
const std::string& Console();

// Open file handles (a halt may leave the reader's file open; none may leak otherwise).
int OpenHandles();

// A set-up error message as HaltWithMessage writes it: two BELs, the square bullet and a
// blank, text, CR LF.
bool IsHaltMessage(const std::string& console);

}  // namespace fuzz
