// SFNODE.DAT as nodestatus reads and writes it: 512-byte records, of which the door reads
// byte 7 of the first (1: the sysop is available for chat).
#pragma once

#include <string>

namespace nodestatus {

constexpr int kRecordSize = 512;
constexpr int kAvailableOffset = 7;
// 2,048 nodes: a larger file is something else, which a copy would write out in full.
constexpr long kMaxFileSize = 2048L * kRecordSize;

// Neither reads nor writes follow a symbolic link as the file or as its folder (links
// earlier in the path only when root's or the caller's own, NodeFolder.h), and neither
// takes what is not a regular file of whole records up to kMaxFileSize.

// Whether the file says the sysop is available; false with *error set when it cannot be
// read or is not a node file.
bool ReadAvailable(const std::string& path, bool* available, std::string* error);

// Sets the first record's byte 7 to 1 or 0 and keeps every other byte; a missing file
// becomes one record of zeros with that byte. The file is replaced in one step (a reader
// sees the old contents or the new, never a mix) with its mode and owner; a file with a
// second hard link is refused, and on any error the file stays as it was.
bool WriteAvailable(const std::string& path, bool available, std::string* error);

}  // namespace nodestatus
