// A DOORLIB_COMn value read once, into the line it names or what is wrong with it: the
// line factory, the console choice, the wiring and doorinfo all go by this reading.
//
//   /dev/ttyS0, /tmp/com,1     a device path (absolute; a comma is part of the path)
//   stdio                      standard input and output
//   fd:N                       an inherited descriptor (the caller's socket or terminal)
//   fd:IN,OUT                  two inherited one-way descriptors (pipes), as stdio on them
//   listen:[HOST:]PORT         one TCP caller accepted on HOST (empty: loopback)
// and ",telnet" after fd:N or listen:... for the telnet protocol.
#pragma once

#include <cstdint>
#include <string>

namespace pc::host {

struct LineSetting {
    enum class Form : uint8_t { kNone, kDevice, kStdio, kDescriptor, kDescriptorPair, kListen };
    // What the value names. A malformed value keeps the form its beginning names (fd:...,
    // stdio,..., listen:...), so it is still known as meant for a caller's connection.
    Form form = Form::kNone;
    std::string path;        // kDevice
    int in = -1, out = -1;   // kDescriptor (in alone), kDescriptorPair
    std::string host, port;  // kListen: host without brackets, port as a plain number
    bool telnet = false;     // ",telnet"
    std::string error;       // what is wrong with the value; empty when it is good

    bool Good() const { return error.empty(); }
    // A caller's connection by its nature (standard I/O, a descriptor, a listener), not a
    // device that may sit idle.
    bool CallersByForm() const {
        return form == Form::kStdio || form == Form::kDescriptor || form == Form::kDescriptorPair ||
               form == Form::kListen;
    }
};

LineSetting ParseLineSetting(const std::string& text);

}  // namespace pc::host
