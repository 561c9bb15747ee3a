// Descriptors of a caller's line as the thread serving it uses them, and private copies of
// descriptors the program inherited (stdio, fd:N) that can be made non-blocking without
// touching the copy the BBS or the shell shares.
#pragma once

#include <sys/stat.h>

#include <string>

namespace pc::host {

struct LineDescriptor {
    int fd = -1;
    // A socket: sent and received with MSG_DONTWAIT, so the shared description stays as
    // the BBS set it.
    bool socket = false;
    // No private non-blocking description could be had: read only after POLLIN, write
    // a little at a time after POLLOUT.
    bool blocking = false;
};

// A private copy of inherited for accessMode, close-on-exec. O_RDWR is a two-way line: a
// socket or terminal only (a pipe reopened both ways would read back the door's own
// output and never see its far end close). O_RDONLY and O_WRONLY take any open
// descriptor, a pipe only from its own end. False with *error when it cannot be had.
bool CopyInheritedDescriptor(int inherited, int accessMode, LineDescriptor* copy,
                             std::string* error);
// Whether CopyInheritedDescriptor would take inherited for accessMode, found without
// copying it or changing anything of it; false with *error as it would give it.
bool InheritedDescriptorUsable(int inherited, int accessMode, std::string* error);

// What inherited is (*info), when CopyInheritedDescriptor would take it for accessMode;
// false with *error as it would give it. With that info, CopyExaminedDescriptor copies it
// without looking again.
bool ExamineInheritedDescriptor(int inherited, int accessMode, struct stat* info,
                                std::string* error);
bool CopyExaminedDescriptor(int inherited, int accessMode, const struct stat& info,
                            LineDescriptor* copy, std::string* error);

// Whether a and b are ends of one pipe or FIFO.
bool SamePipe(int a, int b);
bool SamePipe(const struct stat& a, const struct stat& b);

// No program the door starts may inherit the caller's line.
void SetCloseOnExec(int fd);

void CloseDescriptor(LineDescriptor& descriptor);

}  // namespace pc::host
