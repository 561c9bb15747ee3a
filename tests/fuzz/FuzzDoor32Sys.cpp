// Fuzz target: any bytes as DOOR32.SYS, read by the DOOR32 reader.
#include "tests/fuzz/FuzzDropFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReadDropFile({"DOOR32", "DOOR32.SYS", false}, data, size);
    // The comm type makes COM1 or no port, and a local session has no rate.
    FUZZ_CHECK(SessionInfo.ComPort == 0 || SessionInfo.ComPort == 1, "the port is COM1 or none");
    FUZZ_CHECK(SessionInfo.ComPort == 1 || SessionInfo.BaudRate == 0,
               "a local session has no rate");
    return 0;
}
