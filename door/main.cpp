// beckon: the page-status door on the Linux host.
#include "door/Beckon.h"
#include "platform/host/Host.h"

int main(int argc, char** argv) {
    pc::host::Start(argc, argv, pc::host::HostOptions{});
    BeckonMain();
}
