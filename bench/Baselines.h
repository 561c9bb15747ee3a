// The driver's built-in baseline programs, each run as a process of its own on the same
// kind of line as the door: what the same job costs without the door around it.
#pragma once

#include <string>

namespace bench {

// Sent by echo and busy once their line is up.
constexpr char kBaselineReady = 'E';

// Opens line (a pseudo-terminal path, or listen:127.0.0.1:PORT for one TCP caller),
// sends kBaselineReady and then every byte back as it arrives.
int EchoMain(const std::string& line);
// As EchoMain, but each byte goes the way it goes through the door's host layer: a line
// thread receives it and wakes the main thread, which hands the answer back to the line
// thread to write. The least a door built that way can take.
int RelayMain(const std::string& line);
// Opens the terminal at path in raw mode, writes the file's bytes and ends.
int ReplayMain(const std::string& path, const std::string& file);
// A literal DOS-style wait on the terminal at path: polls it and the clock without
// ever sleeping, until a byte arrives.
int BusyMain(const std::string& path);

}  // namespace bench
