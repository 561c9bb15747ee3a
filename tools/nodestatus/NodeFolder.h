// The folder a node file lies in, held by a descriptor, so that the file is read and
// replaced in the folder that was checked even when a user renames or relinks the path
// meanwhile. Root runs nodestatus on folders that users own: a link one of them placed
// must not carry root's writes elsewhere.
#pragma once

#include <string>

namespace nodestatus {

// Opens folder (relative to the current folder unless it starts with '/') for work
// relative to it (an O_PATH descriptor, to be closed by the caller). A symbolic link on
// the way is followed only when it belongs to root or to the user running this; the
// folder's own last part is never a link. -1 with *error set to the reason, naming the
// part of the path that failed.
int OpenFolder(const std::string& folder, std::string* error);

}  // namespace nodestatus
