// Writing every byte of a buffer to a descriptor, through short writes and signals.
#pragma once

#include <cstddef>

namespace pc::host {

// Writes size bytes to fd, again after a short write or a signal. False on an error (errno
// says which), or when a write takes nothing (a full device: ENOSPC); what went before is
// written. On a non-blocking descriptor a full one is an error too (EAGAIN).
// Async-signal-safe.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace pc::host
